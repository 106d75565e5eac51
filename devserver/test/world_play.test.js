'use strict';
// A hero's actions on the development server: strikes and skills in reach of a monster, the kill
// and its reward, talking, gathering and regrowth, chests, the waystone near and far,
// the unstuck request and its wait; and the roaming NPCs' server walks.

const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');

const { sleep, start_app } = require('../test_support/helpers');
const { NPC_WALK_SPEED, WorldSim } = require('../lib/world_sim');
const { GATHER_LEAVE_PX, GATHER_S, HUNT_QUEST, NODE_REGROW_S, WorldPlay } = require('../lib/world_play');

const T = 32;
let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());

// A session standing somewhere, the events sent to it and the acknowledgements it got.
function hero(map, x, y) {
  const world = server.ctx.world;
  const session = { session_id: `s${Math.random()}`, username: 'nobody', menu: { slot: 0 } };
  const sent = [];
  const send = (name, data) => sent.push([name, data]);
  world.enter(session, send, null, map, { x, y });
  sent.length = 0;
  return { session, sent, send, world };
}
const names = (sent) => sent.map(([n]) => n);
const events_of = (world, map) => world.sim.events[map].map((e) => e.ev);

describe('a hero acts', () => {
  test('strikes in reach hurt a monster, the kill rewards and skills show', async () => {
    const { session, sent, send, world } = hero('forest_edge', 10 * T, 26 * T);
    const mob = world.sim.monsters.forest_edge.find((m) => !m.dead);
    mob.body.x = 10 * T + 30;
    mob.body.y = 26 * T;
    mob.foe = null;
    const before = world.sim.events.forest_edge.length;
    // Out of reach of the aimed point: a swing and nothing more.
    world.play.on_event(session, 'world_use', { btn: 'lmb', x: 10 * T + 300, y: 26 * T }, send, null);
    let ev = events_of(world, 'forest_edge').slice(before);
    assert.deepEqual(ev.map((e) => e.t), ['swing']);
    // Aimed at the monster: a hit.
    world.play.on_event(session, 'world_cast', { slot: -1, x: mob.body.x, y: mob.body.y - 16 }, send, null);
    ev = events_of(world, 'forest_edge').slice(before);
    const hit = ev.find((e) => e.t === 'hit');
    assert.ok(hit && hit.id === mob.id && hit.a > 0 && hit.ally === 0);
    // A skill: its cast shows, and it strikes too.
    world.play.on_event(session, 'world_cast', { slot: 0, x: mob.body.x, y: mob.body.y - 2 }, send, null);
    ev = events_of(world, 'forest_edge').slice(before);
    assert.ok(ev.some((e) => e.t === 'cast' && e.n === 'Cleave' && e.e === 'damage'));
    // Down to its last point: the next strike kills it and the reward follows.
    mob.hp = 1;
    world.play.on_event(session, 'world_use', { btn: 'lmb', x: mob.body.x, y: mob.body.y - 2 }, send, null);
    ev = events_of(world, 'forest_edge').slice(before);
    assert.ok(ev.some((e) => e.t === 'die' && e.id === mob.id));
    await sleep(200);
    const reward = sent.find(([n]) => n === 'world_reward');
    assert.ok(reward && reward[1].enemy === mob.kind.n && reward[1].exp > 0);
    assert.deepEqual(reward[1].quest, [{ q: HUNT_QUEST.q, m: `Monsters slain 1/${HUNT_QUEST.goal}` }]);
    // The gold reaches the hero's self state, which follows the reward.
    assert.equal(sent[sent.indexOf(reward) + 1][0], 'world_self');

    // A champion pays three times over and always drops its kind's loot; enough experience
    // brings a level and what was learned.
    const champ = world.sim.monsters.forest_edge.find((m) => !m.dead && m.herd.kind === 'slime');
    Object.assign(champ, { ch: 'Vile', hp: 1, foe: null });
    Object.assign(champ.body, { x: 10 * T + 30, y: 26 * T });
    sent.length = 0;
    const lead = session.heroes.self.party[0];
    lead.exp = lead.next - 1;
    world.play.on_event(session, 'world_use', { btn: 'lmb', x: champ.body.x, y: champ.body.y - 2 }, send, null);
    await sleep(200);
    const champ_reward = sent.find(([n]) => n === 'world_reward')[1];
    assert.equal(champ_reward.champion, 'Vile');
    assert.equal(champ_reward.exp, 6 * champ.kind.lv * 3);
    assert.deepEqual(champ_reward.loot, [{ name: 'Slime Gel' }]);
    assert.equal(champ_reward.lvl.length, 1);
    assert.equal(champ_reward.lvl[0].lv, lead.lv);
    assert.equal(champ_reward.learned.length, 1);
    assert.equal(champ_reward.shared, false, 'a party of one');
    assert.equal(world.self_of(session).binds.rmb, 'Shield Bash');
  });

  test('talking, gathering with regrowth, and chests', async () => {
    const { session, sent, send, world } = hero('forest_edge', 9 * T, 19 * T + 30);
    world.play.on_event(session, 'world_interact', {}, send, null);
    assert.deepEqual(sent.shift(), ['world_dialog', { name: 'Ysolde', text: 'Copper shows in the rocks by the road. Mind the slimes.', vo: '' }]);

    const entry = world.entries.forest_edge;
    const ore = entry.nodes.find((n) => n.id === 'ore1');
    world.put(session, ore.x + 20, ore.y);
    const before = world.sim.events.forest_edge.length;
    world.play.on_event(session, 'world_interact', {}, send, null);
    world.play.on_event(session, 'world_interact', {}, send, null);  // once at a time
    const gth = events_of(world, 'forest_edge').slice(before).filter((e) => e.t === 'gth');
    assert.deepEqual(gth, [{ t: 'gth', id: world.hero_id(session), d: GATHER_S, k: 'ore', nx: ore.x, ny: ore.y }]);
    await sleep(GATHER_S * 1000 + 150);
    assert.ok(events_of(world, 'forest_edge').slice(before).some((e) => e.t === 'gthd'));
    assert.deepEqual(names(sent), ['world_gathered', 'world_node']);
    assert.equal(sent[0][1].mats[0].name, 'Copper Ore');
    assert.deepEqual(sent[1][1], { id: 'ore1', r: NODE_REGROW_S });
    // The next entry carries the wait; a gathered node gives nothing more for now.
    const again = world.play.objects_for(session, entry);
    assert.ok(again.nodes.find((n) => n.id === 'ore1').r > NODE_REGROW_S - 3);
    assert.equal(again.nodes.find((n) => n.id === 'ore2').r, 0);
    sent.length = 0;
    world.play.on_event(session, 'world_interact', {}, send, null);
    await sleep(50);
    assert.deepEqual(sent, []);

    const chest = entry.chests.find((c) => c.n === 'c1');
    world.put(session, chest.x, chest.y + 20);
    world.play.on_event(session, 'world_interact', {}, send, null);
    assert.deepEqual(sent[0], ['world_chest', { n: 'c1', open: true }]);
    assert.equal(sent[1][0], 'world_reward');
    assert.equal(sent[1][1].enemy, 'Chest');
    assert.equal(sent[1][1].gold, 25);
    assert.deepEqual(sent[1][1].loot.map((l) => l.name), ['Copper Ore', 'Health Potion']);
    assert.equal(world.play.objects_for(session, entry).chests.find((c) => c.n === 'c1').open, 1);
  });

  test('walking off breaks a gathering off: "gthx", and the node stays', async () => {
    const { session, sent, send, world } = hero('forest_edge', 9 * T, 19 * T + 30);
    const herb = world.entries.forest_edge.nodes.find((n) => n.id === 'herb2');
    world.put(session, herb.x + 10, herb.y);
    const before = world.sim.events.forest_edge.length;
    world.play.on_event(session, 'world_interact', {}, send, null);
    // A step within reach keeps it going; the next one, further off, ends it.
    world.on_event(session, 'world_move', { x: herb.x + 10 + GATHER_LEAVE_PX - 4, y: herb.y }, send, null);
    assert.ok(!events_of(world, 'forest_edge').slice(before).some((e) => e.t === 'gthx'));
    await sleep(150);
    world.on_event(session, 'world_move', { x: herb.x + 10 + GATHER_LEAVE_PX + 8, y: herb.y }, send, null);
    const ev = events_of(world, 'forest_edge').slice(before);
    assert.deepEqual(ev.filter((e) => e.t.startsWith('gth')).map((e) => e.t), ['gth', 'gthx']);
    await sleep(GATHER_S * 1000 + 150);
    assert.ok(!events_of(world, 'forest_edge').slice(before).some((e) => e.t === 'gthd'));
    assert.deepEqual(sent.filter(([n]) => n.startsWith('world_')).map(([n]) => n), []);
    assert.equal(world.play.objects_for(session, world.entries.forest_edge).nodes.find((n) => n.id === 'herb2').r, 0);
  });

  test('the waystone answers far away and travels when near; unstuck waits two minutes', async () => {
    const { session, sent, send, world } = hero('brightwater', 24 * T, 20 * T + 16);
    const acks = [];
    world.play.on_event(session, 'world_waystone', {}, send, (r) => acks.push(r));
    assert.deepEqual(acks, [{ far: true }]);
    const stone = world.entries.brightwater.doors.find((d) => d.k === 'waystone');
    world.put(session, stone.x + 16, stone.y + 60);
    world.play.on_event(session, 'world_waystone', {}, send, (r) => acks.push(r));
    assert.deepEqual(acks[1], {});
    await sleep(250);
    const enter = sent.find(([n]) => n === 'world_enter');
    assert.equal(enter && enter[1].map, 'forest_edge');

    sent.length = 0;
    world.play.on_event(session, 'world_unstuck', {}, send, null);
    const told = () => sent.filter(([n]) => n !== 'world_self');
    assert.deepEqual(names(told()), ['world_enter', 'world_unstuck']);
    assert.equal(told()[0][1].map, 'brightwater');
    assert.deepEqual(told()[1][1], { ok: true, x: 24 * T, y: 20 * T + 16 });
    world.play.on_event(session, 'world_unstuck', {}, send, null);
    const no = told()[2][1];
    assert.equal(no.ok, false);
    assert.ok(no.wait > 110 && no.wait <= 120);
  });
});

describe('roaming NPCs', () => {
  test('walk their rounds with "npcw" for every viewer on the map, one already under way', () => {
    const sim = new WorldSim({ maps: server.ctx.world.maps, seed: 3, t0: 100 });
    sim.add_roamers('brightwater', server.ctx.world.entries.brightwater.npcs);
    assert.deepEqual(sim.roamers.brightwater.map((n) => n.id), ['npc6', 'npc7']);
    // Pip starts on the walk of its record.
    const pip = sim.roamer_state('brightwater', 'npc6');
    assert.deepEqual(pip.w, [28 * T, 25 * T, 6]);
    sim.advance(103);
    assert.ok(sim.roamer_state('brightwater', 'npc6').y > 18 * T + 16);
    assert.ok(sim.roamer_state('brightwater', 'npc6').w[2] < 3.01);
    // A viewer far from the walkers still hears of their walks.
    const view = sim.new_view();
    const walks = [];
    for (let t = 104; t <= 140; t += 1) {
      sim.advance(t);
      walks.push(...sim.snapshot('brightwater', 0, 0, view).ev.filter((e) => e.t === 'npcw'));
    }
    assert.ok(walks.length >= 3, JSON.stringify(walks));
    for (const w of walks) {
      assert.ok([6, 7].includes(w.i));
      assert.ok(Math.abs(w.d - Math.hypot(w.tx - w.fx, w.ty - w.fy) / NPC_WALK_SPEED) < 0.02);
    }
  });
});
