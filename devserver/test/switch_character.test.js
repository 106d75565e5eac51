'use strict';
// "Switch character": POST /api/session/switch-character takes a player who has
// picked a hero back to the title over the socket, and refuses with an error text
// when there is nothing to leave or no such session.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { WirePeer, control, http, login, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const post = (path, jar, json) => http(server.origin, path, { method: 'POST', jar, json });

async function joined_player() {
  const jar = await login(server.origin);
  const peer = await WirePeer.open(server.origin, { cookie: jar.header() });
  await peer.next((f) => typeof f === 'string' && f.startsWith('40'));
  const session_id = (await post('/api/session/new', jar, { resume: true, rich: true })).json.session_id;
  peer.emit('join_session', { session_id });
  await peer.event('title_menu');
  return { jar, peer, session_id };
}

test('from the game back to the title; the hero stays', async () => {
  const { jar, peer, session_id } = await joined_player();
  for (const choice of ['play:0', 'ok', 'auto']) {
    assert.equal((await post('/api/session/input', jar, { session_id, choice })).status, 200);
  }
  await peer.event('game_started');

  const reply = await post('/api/session/switch-character', jar, { session_id });
  assert.equal(reply.status, 200);
  assert.deepEqual(reply.json, { ok: true });
  await peer.event('game_stopped');
  const [, title] = await peer.event('title_menu');
  assert.ok(title.slots[0].save, 'the hero played is still in its slot');
  const [, prompt] = await peer.event('input_request');
  assert.ok(prompt.valid_options.includes('play:0'));

  // At the title there is nothing to leave: the refusal carries a text for the player.
  const again = await post('/api/session/switch-character', jar, { session_id });
  assert.equal(again.status, 409);
  assert.equal(again.json.error, 'You are not playing a hero.');
  const records = (await control(server.origin, 'received?kind=switch_character')).json.records;
  assert.deepEqual(records.map((r) => r.outcome), ['ok', 'refused']);
  peer.close();
});

test('refusals name what is wrong', async () => {
  const jar = await login(server.origin);
  for (const [body, status] of [[{}, 400], [{ session_id: 's_unknown' }, 404]]) {
    const reply = await post('/api/session/switch-character', jar, body);
    assert.equal(reply.status, status);
    assert.equal(typeof reply.json.error, 'string');
    assert.notEqual(reply.json.error, 'not found');
  }
  assert.equal((await post('/api/session/switch-character', undefined, { session_id: 'x' })).status, 401);
});
