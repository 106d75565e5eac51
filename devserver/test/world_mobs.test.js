'use strict';
// Monsters and heroes on the development server: monsters that notice a hero chase and strike
// it and give up past their leash; the champion, the humanoid and the boss of the field (its
// roars, leaps and rage); and the test route that kills, hurts, spawns and places monsters.

const assert = require('node:assert/strict');
const { after, before, beforeEach, describe, test } = require('node:test');

const { control, start_app } = require('../test_support/helpers');
const { MONSTER_KINDS, WorldSim } = require('../lib/world_sim');

const T = 32;
let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const make = () => new WorldSim({ maps: server.ctx.world.maps, seed: 7, t0: 500 });
const home_of = (sim, kind) => sim.monsters.forest_edge.find((m) => m.herd.kind === kind);

// Steps the world with a hero at (x, y) (a function of time may move it), collecting what a
// viewer there sees.
function play(sim, seconds, hero_at, view = sim.new_view(), dt = 0.1) {
  const seen = { rows: [], ev: [] };
  for (let t = dt; t <= seconds + 1e-9; t += dt) {
    const [x, y] = typeof hero_at === 'function' ? hero_at(t) : hero_at;
    sim.set_heroes('forest_edge', [{ id: 'hero_0', x, y }]);
    sim.advance(sim.t + dt);
    const snap = sim.snapshot('forest_edge', x, y, view);
    seen.rows.push(...snap.m.map((r) => ({ ...r, at: t })));
    seen.ev.push(...snap.ev.map((e) => ({ ...e, at: t })));
  }
  return seen;
}

describe('monsters and heroes', () => {
  test('a pack notices the hero, chases and strikes it, and gives up when it goes', () => {
    const sim = make();
    const wolf = sim.monsters.forest_edge.find((m) => m.herd.kind === 'wolf' && m.herd.home[0] === 16);
    const spot = [wolf.body.x + 100, wolf.body.y];
    const seen = play(sim, 8, spot);
    const mine = seen.rows.filter((r) => r.id === wolf.id);
    const states = mine.map((r) => r.st);
    assert.ok(states.includes('chase'), states.join());
    assert.ok(states.includes('attack'));
    assert.ok(states.indexOf('chase') < states.indexOf('attack'));
    const swings = seen.ev.filter((e) => e.t === 'swing' && e.id === wolf.id);
    const hits = seen.ev.filter((e) => e.t === 'hit' && e.id === 'hero_0');
    assert.ok(swings.length >= 2 && hits.length >= 2, `${swings.length} swings, ${hits.length} hits`);
    for (const h of hits) assert.ok(h.a > 0 && h.ally === 1, JSON.stringify(h));
    // The hero walks far off: the wolf goes home and calms down.
    const gone = play(sim, 12, [3 * T, 22 * T]);
    // (A hunter may have killed it meanwhile.)
    const last = sim.monsters.forest_edge.find((m) => m.id === wolf.id);
    if (last) assert.equal(last.chasing, null);
    assert.ok(!gone.ev.some((e) => e.t === 'hit' && e.id === 'hero_0' && e.at > 2));
  });

  test('the champion, the humanoid and the boss show in their rows', () => {
    const sim = make();
    const champ = home_of(sim, 'direwolf');
    const bandit = home_of(sim, 'bandit');
    const boss = home_of(sim, 'ogre');
    const rows = (m) => play(sim, 0.2, [m.body.x + 400, m.body.y]).rows.filter((r) => r.id === m.id);
    assert.equal(rows(champ)[0].ch, 'Savage');
    assert.equal(rows(bandit)[0].s, 'bandit');
    const b = rows(boss);
    assert.equal(b[0].s, MONSTER_KINDS.ogre.s);
    assert.ok(b.every((r) => r.bo === 1));
    assert.ok(b.every((r) => r.st === 'idle' || r.st === 'wander'));
  });

  test('a boss roars, leaps at the hero and lands, and enrages at half health', () => {
    const sim = make();
    const boss = home_of(sim, 'ogre');
    const [bx, by] = [boss.body.x, boss.body.y];
    // The hero comes within 200 px, then steps away across the clearing: the boss leaps after it.
    const seen = play(sim, 12, (t) => (t < 3.5 ? [bx - 200, by] : [bx + 80, by - 40]));
    const ev = seen.ev.filter((e) => e.id === boss.id);
    const kinds = ev.map((e) => e.t);
    assert.ok(kinds.includes('bsay'), kinds.join());
    const tele = ev.find((e) => e.t === 'tele');
    assert.ok(tele && tele.k === 'leap' && tele.dur > 0, JSON.stringify(tele));
    const boom = ev.find((e) => e.t === 'boom');
    assert.ok(boom && boom.at >= tele.at + tele.dur - 0.15, JSON.stringify(boom));
    assert.equal(boom.spots.length, 1);
    assert.ok(seen.rows.some((r) => r.id === boss.id && r.st === 'chase'));
    assert.ok(!seen.rows.some((r) => r.id === boss.id && r.en === 1));
    assert.deepEqual(sim.control('hurt', { id: boss.id, a: MONSTER_KINDS.ogre.mhp * 0.6 }), { ok: true, id: boss.id });
    const later = play(sim, 0.5, [boss.body.x - 150, boss.body.y]);
    assert.ok(later.ev.some((e) => e.t === 'enrage' && e.id === boss.id));
    assert.ok(later.rows.filter((r) => r.id === boss.id).every((r) => r.en === 1));
    // Hunters leave the boss to the players.
    assert.ok(!sim.players.forest_edge.some((h) => h.prey === boss));
  });

  test('a boss row counts its fighters and top hitters, its lines open with the intro, its leap marks its spot', () => {
    const sim = make();
    const boss = home_of(sim, 'ogre');
    const [bx, by] = [boss.body.x, boss.body.y];
    const seen = play(sim, 10, (t) => (t < 3.5 ? [bx - 200, by] : [bx + 80, by - 40]));
    const says = seen.ev.filter((e) => e.id === boss.id && e.t === 'bsay');
    assert.ok(says.length >= 2, JSON.stringify(says));
    assert.deepEqual([says[0].intro, says[0].n, typeof says[0].sub, typeof says[0].s], [true, MONSTER_KINDS.ogre.n, 'string', 'string']);
    assert.ok(!says[1].intro && says[1].s && says[1].n === MONSTER_KINDS.ogre.n, JSON.stringify(says[1]));
    const tele = seen.ev.find((e) => e.id === boss.id && e.t === 'tele');
    assert.deepEqual(tele.spots, [[tele.x, tele.y]]);
    const row = seen.rows.find((r) => r.id === boss.id);
    assert.deepEqual([row.nf, row.top, row.left], [0, [], null]);
    sim.strike('forest_edge', boss, 30, false, 'Ada');
    sim.strike('forest_edge', boss, 50, false, 'Bran');
    sim.strike('forest_edge', boss, 40, false, 'Ada');
    const after = play(sim, 0.1, [boss.body.x - 100, boss.body.y]).rows.find((r) => r.id === boss.id);
    assert.deepEqual([after.nf, after.top], [2, [['Ada', 70], ['Bran', 50]]]);
    // A spawned boss with a time to stay counts it down.
    const spawned = sim.control('spawn', { kind: 'ogre', x: 900, y: 900, left: 75 });
    const timed = play(sim, 0.2, [900, 950]).rows.filter((r) => r.id === spawned.id);
    assert.ok(timed.length && timed.every((r) => r.left === 75 || r.left === 74), JSON.stringify(timed));
  });

  test('the test control kills, hurts, spawns and places monsters', () => {
    const sim = make();
    const m = sim.monsters.forest_edge[0];
    const at = [m.body.x, m.body.y];
    const view = sim.new_view();
    play(sim, 0.1, at, view);
    assert.deepEqual(sim.control('hurt', { id: m.id, a: 5 }), { ok: true, id: m.id });
    assert.equal(m.hp, m.kind.mhp - 5);
    assert.ok(sim.control('die', { id: m.id }).ok);
    const after_death = play(sim, 0.2, at, view);
    assert.ok(after_death.ev.some((e) => e.t === 'die' && e.id === m.id));
    assert.ok(!after_death.rows.some((r) => r.id === m.id));
    const made = sim.control('spawn', { kind: 'goblin', x: 10 * T, y: 22 * T, ch: 'Fierce' });
    assert.ok(made.ok);
    const first = play(sim, 0.1, [10 * T, 22 * T]).rows.find((r) => r.id === made.id);
    assert.equal(first.nw, 1);
    assert.equal(first.ch, 'Fierce');
    assert.equal(first.s, MONSTER_KINDS.goblin.s);
    assert.ok(sim.control('place', { id: made.id, x: 12 * T, y: 23 * T }).ok);
    assert.deepEqual([first.x, first.y].length, 2);
    const moved = sim.monsters.forest_edge.find((x) => x.id === made.id);
    assert.deepEqual([moved.body.x, moved.body.y], [12 * T, 23 * T]);
    // A spawned monster that dies does not come back.
    sim.control('die', { id: made.id });
    play(sim, 15, [3 * T, 22 * T]);
    assert.ok(!sim.monsters.forest_edge.some((x) => x.herd.once));
    for (const [action, body] of [['spawn', { kind: 'dragon', x: 1, y: 1 }], ['spawn', { kind: 'wolf' }],
      ['die', { id: 'm999' }], ['jump', { id: sim.monsters.forest_edge[0].id }]]) {
      assert.ok(sim.control(action, body).error, action);
    }
  });

  test('the route answers with the monster or a clear refusal', async () => {
    const ok = await control(server.origin, 'world_mob', { action: 'spawn', kind: 'wolf', x: 10 * T, y: 22 * T });
    assert.equal(ok.status, 200);
    assert.match(ok.json.id, /^m\d+$/);
    assert.equal((await control(server.origin, 'world_mob', { id: ok.json.id, action: 'die' })).status, 200);
    assert.equal((await control(server.origin, 'world_mob', { id: ok.json.id, action: 'die' })).status, 404);
    assert.equal((await control(server.origin, 'world_mob', { action: 'fly' })).status, 400);
    assert.equal((await control(server.origin, 'world_mob', { action: 'die' })).status, 400);
    assert.equal((await control(server.origin, 'world_mob', 'not an object')).status, 400);
  });
});
