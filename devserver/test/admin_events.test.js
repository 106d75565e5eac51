'use strict';
// The administrators' chest figures (shared with the daily chest) and the event
// schedule: the seeded schedule, creating with its refusals, starting, stopping
// and deleting.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { control, http, login, start_app } = require('../test_support/helpers');
const { local_text, parse_local } = require('../lib/admin_events');

let server;
const NOW = new Date(2025, 5, 1, 12, 0).getTime();
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(async () => {
  await control(server.origin, 'reset', {});
  server.ctx.admin_events.now_ms = () => NOW;
  server.ctx.admin_events.reset();
});

async function as(user) {
  const jar = await login(server.origin, user, user === 'admin' ? 'admin-pass' : 'tester-pass');
  return {
    get: (p) => http(server.origin, p, { jar }),
    post: (p, json = {}) => http(server.origin, p, { method: 'POST', jar, json }),
    send: (method, p, json) => http(server.origin, p, { method, jar, json }),
  };
}

const group = (e, now = local_text(NOW)) => {
  const t = (s) => (s || '').replace('T', ' ').slice(0, 16);
  if (t(e.start_time) <= now && t(e.end_time) > now) return 'active';
  return t(e.start_time) > now ? 'upcoming' : 'past';
};

test('local times read in both forms and refuse what is not a time', () => {
  assert.equal(local_text(NOW), '2025-06-01 12:00');
  assert.equal(local_text(NOW, 'T'), '2025-06-01T12:00');
  assert.equal(parse_local('2025-06-01T12:00'), NOW);
  assert.equal(parse_local('2025-06-01 12:00:00'), NOW);
  for (const bad of ['2025-06-31 10:00', '2025-13-01 10:00', '2025-06-01 24:00', 'tomorrow', '', null, '2025-06-01']) {
    assert.equal(parse_local(bad), null, String(bad));
  }
});

test('a fresh schedule: every type in both time forms, running, coming and fifteen past', async () => {
  const admin = await as('admin');
  const { events } = (await admin.get('/api/admin/events')).json;
  const types = new Set(events.map((e) => e.event_type));
  for (const t of ['exp_boost', 'gold_boost', 'double_drop', 'dungeon_discount', 'free_heal', 'world_boss_rush', 'holiday', 'custom']) {
    assert.ok(types.has(t), t);
  }
  assert.ok(events.some((e) => e.start_time.includes('T')) && events.some((e) => e.start_time.includes(' ')));
  const counts = { active: 0, upcoming: 0, past: 0 };
  for (const e of events) counts[group(e)] += 1;
  assert.equal(counts.past, 15);
  assert.ok(counts.active >= 2 && counts.upcoming >= 5);
  assert.ok(events.some((e) => e.settings.multiplier === 2.5) && events.some((e) => e.settings.discount_pct === 25));
  assert.ok(events.some((e) => e.end_time === null));
});

test('creating an event keeps its times as sent and refuses bad input', async () => {
  const admin = await as('admin');
  const ok = await admin.post('/api/admin/events', {
    event_type: 'gold_boost', title: ' Evening Gold ', description: '', start_time: '2025-06-01T18:30', end_time: '2025-06-01T20:30',
    settings: { multiplier: 2.5 }, recurrence: null,
  });
  assert.equal(ok.json.success, true);
  assert.ok(ok.json.message);
  const made = (await admin.get('/api/admin/events')).json.events.find((e) => e.id === ok.json.id);
  assert.deepEqual([made.title, made.start_time, made.end_time, made.recurrence, made.settings], ['Evening Gold', '2025-06-01T18:30', '2025-06-01T20:30', null, { multiplier: 2.5 }]);
  const holiday = await admin.post('/api/admin/events', {
    event_type: 'holiday', title: 'Feast', start_time: '2025-06-02T10:00', end_time: '2025-06-03T10:00', settings: { multiplier: 3 }, recurrence: 'sunday',
  });
  assert.deepEqual((await admin.get('/api/admin/events')).json.events.find((e) => e.id === holiday.json.id).settings, {}, 'a holiday carries no setting');

  const base = { event_type: 'exp_boost', title: 'X', start_time: '2025-06-01T10:00', end_time: '2025-06-01T12:00', settings: { multiplier: 2 }, recurrence: null };
  const cases = [
    { event_type: 'pizza_party' }, { title: '   ' }, { start_time: 'soon' }, { end_time: '2025-06-01T25:00' },
    { end_time: '2025-06-01T09:00' }, { recurrence: 'fortnightly' }, { settings: { multiplier: 2.2 } }, { settings: { multiplier: 11 } },
    { event_type: 'dungeon_discount', settings: { discount_pct: 95 } }, { settings: [] },
  ];
  const before_count = (await admin.get('/api/admin/events')).json.events.length;
  for (const change of cases) {
    const r = await admin.post('/api/admin/events', { ...base, ...change });
    assert.equal(r.status, 400, JSON.stringify(change));
    assert.ok(r.json.error, JSON.stringify(change));
  }
  assert.equal((await admin.get('/api/admin/events')).json.events.length, before_count);
});

test('start now, stop and delete change the schedule; unknown events are 404', async () => {
  const admin = await as('admin');
  const events = () => admin.get('/api/admin/events').then((r) => r.json.events);
  const upcoming = (await events()).find((e) => group(e) === 'upcoming');
  assert.deepEqual((await admin.post('/api/admin/events/trigger', { event_id: upcoming.id })).json, { success: true });
  let e = (await events()).find((x) => x.id === upcoming.id);
  assert.equal(e.start_time, '2025-06-01T12:00');
  assert.equal(group(e), 'active');

  assert.deepEqual((await admin.send('PUT', `/api/admin/events/${e.id}`, { end_time: '2025-06-01T12:00' })).json, { success: true });
  e = (await events()).find((x) => x.id === upcoming.id);
  assert.equal(group(e), 'past');
  const past = (await events()).find((x) => group(x) === 'past' && x.id !== e.id);
  await admin.post('/api/admin/events/trigger', { event_id: past.id });
  assert.equal(group((await events()).find((x) => x.id === past.id)), 'active', 'an event already over runs again');

  assert.equal((await admin.send('DELETE', `/api/admin/events/${e.id}`)).status, 200);
  assert.equal((await events()).some((x) => x.id === e.id), false);
  assert.equal((await admin.send('DELETE', `/api/admin/events/${e.id}`)).status, 404);
  assert.equal((await admin.send('PUT', '/api/admin/events/9999', { end_time: '2025-06-01T12:00' })).status, 404);
  assert.equal((await admin.send('PUT', `/api/admin/events/${past.id}`, { end_time: 'now' })).status, 400);
  assert.equal((await admin.post('/api/admin/events/trigger', { event_id: '1' })).status, 404);
  const tester = await as('tester');
  assert.equal((await tester.send('DELETE', `/api/admin/events/${past.id}`)).status, 403);
  assert.equal((await tester.get('/api/admin/chest-status')).status, 403);
  assert.equal((await tester.post('/api/admin/chest-reset')).status, 403);
});

test('chest figures follow the daily chest; a reset opens every chest again; the finds log clears', async () => {
  const admin = await as('admin');
  const tester = await as('tester');
  await control(server.origin, 'config', { daily_rewards: true });
  const total = server.ctx.moderation.players.length;
  assert.deepEqual((await admin.get('/api/admin/chest-status')).json, { total, available: total - 14, on_cooldown: 14 }, 'a third of the generated players opened theirs');
  await tester.post('/api/daily-chest/open');
  await control(server.origin, 'daily', { streak: 5, next_day: 6 });
  assert.deepEqual((await admin.get('/api/admin/chest-status')).json, { total, available: total - 15, on_cooldown: 15 });
  assert.deepEqual((await admin.post('/api/admin/chest-reset')).json, { success: true });
  assert.deepEqual((await admin.get('/api/admin/chest-status')).json, { total, available: total, on_cooldown: 0 });
  assert.equal((await tester.get('/api/daily-chest')).json.available, true);
  assert.equal((await tester.get('/api/login-reward')).json.streak, 5, 'the streak stays');

  server.ctx.admin_events.chest_found('tester2', 25, true);
  const finds = (await admin.get('/api/admin/chest-finds')).json;
  assert.equal(finds.total_today, finds.recent.length);
  assert.equal(finds.recent[0].username, 'tester2');
  assert.equal(finds.total_gold, finds.recent.reduce((n, f) => n + f.gold_amount, 0));
  assert.equal(finds.total_potions, finds.recent.filter((f) => f.had_potion).length);
  assert.ok(finds.recent.every((f) => f.found_at.startsWith('2025-06-01 ')));
  await admin.post('/api/admin/chest-finds/clear');
  assert.deepEqual((await admin.get('/api/admin/chest-finds')).json, { total_today: 0, total_gold: 0, total_potions: 0, recent: [] });
});
