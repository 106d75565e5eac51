'use strict';
// The Socket.IO side on the wire: admission, sessions, pushes, acknowledgements
// both ways, binary attachments, disconnect modes and the ping heartbeat.

const assert = require('node:assert/strict');
const { after, before, beforeEach, describe, test } = require('node:test');

const { WirePeer, control, http, login, sleep, start_app, wait_record } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

// A logged-in peer past the Socket.IO connect, with its socket id.
async function connected(user = 'tester', extra_cookie = '') {
  const jar = await login(server.origin, user);
  const cookie = [jar.header(), extra_cookie].filter(Boolean).join('; ');
  const peer = await WirePeer.open(server.origin, { cookie });
  const frame = await peer.next((f) => typeof f === 'string' && f.startsWith('40'));
  peer.sid = JSON.parse(frame.slice(2)).sid;
  peer.jar = jar;
  return peer;
}

async function new_session(jar, resume = true) {
  const answer = await http(server.origin, '/api/session/new', { method: 'POST', jar, json: { resume, rich: true } });
  return answer.json.session_id;
}

test('the handshake is refused without a login, with a message', async () => {
  const peer = await WirePeer.open(server.origin, { cookie: 'nadrel_session=forged' });
  const frame = await peer.next((f) => typeof f === 'string' && f.startsWith('44'));
  assert.deepEqual(JSON.parse(frame.slice(2)), { message: 'not logged in' });
  peer.close();
  const refused = await wait_record(server.origin, 'kind=connect_refused');
  assert.deepEqual(refused.cookie_names, ['nadrel_session']);
});

test('the open packet carries the configured heartbeat', async () => {
  await control(server.origin, 'config', { ping_interval_ms: 300, ping_timeout_ms: 200 });
  const jar = await login(server.origin);
  const peer = await WirePeer.open(server.origin, { cookie: jar.header() });
  assert.equal(peer.open_packet.pingInterval, 300);
  assert.equal(peer.open_packet.pingTimeout, 200);
  await peer.next((f) => f === '2', { timeout_ms: 1000 });
  peer.close();
});

describe('sessions over the socket', () => {
  test('join gives the prompt; heartbeat and join are recorded', async () => {
    const peer = await connected('tester', 'nadrel_shard=3');
    const session_id = await new_session(peer.jar);
    peer.emit('join_session', { session_id });
    const [, prompt] = await peer.event('input_request');
    assert.equal(typeof prompt.prompt, 'string');
    assert.ok(Array.isArray(prompt.valid_options));
    peer.emit('heartbeat', { session_id });
    const beat = await wait_record(server.origin, 'kind=socket&event=heartbeat');
    assert.deepEqual(beat.data, { session_id });
    assert.equal(beat.ack, null);
    const connect = (await control(server.origin, 'received?kind=connect')).json.records[0];
    assert.equal(connect.shard, '3');
    assert.equal(connect.socket_id, peer.sid);
    peer.close();
  });

  test('an answer over HTTP brings the next prompt, unless auto_prompt is off', async () => {
    const peer = await connected();
    const session_id = await new_session(peer.jar);
    peer.emit('join_session', { session_id });
    const first = await peer.next_index((f) => typeof f === 'string' && f.includes('input_request'));
    await http(server.origin, '/api/session/input', { method: 'POST', jar: peer.jar, json: { session_id, choice: '1' } });
    await peer.next((f) => typeof f === 'string' && f.includes('input_request'), { from: first });
    await control(server.origin, 'config', { auto_prompt: false, prompt: { prompt: 'unused', valid_options: [] } });
    const seen = peer.frames.length;
    await http(server.origin, '/api/session/input', { method: 'POST', jar: peer.jar, json: { session_id, choice: '2' } });
    await sleep(150);
    assert.equal(peer.frames.slice(seen).filter((f) => String(f).includes('input_request')).length, 0);
    peer.close();
  });

  test('unknown and replaced sessions are told apart', async () => {
    const peer = await connected();
    const old_id = await new_session(peer.jar);
    peer.emit('join_session', { session_id: old_id });
    await peer.event('input_request');
    peer.emit('join_session', { session_id: 'made-up' });
    assert.deepEqual((await peer.event('session_not_found'))[1], { session_id: 'made-up', replaced: false });
    // A fresh session retires the old one under the joined socket.
    await new_session(peer.jar, false);
    assert.deepEqual((await peer.event('session_retired'))[1], { session_id: old_id });
    peer.emit('join_session', { session_id: old_id, reconnect: true });
    assert.deepEqual((await peer.event('session_not_found'))[1], { session_id: old_id, replaced: true });
    peer.close();
  });

  test('a second socket joining a session retires the first', async () => {
    const first = await connected();
    const session_id = await new_session(first.jar);
    first.emit('join_session', { session_id });
    await first.event('input_request');
    const second = await WirePeer.open(server.origin, { cookie: first.jar.header() });
    await second.next((f) => f.startsWith?.('40'));
    second.emit('join_session', { session_id, reconnect: true });
    await second.event('input_request');
    assert.deepEqual((await first.event('session_retired'))[1], { session_id });
    first.close();
    second.close();
  });
});

describe('pushes from the control API', () => {
  test('to a player by name, bare or with data', async () => {
    const mine = await connected('tester');
    const theirs = await connected('tester2');
    const sent = await control(server.origin, 'emit', { event: 'game_started', to: 'tester' });
    assert.equal(sent.json.sent, 1);
    assert.equal(await mine.next((f) => f.startsWith?.('42["game')), '42["game_started"]');
    await control(server.origin, 'emit', { event: 'banned', data: null, to: theirs.sid });
    assert.equal(await theirs.next((f) => f.startsWith?.('42["ban')), '42["banned",null]');
    const all = await control(server.origin, 'emit', { event: 'toast', data: { text: 'hi' } });
    assert.equal(all.json.sent, 2);
    assert.equal((await control(server.origin, 'emit', { event: 'toast', to: 'nobody' })).json.sent, 0);
    mine.close();
    theirs.close();
  });

  test('binary attachments go out as Buffers', async () => {
    const peer = await connected();
    await control(server.origin, 'emit', {
      event: 'blob',
      data: { a: { _placeholder: true, num: 0 }, list: [{ _placeholder: true, num: 1 }] },
      binary: ['AAEC', '/w=='],
    });
    const at = await peer.next_index((f) => typeof f === 'string' && f.startsWith('452-'));
    const head = peer.frames[at - 1];
    assert.deepEqual(JSON.parse(head.slice(4)), ['blob', { a: { _placeholder: true, num: 0 }, list: [{ _placeholder: true, num: 1 }] }]);
    await peer.next((f) => Buffer.isBuffer(f), { from: at + 1 });
    assert.deepEqual([...peer.frames[at]], [0, 1, 2]);
    assert.deepEqual([...peer.frames[at + 1]], [255]);
    peer.close();
  });

  test('bad pushes are refused', async () => {
    const bad = [
      {},
      { event: '' },
      { event: 'connect', data: {} },
      { event: 'x', binary: ['AA=='] },
      { event: 'x', data: { a: { _placeholder: true, num: 2 } }, binary: ['AA=='] },
      { event: 'x', data: {}, binary: ['not base64!'] },
      { event: 'x', to: 5 },
    ];
    for (const body of bad) assert.equal((await control(server.origin, 'emit', body)).status, 400, JSON.stringify(body));
  });

  test('raw packets reach the wire as written', async () => {
    const peer = await connected();
    await control(server.origin, 'emit_raw', { packet: '2/admin,["x"]' });
    assert.equal(await peer.next((f) => f.startsWith?.('42/')), '42/admin,["x"]');
    peer.close();
  });
});

describe('acknowledgements', () => {
  test('a client event with an ack id is answered with its data, and the id is recorded', async () => {
    const peer = await connected();
    peer.emit('echo', { n: 1 }, 7);
    assert.equal(await peer.next((f) => f.startsWith?.('437')), '437[{"ok":true,"echo":{"n":1}}]');
    const record = await wait_record(server.origin, 'kind=socket&event=echo');
    assert.equal(record.ack, 7);
    peer.close();
  });

  test('binary data in an acked event comes back as a binary ack', async () => {
    const peer = await connected();
    peer.send('451-9["echo",{"a":{"_placeholder":true,"num":0}}]');
    peer.send(Buffer.from([9, 8, 7]));
    const at = await peer.next_index((f) => f.startsWith?.('461-9'));
    assert.deepEqual(JSON.parse(peer.frames[at - 1].slice(5)), [{ ok: true, echo: { a: { _placeholder: true, num: 0 } } }]);
    await peer.next((f) => Buffer.isBuffer(f), { from: at });
    assert.deepEqual([...peer.frames[at]], [9, 8, 7]);
    const record = await wait_record(server.origin, 'kind=socket&event=echo');
    assert.deepEqual(record.data, { a: { $binary: 'CQgH' } });
    assert.equal(record.binary, true);
    peer.close();
  });

  test('ack_request records the reply, or the time-out', async () => {
    const peer = await connected();
    const asked = control(server.origin, 'ack_request', { event: 'ping_me', data: { q: 1 }, timeout_ms: 2000 });
    const frame = await peer.next((f) => f.startsWith?.('42') && f.includes('ping_me'));
    const id = /^42(\d+)\[/.exec(frame)[1];
    peer.send(`43${id}[{"pong":true}]`);
    assert.deepEqual((await asked).json.replies, [{ socket_id: peer.sid, reply: { pong: true } }]);
    const silent = await control(server.origin, 'ack_request', { event: 'ping_me', timeout_ms: 100 });
    assert.deepEqual(silent.json.replies, [{ socket_id: peer.sid, error: 'timeout' }]);
    const replies = (await control(server.origin, 'received?kind=ack_reply')).json.records;
    assert.deepEqual(replies.map((r) => r.reply ?? r.error), [{ pong: true }, 'timeout']);
    peer.close();
  });
});

describe('disconnects', () => {
  const cases = [
    { mode: 'server', first: '41' },
    { mode: 'namespace', first: '41' },
    { mode: 'engine_close', first: '1' },
    { mode: 'close', code: 1005 },
    { mode: 'abort', code: 1006 },
  ];
  for (const c of cases) {
    test(c.mode, async () => {
      const peer = await connected();
      const seen = peer.frames.length;
      await control(server.origin, 'disconnect', { mode: c.mode });
      if (c.first) assert.equal(await peer.next((f) => f === c.first, { from: seen }), c.first);
      if (c.code) assert.equal((await peer.wait_closed()).code, c.code);
      peer.close();
    });
  }

  test('the server records why a socket went', async () => {
    const peer = await connected();
    peer.send('41');
    const record = await wait_record(server.origin, 'kind=disconnect');
    assert.equal(record.reason, 'client namespace disconnect');
    peer.close();
  });
});

describe('dropped pings', () => {
  test('pings stop without the server closing, then resume when the fault is used up', async () => {
    // The fault must land between two pings: the interval leaves it ample time.
    await control(server.origin, 'config', { ping_interval_ms: 300, ping_timeout_ms: 1000 });
    const peer = await connected();
    await peer.next((f) => f === '2', { timeout_ms: 2000 });
    await control(server.origin, 'fault', { kind: 'drop_socket_pings', count: 3 });
    const seen = peer.frames.length;
    await sleep(700);
    // No ping went out, and no time-out closed the silent client.
    assert.equal(peer.frames.slice(seen).filter((f) => f === '2').length, 0);
    assert.equal(peer.closed, null);
    await peer.next((f) => f === '2', { from: seen, timeout_ms: 3000 });
    const dropped = (await control(server.origin, 'received?kind=ping_dropped')).json.records;
    assert.equal(dropped.length, 3);
    peer.close();
  });

  test('a client that stops answering pings is dropped by the server', async () => {
    await control(server.origin, 'config', { ping_interval_ms: 100, ping_timeout_ms: 100 });
    const peer = await connected();
    peer.auto_pong = false;
    const record = await wait_record(server.origin, 'kind=disconnect', () => true, 3000);
    assert.equal(record.reason, 'ping timeout');
    peer.close();
  });
});
