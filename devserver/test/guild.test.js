'use strict';
// Guilds: the list across join modes, joining and applying, founding against
// the hero's gold, levels and their prices, invitations to an online player,
// ranks and permissions enforced by the server, applications, settings,
// titles, rename, leave and disband, and "guild_update" to the members.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { WirePeer, control, http, login, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const is_event = (frame) => typeof frame === 'string' && /^42\d*\[/.test(frame);
const parse_event = (frame) => JSON.parse(frame.replace(/^42\d*/, ''));

async function player(user, { online = false } = {}) {
  const jar = await login(server.origin, user);
  const p = {
    jar,
    post: async (path, json) => (await http(server.origin, path, { method: 'POST', jar, json })).json,
    get: async (path) => (await http(server.origin, path, { jar })).json,
  };
  if (online) {
    p.peer = await WirePeer.open(server.origin, { cookie: jar.header() });
    await p.peer.next((f) => typeof f === 'string' && f.startsWith('40'));
    p.wait = async (name) => parse_event(await p.peer.next((f) => is_event(f) && parse_event(f)[0] === name))[1];
  }
  return p;
}

test('the list: a dozen guilds across the join modes, one full, one applied to; search', async () => {
  const tester = await player('tester');
  const { guilds } = await tester.get('/api/guild/list?search=');
  assert.equal(guilds.length, 12);
  assert.deepEqual(new Set(guilds.map((g) => g.join_mode)), new Set(['open', 'apply', 'invite']));
  assert.ok(guilds.some((g) => g.members >= g.cap), 'one full');
  const state = await tester.get('/api/guild');
  assert.equal(state.guild, null);
  assert.deepEqual(state.applied, [{ id: 2 }]);
  assert.deepEqual([state.costs.create, state.costs.max_titles, state.costs.caps['4'], state.costs.upgrade['2']], [50000, 5, 50, 100000]);
  assert.deepEqual((await tester.get('/api/guild/list?search=IRON')).guilds.map((g) => g.name), ['Ironbark']);

  const full = guilds.find((g) => g.members >= g.cap);
  assert.match((await tester.post('/api/guild/join', { guild_id: full.id })).error, /is full/);
  assert.match((await tester.post('/api/guild/join', { guild_id: 1 })).error, /invitation only/);
  assert.equal((await tester.post('/api/guild/join', { guild_id: 2, message: 'again' })).error, 'You already applied there.');
  assert.equal((await tester.post('/api/guild/apply/cancel', { guild_id: 2 })).msg, 'Application withdrawn.');
  const applied = await tester.post('/api/guild/join', { guild_id: 8, message: 'Hello!' });
  assert.deepEqual([applied.msg, applied.applied], ['Applied to «Northwind».', [{ id: 8 }]]);
  const joined = await tester.post('/api/guild/join', { guild_id: 3 });
  assert.deepEqual([joined.msg, joined.guild.name, joined.me.rank, joined.me.perms, joined.applied], ['Welcome to «Open Hearth».', 'Open Hearth', 'member', [], []]);
  assert.equal((await tester.post('/api/guild/upgrade', {})).error, 'Your rank may not do that.', 'the server checks the rank');
});

test('founding costs 50,000 of the hero gold; levels, invitations, ranks, titles and the last leave', async () => {
  const tester = await player('tester', { online: true });
  const t2 = await player('tester2', { online: true });
  server.ctx.chat.on_game_started('tester');
  server.ctx.chat.on_game_started('tester2');
  const model = server.ctx.party.model_of('tester');
  model.gold = 49999;
  assert.equal((await tester.post('/api/guild/create', { name: 'Night Owls' })).error, 'Founding costs 50,000 g.');
  model.gold = 1000000;
  assert.equal((await tester.post('/api/guild/create', { name: 'x' })).error, "Guild names are 3–24 letters, numbers, spaces, ' or -.");
  assert.equal((await tester.post('/api/guild/create', { name: 'ironbark' })).error, 'That name is taken.');
  const made = await tester.post('/api/guild/create', { name: 'Night Owls' });
  assert.equal(made.msg, '«Night Owls» is founded. You are its leader.');
  assert.deepEqual([made.gold, made.guild.level, made.guild.cap, made.guild.upgrade_cost, made.guild.next_cap, made.me.rank], [950000, 1, 20, 100000, 30, 'leader']);
  assert.equal(made.me.perms.length, 8);

  for (let level = 2; level <= 4; level++) assert.equal((await tester.post('/api/guild/upgrade', {})).guild.level, level);
  const top = await tester.get('/api/guild');
  assert.deepEqual([top.guild.upgrade_cost, top.guild.next_cap, top.gold], [undefined, undefined, 100000]);

  // Invite tester2, who joins; promote, title, remove.
  const invited = await tester.post('/api/guild/invite', { target: 'p_tester2' });
  assert.equal(invited.msg, 'Invitation sent to tester2.');
  assert.deepEqual(await t2.wait('guild_invite'), { from_name: 'tester', guild: 'Night Owls' });
  assert.deepEqual((await t2.get('/api/guild')).invite, { from: 'tester', guild: 'Night Owls' });
  const joined = await t2.post('/api/guild/invite/respond', { accept: true });
  assert.deepEqual([joined.guild.name, joined.me.rank], ['Night Owls', 'member']);
  assert.deepEqual(await tester.wait('guild_update'), { msg: 'tester2 joined the guild.' });
  assert.equal((await t2.post('/api/guild/kick', { key: 'tester' })).error, 'Your rank may not do that.');

  assert.equal((await tester.post('/api/guild/titles', { titles: [{ name: 'Scout', perms: ['invite', 'fly'] }] })).msg, 'Titles saved.');
  const titles = (await tester.get('/api/guild')).guild.titles;
  assert.deepEqual(titles.map((t) => [t.name, t.perms]), [['Scout', ['invite']]]);
  const titled = await tester.post('/api/guild/member-title', { key: 'tester2', title_id: titles[0].id });
  assert.equal(titled.members.find((m) => m.key === 'tester2').label, 'Scout');
  assert.deepEqual((await t2.get('/api/guild')).me.perms, ['invite'], 'the title grants its right');
  assert.equal((await tester.post('/api/guild/titles', { titles: Array.from({ length: 6 }, (_, i) => ({ name: `T${i}` })) })).error, 'At most 5 titles.');

  const promoted = await tester.post('/api/guild/rank', { key: 'tester2', rank: 'officer' });
  assert.deepEqual([promoted.members.find((m) => m.key === 'tester2').rank, promoted.members.find((m) => m.key === 'tester2').title_id], ['officer', null]);
  assert.equal((await t2.post('/api/guild/kick', { key: 'tester' })).error, 'You may not remove that member.', 'an officer is below the leader');
  assert.equal((await tester.post('/api/guild/leave', {})).error, 'Hand the guild to another member first.');
  assert.equal((await tester.post('/api/guild/kick', { key: 'tester2' })).msg, 'Member removed.');

  const settings = await tester.post('/api/guild/settings', { join_mode: 'open', listed: false, description: 'Hoot.' });
  assert.deepEqual([settings.guild.join_mode, settings.guild.listed, settings.guild.description], ['open', false, 'Hoot.']);
  assert.equal((await tester.post('/api/guild/settings', { join_mode: 'party' })).error, 'Choose how players join.');
  assert.equal((await tester.post('/api/guild/rename', { name: 'Day Owls' })).guild.name, 'Day Owls');
  const left = await tester.post('/api/guild/leave', {});
  assert.deepEqual([left.msg, left.guild], ['«Day Owls» is disbanded.', null]);
  assert.equal((await tester.get('/api/guild/list?search=owls')).guilds.length, 0);
  const recorded = (await control(server.origin, 'received?kind=guild')).json.records;
  assert.ok(recorded.some((r) => r.action === 'kick' && r.ok));
  assert.ok(recorded.some((r) => r.action === 'kick' && !r.ok));
});

test('applications are accepted by those allowed to, and an invitation pushed without an inviter means the Wardens', async () => {
  const tester = await player('tester');
  server.ctx.party.model_of('tester').gold = 100000;
  await tester.post('/api/guild/create', { name: 'Night Owls' });
  const t2 = await player('tester2');
  const owls = server.ctx.guilds.by_name('Night Owls');
  await t2.post('/api/guild/join', { guild_id: owls.id, message: 'Let me in' });
  const seen = await tester.get('/api/guild');
  assert.deepEqual(seen.applications.map((a) => [a.key, a.message]), [['tester2', 'Let me in']]);
  const accepted = await tester.post('/api/guild/application', { key: 'tester2', accept: true });
  assert.deepEqual([accepted.applications, accepted.guild.members_n], [[], 2]);
  assert.deepEqual((await t2.get('/api/guild')).applications, [], 'a plain member sees no applications');
  assert.equal((await t2.post('/api/guild/disband', {})).error, 'Only the leader can disband the guild.');
  await t2.post('/api/guild/leave', {});
  const wardens = await t2.post('/api/guild/invite/respond', { accept: true });
  assert.equal(wardens.guild.name, 'Wardens of the Vale');
  assert.equal(wardens.guild.tag, 'WRD');
  assert.equal((await t2.post('/api/guild/invite/respond', { accept: true })).error, 'You are already in a guild.');
  assert.equal((await tester.post('/api/guild/disband', {})).msg, '«Night Owls» is disbanded.');
});
