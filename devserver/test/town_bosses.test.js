'use strict';
// The town's two boss guards: there only while the setting is on, standing idle on the
// outskirts, throwing every kind of attack warning (one and three spots, each wind-up) at a hero
// near them with the landing after it, enraged below half health, and the test control that
// makes one attack or hold its own.

const assert = require('node:assert/strict');
const { after, before, beforeEach, describe, test } = require('node:test');

const { control, start_app } = require('../test_support/helpers');
const { MONSTER_KINDS, TOWN_HERDS, WorldSim } = require('../lib/world_sim');

const T = 32;
let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const make = () => {
  const sim = new WorldSim({ maps: server.ctx.world.maps, seed: 3, t0: 100 });
  sim.set_town_bosses(true);
  return sim;
};
const guard = (sim, id) => sim.monsters.brightwater.find((m) => m.id === id);

// Steps the town with the hero at (x, y), collecting the rows and events a viewer there sees.
function play(sim, seconds, [x, y], view = sim.new_view(), dt = 0.1) {
  const seen = { rows: [], ev: [] };
  for (let t = dt; t <= seconds + 1e-9; t += dt) {
    sim.set_heroes('brightwater', [{ id: 'hero_0', x, y }]);
    sim.advance(sim.t + dt);
    const snap = sim.snapshot('brightwater', x, y, view);
    seen.rows.push(...snap.m.map((r) => ({ ...r, at: sim.t })));
    seen.ev.push(...snap.ev.map((e) => ({ ...e, at: sim.t })));
  }
  return seen;
}

describe('the town bosses', () => {
  test('stand on the outskirts only while the setting is on, a fire one and a blue one', () => {
    const sim = new WorldSim({ maps: server.ctx.world.maps, seed: 3, t0: 100 });
    assert.deepEqual(sim.monsters.brightwater, []);
    assert.equal(server.ctx.config.get('town_bosses'), false);
    sim.set_town_bosses(true);
    sim.set_town_bosses(true);
    assert.deepEqual(sim.monsters.brightwater.map((m) => [m.id, m.kind.s]), [['boss_ash', '090_1'], ['boss_rime', 'warlord']]);
    for (const herd of TOWN_HERDS) assert.ok(sim.walkable('brightwater', herd.home[0] * T, herd.home[1] * T), herd.id);
    const seen = play(sim, 1, [24 * T, 31 * T]);
    const first = seen.rows.find((r) => r.id === 'boss_rime');
    assert.equal(first.s, 'warlord');
    assert.equal(first.bo, 1);
    assert.equal(first.st, 'idle');
    // The field keeps its own boss.
    assert.ok(sim.monsters.forest_edge.some((m) => m.kind === MONSTER_KINDS.ogre));
    sim.set_town_bosses(false);
    assert.deepEqual(sim.monsters.brightwater, []);
  });

  test('throw every kind of warning at a hero near them, each landing after its wind-up', () => {
    const sim = make();
    const ash = guard(sim, 'boss_ash');
    const from = [ash.body.x, ash.body.y];
    const hero = [ash.body.x + 60, ash.body.y - 200];
    const seen = play(sim, 6 * (2.5 + 2) + 2, hero);
    const teles = seen.ev.filter((e) => e.t === 'tele' && e.id === 'boss_ash');
    const booms = seen.ev.filter((e) => e.t === 'boom' && e.id === 'boss_ash');
    const made = new Set(teles.map((e) => `${e.k} ${e.spots.length}`));
    assert.deepEqual([...made].sort(), ['leap 1', 'leap 3', 'mark 1', 'mark 3', 'slam 1', 'slam 3']);
    assert.deepEqual([...new Set(teles.map((e) => e.dur))].sort(), [0, 0.3, 1, 2]);
    for (const tele of teles) {
      assert.deepEqual(tele.spots[0], hero);
      for (const [x, y] of tele.spots) assert.ok(Math.hypot(x - hero[0], y - hero[1]) <= 110, JSON.stringify(tele));
      const boom = booms.find((b) => b.at >= tele.at && JSON.stringify(b.spots) === JSON.stringify(tele.spots) && b.k === tele.k);
      assert.ok(boom, JSON.stringify(tele));
      assert.ok(boom.at >= tele.at + tele.dur - 0.11 && boom.at <= tele.at + tele.dur + 0.2, `${boom.at} ${tele.at} ${tele.dur}`);
      assert.equal(boom.r, tele.r);
    }
    // It never leaves its spot nor stops idling; the blue one, far off, stays quiet.
    for (const r of seen.rows.filter((row) => row.id === 'boss_ash')) {
      assert.deepEqual([r.x, r.y, r.st], [...from, 'idle']);
    }
    assert.ok(!seen.ev.some((e) => e.id === 'boss_rime'));
    // A hero out of reach sees no more warnings.
    const away = play(sim, 8, [24 * T, 18 * T]);
    assert.ok(!away.ev.some((e) => e.t === 'tele' && e.at > sim.t - 5));
  });

  test('turn enraged at half health, still idle', () => {
    const sim = make();
    const seen0 = play(sim, 0.5, [7 * T, 26 * T]);
    assert.ok(!seen0.rows.some((r) => r.en));
    assert.ok(sim.control('hurt', { id: 'boss_rime', a: MONSTER_KINDS.rimelord.mhp * 0.4 }).ok);
    assert.ok(!play(sim, 0.3, [41 * T, 26 * T]).rows.some((r) => r.en));
    assert.ok(sim.control('hurt', { id: 'boss_rime', a: MONSTER_KINDS.rimelord.mhp * 0.15 }).ok);
    const seen = play(sim, 0.5, [41 * T, 26 * T]);
    assert.ok(seen.ev.some((e) => e.t === 'enrage' && e.id === 'boss_rime'));
    const last = seen.rows.filter((r) => r.id === 'boss_rime').pop();
    assert.equal(last.en, 1);
    assert.equal(last.st, 'idle');
  });

  test('the test control makes one attack, holds their own, and refuses what makes no sense', async () => {
    const sim = make();
    assert.deepEqual(sim.control('hold', { id: 'boss_ash' }), { ok: true, id: 'boss_ash' });
    const ash = guard(sim, 'boss_ash');
    const held = play(sim, 4, [ash.body.x, ash.body.y - 150]);
    assert.ok(!held.ev.some((e) => e.t === 'tele'));
    const view = sim.new_view();
    assert.ok(sim.control('attack', { id: 'boss_ash', k: 'mark', dur: 0.3, n: 3, x: 300, y: 900 }).ok);
    // A second attack before the first landed lands the first at once.
    assert.ok(sim.control('attack', { id: 'boss_ash', k: 'leap' }).ok);
    const seen = play(sim, 1.5, [ash.body.x, ash.body.y - 150], view);
    const teles = seen.ev.filter((e) => e.t === 'tele');
    assert.deepEqual(teles.map((e) => [e.k, e.dur, e.spots.length]), [['mark', 0.3, 3], ['leap', 1, 1]]);
    assert.deepEqual(teles[0].spots[0], [300, 900]);
    assert.deepEqual(teles[1].spots[0], [ash.body.x, ash.body.y + 150]);
    assert.deepEqual(seen.ev.filter((e) => e.t === 'boom').map((e) => e.k), ['mark', 'leap']);
    for (const bad of [{ id: 'boss_ash', k: 3 }, { id: 'boss_ash', k: 'slam', dur: -1 }, { id: 'boss_ash', k: 'slam', dur: 60 },
      { id: 'boss_ash', k: 'slam', n: 2 }, { id: 'boss_ash', k: 'x'.repeat(17) }]) {
      assert.ok(sim.control('attack', bad).error, JSON.stringify(bad));
    }
    const wolf = sim.monsters.forest_edge.find((m) => m.herd.kind === 'wolf');
    assert.match(sim.control('attack', { id: wolf.id, k: 'slam' }).error, /not a guard/);

    // Through the route, on the server's own world (whose ticks follow the setting).
    assert.equal((await control(server.origin, 'config', { town_bosses: 'yes' })).status, 400);
    assert.equal((await control(server.origin, 'config', { town_bosses: true })).status, 200);
    server.ctx.world.sim.set_town_bosses(true);
    const ok = await control(server.origin, 'world_mob', { id: 'boss_rime', action: 'attack', k: 'slam', dur: 2 });
    assert.equal(ok.status, 200);
    assert.equal((await control(server.origin, 'world_mob', { id: 'boss_rime', action: 'attack', k: 'slam', n: 5 })).status, 400);
  });
});
