'use strict';
// Friends: the seeded lists as the friends window reads them, requests by name
// and by pid with their refusals, answers, permissions both ways, removal, and
// the pushes to the other side.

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

async function player(user, { online = true } = {}) {
  const jar = await login(server.origin, user);
  const p = {
    jar,
    post: (path, json) => http(server.origin, path, { method: 'POST', jar, json }),
    get: (path) => http(server.origin, path, { jar }),
  };
  if (online) {
    p.peer = await WirePeer.open(server.origin, { cookie: jar.header() });
    await p.peer.next((f) => typeof f === 'string' && f.startsWith('40'));
    p.wait = async (name) => parse_event(await p.peer.next((f) => is_event(f) && parse_event(f)[0] === name))[1];
  }
  return p;
}

test('a fresh server lists friends both ways, a request each way and the permissions', async () => {
  const tester = await player('tester', { online: false });
  const state = (await tester.get('/api/friends')).json;
  assert.deepEqual(state.incoming, [{ pid: 'p_sim_bob', name: 'Bob', online: true }]);
  assert.deepEqual(state.outgoing, [{ pid: 'p_sim_elira', name: 'Elira' }]);
  assert.equal(state.max, 100);
  const by_pid = Object.fromEntries(state.friends.map((f) => [f.pid, f]));
  assert.deepEqual(by_pid.p_tester2, { pid: 'p_tester2', name: 'tester2', online: false, perm: 'builder', their_perm: 'visitor' });
  assert.deepEqual(by_pid.p_sim_wren, { pid: 'p_sim_wren', name: 'Wren', online: true }, 'nothing set either way');
  const other = (await (await player('tester2', { online: false })).get('/api/friends')).json;
  assert.deepEqual(other.friends.map((f) => [f.pid, f.perm, f.their_perm]), [['p_tester', 'visitor', 'builder']]);
});

test('requests by name or pid: refusals, the push to the one asked, and answering it', async () => {
  const tester = await player('tester');
  const t2 = await player('tester2', { online: false });
  assert.equal((await tester.post('/api/friends/remove', { pid: 'p_tester2' })).json.msg, 'tester2 is no longer your friend.');

  const refusals = [
    [{ name: 'Nobody Here' }, 404, 'Nobody called Nobody Here is in the game.'],
    [{ name: 'tester2' }, 404, 'tester2 is not online.'],
    [{ pid: 'p_nope' }, 404, 'No such player.'],
    [{ name: '   ' }, 400, 'Type a character name.'],
    [{ pid: 'p_tester' }, 400, "You can't befriend yourself."],
    [{ name: 'wren' }, 409, 'Wren is already your friend.'],
    [{ name: 'Elira' }, 200, 'You already asked Elira.'],
  ];
  for (const [body, status, error] of refusals) {
    const r = await tester.post('/api/friends/request', body);
    assert.deepEqual([r.status, r.json.error], [status, error], JSON.stringify(body));
  }

  // tester2 comes online and asks tester by name; tester gets the push and accepts.
  t2.peer = await WirePeer.open(server.origin, { cookie: t2.jar.header() });
  await t2.peer.next((f) => typeof f === 'string' && f.startsWith('40'));
  const asked = await t2.post('/api/friends/request', { name: 'TESTER' });
  assert.equal(asked.json.msg, 'Friend request sent to tester.');
  assert.deepEqual(asked.json.outgoing, [{ pid: 'p_tester', name: 'tester' }]);
  assert.deepEqual(await tester.wait('friend_request'), { name: 'tester2', pid: 'p_tester2' });
  const seen = parse_event(await t2.peer.next((f) => is_event(f) && parse_event(f)[0] === 'friend_update', { timeout_ms: 300 }).catch(() => '42["none"]'));
  assert.equal(seen[0], 'none', 'the one asking gets no update yet');

  const yes = await tester.post('/api/friends/respond', { pid: 'p_tester2', accept: true });
  assert.equal(yes.json.msg, 'You and tester2 are friends now.');
  const mine = yes.json.friends.find((f) => f.pid === 'p_tester2');
  assert.deepEqual([mine.online, mine.perm, mine.their_perm], [true, 'helper', 'helper']);
  assert.equal(parse_event(await t2.peer.next((f) => is_event(f) && parse_event(f)[0] === 'friend_update'))[1].msg,
    'tester accepted your friend request.');
  assert.equal((await tester.post('/api/friends/respond', { pid: 'p_sim_elira', accept: true })).status, 404, 'no request from her');

  // Declining Bob and cancelling the request to Elira empty both lists.
  const no = await tester.post('/api/friends/respond', { pid: 'p_sim_bob', accept: false });
  assert.deepEqual([no.json.msg, no.json.incoming], [undefined, []]);
  const cancel = await tester.post('/api/friends/remove', { pid: 'p_sim_elira' });
  assert.deepEqual([cancel.json.msg, cancel.json.outgoing], ['Request to Elira cancelled.', []]);
  assert.equal((await tester.post('/api/friends/remove', { pid: 'p_sim_elira' })).status, 404);

  const requests = (await control(server.origin, 'received?kind=friend_request')).json.records;
  assert.deepEqual(requests.filter((r) => r.accepted).map((r) => [r.username, r.pid]), [['tester2', 'p_tester']]);
  const answers = (await control(server.origin, 'received?kind=friend_respond')).json.records;
  assert.deepEqual(answers.map((r) => [r.pid, r.accept]), [['p_tester2', true], ['p_sim_elira', true], ['p_sim_bob', false]]);
});

test('a request to someone who asked first makes friends at once', async () => {
  const tester = await player('tester');
  const r = await tester.post('/api/friends/request', { name: 'Bob' });
  assert.equal(r.json.msg, 'You and Bob are friends now.');
  assert.deepEqual(r.json.incoming, []);
  assert.ok(r.json.friends.some((f) => f.pid === 'p_sim_bob'));
});

test('permissions change one side only, answer without the state, and tell the friend', async () => {
  const tester = await player('tester');
  const t2 = await player('tester2');
  const r = await tester.post('/api/friends/perm', { pid: 'p_tester2', perm: 'visitor' });
  assert.deepEqual(r.json, { ok: true, msg: 'tester2 is now a Visitor on your homestead.' });
  assert.equal((await t2.wait('friend_update')).msg, 'tester made you a Visitor on their homestead.');
  const mine = (await tester.get('/api/friends')).json.friends.find((f) => f.pid === 'p_tester2');
  assert.deepEqual([mine.perm, mine.their_perm], ['visitor', 'visitor']);
  const theirs = (await t2.get('/api/friends')).json.friends.find((f) => f.pid === 'p_tester');
  assert.deepEqual([theirs.perm, theirs.their_perm], ['visitor', 'visitor']);
  for (const [body, status] of [[{ pid: 'p_tester2', perm: 'owner' }, 400], [{ pid: 'p_sim_bob', perm: 'helper' }, 404], [{ perm: 'helper' }, 404]]) {
    assert.equal((await tester.post('/api/friends/perm', body)).status, status, JSON.stringify(body));
  }
  const recorded = (await control(server.origin, 'received?kind=friend_perm')).json.records;
  assert.deepEqual(recorded.map((x) => x.accepted), [true, false, false, false]);
  assert.equal((await http(server.origin, '/api/friends')).status, 401);
});
