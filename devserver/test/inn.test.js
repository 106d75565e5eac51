'use strict';
// The innkeeper behind the inn window: "open_inn" from the test control with
// the party's points, rests answered through /api/session/input that cost gold
// and heal, refusals with coloured results, leaving, and "close_inn".

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { GamePlayer, control, http, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const answer = (p, choice) => p.post(choice);

async function next_inn(p) {
  const events = await p.until('open_inn');
  return events[events.length - 1][1];
}

test('the inn: rests cost gold and heal, refusals say why, leaving ends the prompt', async () => {
  const p = await GamePlayer.join(server.origin);
  await control(server.origin, 'emit', { event: 'open_inn', to: 'tester' });
  let d = await next_inn(p);
  assert.equal(d.title, 'The Sleeping Fox');
  assert.equal(d.party.length, 3);
  assert.equal(d.party[2].alive, false);
  assert.ok(d.party[0].hp < d.party[0].max_hp);
  assert.deepEqual(d.options.map((o) => o.id), ['1', '2']);
  const gold = d.gold;

  await answer(p, '2');
  d = await next_inn(p);
  assert.equal(d.gold, gold - 120);
  assert.equal(d.rested, true);
  assert.ok(d.party.every((m) => m.alive && m.hp === m.max_hp));
  assert.match(d.result, /\x1b\[32m/);
  await answer(p, '1');
  d = await next_inn(p);
  assert.equal(d.gold, gold - 120, 'a rested party pays nothing');
  assert.match(d.result, /already well rested/);

  await answer(p, '3');
  const records = (await http(server.origin, '/__test/received?kind=inn')).json.records;
  assert.deepEqual(records.filter((r) => r.choice !== undefined).map((r) => r.outcome), ['rest', 'rested', 'left']);
  // After leaving, answers are no longer the inn's.
  await answer(p, '2');
  assert.equal((await http(server.origin, '/__test/received?kind=inn')).json.records.length, records.length);

  await control(server.origin, 'emit', { event: 'open_inn', to: 'tester' });
  await next_inn(p);
  await control(server.origin, 'emit', { event: 'close_inn', to: 'tester' });
  await p.until('close_inn');
  const before_late = (await http(server.origin, '/__test/received?kind=inn')).json.records.length;
  await answer(p, '1');
  assert.equal((await http(server.origin, '/__test/received?kind=inn')).json.records.length, before_late,
    'the server closed the inn: a late answer is not a rest');
});
