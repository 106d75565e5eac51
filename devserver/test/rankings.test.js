'use strict';
// Achievements and leaderboards: every category with a legacy definition,
// counters, an unlock no longer defined, titles earned or refused; the four
// boards with the player's own row.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { control, http, login, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

test('achievements: every category, a legacy one, counters and an unlock no longer defined', async () => {
  const jar = await login(server.origin);
  const a = (await http(server.origin, '/api/achievements', { jar })).json;
  const cats = new Set(Object.values(a.definitions).map((d) => d.category));
  for (const c of ['Combat', 'Dungeons', 'Delves', 'World Boss', 'Crafting', 'PVP', 'Collection', 'Misc', 'Legacy']) assert.ok(cats.has(c), c);
  assert.ok(Object.values(a.definitions).some((d) => d.legacy === true));
  assert.ok(Object.keys(a.unlocked).some((id) => !(id in a.definitions)), 'an unlock whose definition is gone');
  assert.ok(a.stats.crafted > a.definitions.smith.target, 'a counter past its target');
  assert.equal(a.active_title, 'the Bold');

  const post = async (title) => (await http(server.origin, '/api/achievements/set-title', { method: 'POST', jar, json: { title } })).json;
  assert.deepEqual(await post('Giantsbane'), { ok: true, active_title: 'Giantsbane' });
  assert.equal((await post('Slayer')).error, 'You have not earned that title yet.');
  assert.equal((await post('Emperor')).error, 'No such title.');
  assert.deepEqual(await post(''), { ok: true, active_title: null });
  assert.equal((await http(server.origin, '/api/achievements', { jar })).json.active_title, null);
  const recorded = (await control(server.origin, 'received?kind=title')).json.records;
  assert.deepEqual(recorded.map((r) => r.ok), [true, false, false, true]);
});

test('the leaderboard: four boards, the player last and marked, a row without a name, draws', async () => {
  const jar = await login(server.origin);
  const boards = (await http(server.origin, '/api/leaderboard', { jar })).json;
  assert.deepEqual(Object.keys(boards), ['level', 'gold', 'playtime', 'pvp']);
  for (const rows of Object.values(boards)) assert.equal(rows.filter((r) => r.me).length, 1);
  assert.ok(boards.level.some((r) => !r.char_name && r.username));
  assert.ok(boards.pvp.some((r) => r.draws > 0 && r.wins + r.losses === 0));
  assert.equal(boards.gold.find((r) => r.me).value, 12500, "the hero's gold");
  assert.equal((await http(server.origin, '/api/leaderboard')).status, 401);
});
