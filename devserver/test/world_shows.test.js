'use strict';
// The world's channels, a dungeon door's pause with its card, a staged duel between two players,
// world-boss news and the level-up snapshot event.

const assert = require('node:assert/strict');
const { after, before, beforeEach, describe, test } = require('node:test');

const { GamePlayer, control, http, is_event, parse_event } = require('../test_support/helpers');
const { start_app } = require('../test_support/helpers');
const { DUNGEON_CARDS } = require('../lib/world_shows');

describe('channels, dungeon doors, duels and boss news', () => {
  let server;
  before(async () => {
    server = await start_app();
  });
  after(() => server.close());
  beforeEach(() => control(server.origin, 'reset', {}));

  // The events under that name a player got so far.
  const got = (player, name) => player.peer.frames.filter(is_event).map(parse_event).filter((e) => e[0] === name).map((e) => e[1]);
  const wait_for = async (player, name, count = 1, timeout_ms = 3000) => {
    await player.peer.next(() => got(player, name).length >= count, { timeout_ms });
    return got(player, name)[count - 1];
  };
  const ack_of = async (player, id) => {
    const frame = await player.peer.next((f) => typeof f === 'string' && f.startsWith(`43${id}[`));
    return JSON.parse(frame.slice(2 + String(id).length))[0];
  };

  test('three channels of 70, one holding 53 and one full; a switch enters the map again there', async () => {
    const p = await GamePlayer.join(server.origin, 'tester');
    const first = await p.play();
    p.peer.emit('world_channels', {}, 31);
    const list = await ack_of(p, 31);
    assert.equal(list.cap, 70);
    assert.deepEqual(list.channels.map((c) => [c.ch, c.players, !!c.full, !!c.current]),
      [[1, 53, false, false], [2, 12, false, true], [3, 70, true, false]]);
    p.peer.emit('world_channel', { ch: 3 }, 32);
    assert.equal((await ack_of(p, 32)).ok, false);
    p.peer.emit('world_channel', { ch: 1 }, 33);
    assert.equal((await ack_of(p, 33)).ok, true);
    const again = await wait_for(p, 'world_enter', 2);
    assert.equal(again.map, first.map);
    assert.deepEqual(again.channel.ch, 1);
    p.peer.emit('world_channels', {}, 34);
    assert.equal((await ack_of(p, 34)).channels.find((c) => c.current).ch, 1);
    p.close();
  });

  test('an open dungeon door pauses with its card, enters the dungeon and resumes; its boss has both pictures', async () => {
    const p = await GamePlayer.join(server.origin, 'tester');
    await p.play();
    // Before the open cave mouth (dungeon 8); a sealed door gives nothing.
    await control(server.origin, 'world_enter', { map: 'dungeon_approach', x: 10 * 32 + 20, y: 32 * 32 + 8 });
    await wait_for(p, 'world_enter', 2);
    p.peer.emit('world_interact', {});
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(got(p, 'world_pause').length, 0);
    await control(server.origin, 'world_enter', { map: 'dungeon_approach', x: 64 * 32 + 60, y: 40 * 32 + 8 });
    await wait_for(p, 'world_enter', 3);
    p.peer.emit('world_interact', {});
    const pause = await wait_for(p, 'world_pause');
    assert.equal(pause.fade, true);
    assert.deepEqual(pause.dungeon, DUNGEON_CARDS[8].card);
    assert.deepEqual([pause.dungeon.kind, pause.dungeon.floors], ['delve', 3]);
    assert.equal((await wait_for(p, 'world_enter', 4)).map, 'deep_d3');
    await wait_for(p, 'world_resume');
    for (const size of ['3x%20Size', '1x%20Size']) {
      const pic = await http(server.origin, `/images/monsters/Transparent/${size}/${pause.dungeon.sprite}.png`);
      assert.equal(pic.status, 200, size);
      assert.match(pic.headers.get('content-type'), /image\/png/);
    }
    p.close();
  });

  test('a duel between tester and tester2 counts down, fights and ends for both sides', async () => {
    const a = await GamePlayer.join(server.origin, 'tester');
    await a.play();
    const b = await GamePlayer.join(server.origin, 'tester2');
    await b.play();
    const staged = await control(server.origin, 'shows', { what: 'duel', in: 0.2, fight_s: 0.2, result: 'lose', reason: 'left' });
    assert.equal(staged.status, 200);
    const down = await wait_for(a, 'duel_state');
    assert.deepEqual([down.state, down.id, down.in, down.time], ['countdown', staged.json.id, 0.2, 300]);
    assert.ok(down.foe_name && down.foe_id && Number.isInteger(down.foe_lv));
    assert.equal((await wait_for(a, 'duel_state', 2)).state, 'fight');
    assert.deepEqual(await wait_for(a, 'duel_state', 3), { state: 'end', id: staged.json.id, result: 'lose', reason: 'left' });
    assert.equal((await wait_for(b, 'duel_state', 3)).result, 'win');
    assert.equal((await control(server.origin, 'shows', { what: 'duel', a: 'nobody', b: 'none' })).status, 409);
    // Against a player not in the world, the one who is still gets the whole duel.
    b.close();
    const alone = await control(server.origin, 'shows', { what: 'duel', b: 'tester2fa', in: 0, fight_s: 0 });
    assert.equal(alone.status, 200);
    const solo = await wait_for(a, 'duel_state', 4);
    assert.deepEqual([solo.id, solo.foe_name, solo.foe_lv, solo.foe_id], [alone.json.id, 'tester2fa', 1, 'p_tester2fa_0']);
    assert.equal((await wait_for(a, 'duel_state', 6)).result, 'win');
    a.close();
  });

  test('world-boss news of each kind, a refusal for another, and a level-up in the snapshots', async () => {
    const p = await GamePlayer.join(server.origin, 'tester');
    await p.play();
    const spawn = await control(server.origin, 'shows', { what: 'world_boss', kind: 'spawn', name: 'Vrax', x: 400, y: 300 });
    assert.equal(spawn.json.sent, 1);
    await control(server.origin, 'shows', { what: 'world_boss', kind: 'kill', name: 'Vrax', top: [['Ada', 900]] });
    await control(server.origin, 'shows', { what: 'world_boss', kind: 'expire', name: 'Vrax' });
    assert.equal((await control(server.origin, 'shows', { what: 'world_boss', kind: 'wander' })).status, 400);
    await wait_for(p, 'world_boss_event', 3);
    assert.deepEqual(got(p, 'world_boss_event'), [
      { kind: 'spawn', name: 'Vrax', x: 400, y: 300 },
      { kind: 'kill', name: 'Vrax', top: [['Ada', 900]] },
      { kind: 'expire', name: 'Vrax' },
    ]);
    // A kill worth a level: the hero's own "lvl" goes out in the snapshots (from the first on).
    await wait_for(p, 'world_snap');
    const world = server.ctx.world;
    const session = server.ctx.sessions.all().find((s) => s.username === 'tester' && s.world);
    world.earn(session, (name, payload) => server.ctx.hub.emit_session(session.session_id, name, payload), { enemy: 'Grey Wolf', exp: 100000 });
    await p.peer.next((f) => is_event(f) && parse_event(f)[0] === 'world_snap'
      && parse_event(f)[1].ev.some((e) => e.t === 'lvl' && e.id === world.hero_id(session) && e.lv >= 2), { timeout_ms: 3000 });
    p.close();
  });
});
