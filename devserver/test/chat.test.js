'use strict';
// Chat, whispers and the player party over real sockets: what a channel line,
// a whisper and a refusal send to whom, the lists a game start brings, groups
// with an encoded id, and a party from invitation to its end, with expiry on the
// server's own timer.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { WirePeer, control, http, login, sleep, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const is_event = (frame) => typeof frame === 'string' && /^42\d*\[/.test(frame);
const parse_event = (frame) => JSON.parse(frame.replace(/^42\d*/, ''));

// A logged-in player with an open socket, counted as in a game.
async function player(user) {
  const jar = await login(server.origin, user, user === 'admin' ? 'admin-pass' : 'tester-pass');
  const peer = await WirePeer.open(server.origin, { cookie: jar.header() });
  await peer.next((f) => typeof f === 'string' && f.startsWith('40'));
  server.ctx.chat.on_game_started(user);
  const p = {
    jar, peer,
    post: (path, json) => http(server.origin, path, { method: 'POST', jar, json }),
    get: (path) => http(server.origin, path, { jar }),
    events: (name) => peer.frames.filter(is_event).map(parse_event).filter(([n]) => n === name).map(([, d]) => d),
    wait: async (name, pred = () => true, timeout_ms = 3000) => {
      const frame = await peer.next((f) => is_event(f) && parse_event(f)[0] === name && pred(parse_event(f)[1]), { timeout_ms });
      return parse_event(frame)[1];
    },
    emit: (name, data) => peer.ws.send(`42${JSON.stringify([name, data])}`),
  };
  return p;
}

test('a game start brings the history of every channel and the list of players, sent again as players come', async () => {
  const a = await player('tester');
  const history = await a.wait('chat_history');
  const chans = new Set(history.messages.map((m) => m.chan || 'world'));
  for (const c of ['world', 'channel', 'party', 'guild']) assert.ok(chans.has(c), c);
  assert.ok(history.messages.some((m) => m.username === '★ SERVER'));
  assert.ok(history.messages.some((m) => /\[b\]/.test(m.message)), 'a line holding markup brackets');
  const list = (await a.wait('player_list')).players;
  assert.ok(list.some((p) => p.is_bot && p.name === 'Nadrel-Bot'));
  assert.deepEqual(list.filter((p) => p.name.toLowerCase() === 'bob').map((p) => p.name), ['Bob', 'BOB']);
  assert.ok(list.some((p) => p.is_admin));
  assert.ok(list.some((p) => p.in_game === false));
  const b = await player('tester2');
  await a.wait('player_list', (d) => d.players.some((p) => p.pid === 'p_tester2'));
  await b.wait('player_list');
});

test('a channel line reaches everyone in a game with its keys; long, empty, unknown and too quick lines are refused', async () => {
  const a = await player('admin');
  const b = await player('tester2');
  let r = await a.post('/api/chat/send', { message: '  hello [b]all[/b]  ', chan: 'world' });
  assert.equal(r.status, 200);
  const line = await b.wait('chat_message', (d) => d.pid === 'p_admin');
  assert.equal(line.message, 'hello [b]all[/b]');
  assert.equal(line.chan, 'world');
  assert.equal(line.account, 'admin');
  assert.equal(line.is_admin, true);
  assert.match(line.time, /^\d\d:\d\d$/);
  assert.ok('active_title' in line && 'guild' in line);
  await a.wait('chat_message', (d) => d.pid === 'p_admin');
  r = await a.post('/api/chat/send', { message: 'again', chan: 'world' });
  assert.equal(r.status, 429);
  assert.ok(r.json.error);
  r = await b.post('/api/chat/send', { message: 'x'.repeat(201), chan: 'world' });
  assert.equal(r.status, 400);
  r = await b.post('/api/chat/send', { message: '🙂'.repeat(200), chan: 'world' });
  assert.equal(r.status, 200, '200 characters, whatever their bytes');
  await sleep(2100);
  r = await b.post('/api/chat/send', { message: 'hi', chan: 'shout' });
  assert.equal(r.status, 400);
  r = await b.post('/api/chat/send', { message: 'hi', chan: 'party' });
  assert.match(r.json.error, /party/);
  const sends = (await http(server.origin, '/__test/received?kind=chat_send')).json.records;
  assert.deepEqual(sends.map((s) => s.accepted), [true, false, false, true, false, false]);
});

test('a whisper goes to both ends, a blocked sender reaches no one, a simulated player answers; history keeps both', async () => {
  const a = await player('tester');
  const b = await player('tester2');
  await a.post('/api/chat/send', { message: 'psst', to: 'p_tester2' });
  const got = await b.wait('pm_received');
  assert.deepEqual(got.from, { pid: 'p_tester', name: 'tester', account: 'tester' });
  assert.equal(got.to.pid, 'p_tester2');
  assert.equal((await a.wait('pm_sent')).message, 'psst');
  await b.post('/api/whisper/block', { pid: 'p_tester' });
  assert.deepEqual((await b.get('/api/whisper/blocks')).json.blocked, ['p_tester']);
  await sleep(2100);
  await a.post('/api/chat/send', { message: 'still there?', to: 'p_tester2' });
  await a.wait('pm_sent', (d) => d.message === 'still there?');
  await sleep(200);
  assert.equal(b.events('pm_received').length, 1, 'the blocked whisper is dropped');
  const h = (await a.get(`/api/whisper/history/${encodeURIComponent('p_tester2')}`)).json.messages;
  assert.deepEqual(h.map((m) => m.text), ['psst', 'still there?']);
  await sleep(2100);
  await a.post('/api/chat/send', { message: 'hi bob', to: 'p_sim_bob' });
  const answer = await a.wait('pm_received', (d) => d.from.pid === 'p_sim_bob');
  assert.match(answer.message, /Bob/);
  const off = await a.post('/api/chat/send', { message: 'x', to: 'p_nobody' });
  assert.ok(off.status === 404 || off.status === 429);
});

test('groups: an id with a slash and a blank travels encoded; invite, send and history', async () => {
  const a = await player('tester');
  const b = await player('tester2');
  const made = (await http(server.origin, '/__test/chat', { method: 'POST', json: { what: 'group', name: 'Raid', members: ['p_tester'] } })).json;
  assert.match(made.group_id, /\/.* /);
  const inv = await a.wait('group_invite');
  assert.equal(inv.name, 'Raid');
  const id = encodeURIComponent(made.group_id);
  assert.deepEqual((await a.get('/api/whisper/conversations')).json.groups.map((g) => g.name), ['Raid']);
  let r = await a.post(`/api/whisper/group/${id}/invite`, { name: 'TESTER2' });
  assert.deepEqual(r.json.members.map((m) => m.pid), ['p_tester', 'p_tester2']);
  await b.wait('group_invite');
  r = await b.post(`/api/whisper/group/${id}/send`, { message: 'on my way' });
  assert.equal(r.status, 200);
  const msg = await a.wait('group_message');
  assert.deepEqual([msg.group_id, msg.group_name, msg.from, msg.message], [made.group_id, 'Raid', 'p_tester2', 'on my way']);
  assert.equal((await a.get(`/api/whisper/group/${id}/history`)).json.messages[0].text, 'on my way');
  r = await a.post(`/api/whisper/group/${encodeURIComponent('g/99 none')}/send`, { message: 'x' });
  assert.equal(r.status, 404);
});

test('a party from invitation to its end; an unanswered invitation expires on the server', async () => {
  const a = await player('tester');
  const b = await player('tester2');
  a.emit('party_invite', { target: 'p_tester2' });
  const asked = await b.wait('party_invite_received');
  assert.deepEqual([asked.from, asked.from_name, asked.expires_in], ['p_tester', 'tester', 120]);
  assert.equal((await a.wait('party_invite_sent')).to, 'tester2');
  await b.post('/api/party/respond', { accepted: true });
  for (const p of [a, b]) {
    const formed = await p.wait('party_formed');
    assert.deepEqual([formed.leader, formed.members, formed.max, formed.joined], ['p_tester', ['p_tester', 'p_tester2'], 6, 'p_tester2']);
    assert.equal(formed.names.p_tester2, 'tester2');
  }
  const one = await a.wait('party_hud_update', () => true, 2500);
  const two = await a.wait('party_hud_update', (d) => JSON.stringify(d) !== JSON.stringify(one), 2500);
  assert.equal(two.members.length, 2);
  assert.ok(two.members.every((m) => m.max_hp > 0 && m.hp <= m.max_hp));
  b.emit('party_leave', {});
  assert.equal((await a.wait('party_dissolved')).msg, 'Party disbanded.');
  await b.wait('party_dissolved');

  await control(server.origin, 'config', { party_invite_s: 1 });
  a.emit('party_invite', { target: 'p_tester2' });
  await b.wait('party_invite_received', (d) => d.expires_in === 1);
  assert.equal((await a.wait('party_invite_expired', () => true, 3000)).target, 'tester2');
  const late = await b.post('/api/party/respond', { accepted: true });
  assert.ok(late.json.error, 'nothing waits any more');

  a.emit('party_invite', { target: 'p_sim_bob' });
  const formed = await a.wait('party_formed', (d) => d.joined === 'p_sim_bob');
  assert.equal(formed.names.p_sim_bob, 'Bob');
  const sent = await http(server.origin, '/__test/chat', {
    method: 'POST', json: { what: 'encounter', to: 'tester', encounter: 'Ogre Den', from: 'p_sim_bob', from_name: 'Bob', expires_in: 5 },
  });
  assert.equal(sent.json.sent, 1);
  assert.equal((await a.wait('party_encounter_request')).encounter, 'Ogre Den');
});
