'use strict';
// The world on the development server: the way from the menu into the town,
// "world_enter" with everything the client reads, "world_ready", the exit doors
// between the maps, the test route that moves a player, and the switches that
// bring back the old menu flow or keep the world out of it.

const assert = require('node:assert/strict');
const { after, before, beforeEach, describe, test } = require('node:test');

const { GamePlayer, control, game_event, http, is_event, sleep, start_app, wait_record } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const Player = { join: (user) => GamePlayer.join(server.origin, user) };

// Snapshots come on their own clock; the names of everything else, in order.
const names = (events) => events.map(([name]) => name).filter((name) => name !== 'world_snap');
const world_records = async (event) => (await control(server.origin, `received?kind=world&event=${event}`)).json.records;

// Every key the client's world screen and map view read, with its type.
const ENTRY_KEYS = {
  map: 'string', area: 'string', title: 'string', me: 'object', npcs: 'array', zones: 'array', extras: 'object',
  doors: 'array', self: 'object', speed: 'number', time_offset: 'number', story: 'object', meta: 'object',
  nodes: 'array', chests: 'array', quests: 'object', tutorial: 'object', channel: 'object', map_url: 'string',
  props_url: 'string', props_img: 'string', props_nimg: 'string', tiles_img: 'string', tiles_nimg: 'string',
  tiles_margin: 'number', tiles_spacing: 'number', decals: 'array',
};
const type_of = (value) => (Array.isArray(value) ? 'array' : value === null ? 'null' : typeof value);

describe('entering the world', () => {
  test('play goes to the channel picker; the pick starts the game and sends the town with every key', async () => {
    const player = await Player.join();
    await player.until('input_request');
    await player.post('play:0');
    assert.deepEqual(names(await player.until('input_request')), ['channel_select', 'input_request']);
    await player.post('auto');
    const events = await player.until('world_enter');
    assert.deepEqual(names(events), ['game_started', 'input_request', 'world_enter']);
    assert.deepEqual(events[0][1], { slot: 0, name: 'Aria', channel: 2 });
    const d = events[2][1];
    for (const [key, type] of Object.entries(ENTRY_KEYS)) assert.equal(type_of(d[key]), type, key);
    assert.equal('plot' in d, false, 'the town is no homestead');
    assert.deepEqual([d.map, d.area, d.title], ['brightwater', 'brightwater', 'Brightwater']);
    assert.deepEqual(Object.keys(d.me).sort(), ['f', 'id', 'look', 'x', 'y']);
    assert.equal(d.me.id, 'p_tester_0');
    assert.equal(d.me.look.hair, 'braid_brown');
    assert.equal(d.self.party[0].n, 'Aria');
    assert.equal(d.self.party[0].lv, 12);
    assert.deepEqual(d.channel, { ch: 2, n: 3 });
    assert.deepEqual([d.tiles_margin, d.tiles_spacing], [1, 2]);
    assert.equal(d.meta.interior, false);
    // x, y and a radius; then a colour and a kind, which one of the town's lights leaves out.
    assert.ok(d.meta.lights.every((l) => l.length >= 3 && l.slice(0, 3).every(Number.isFinite)));
    assert.ok(d.meta.lights.some((l) => l.length === 3));
    for (const npc of d.npcs) {
      for (const key of ['id', 'x', 'y', 'f', 'look', 'n', 'k']) assert.ok(key in npc, `${npc.id}.${key}`);
      assert.match(npc.id, /^npc\d+$/);
    }
    // Every asset the entry names is served, as PNG or JSON.
    const urls = [d.map_url, d.props_url, d.props_img, d.props_nimg, d.tiles_img, d.tiles_nimg, ...d.decals.map((x) => x.url)];
    for (const url of urls) {
      assert.match(url, /^\/static\/world\/.+\?v=[0-9a-f]{12}$/);
      const reply = await fetch(server.origin + url);
      assert.equal(reply.status, 200, url);
      assert.match(reply.headers.get('content-type'), url.includes('.json') ? /json/ : /image\/png/, url);
    }
    // The tile sheet also lives at the client's default address.
    const plain = await fetch(`${server.origin}/static/world/tiles/terrain-v7-extruded.png`);
    assert.equal(plain.status, 200);
    assert.ok(Buffer.from(await plain.arrayBuffer()).equals(Buffer.from(await (await fetch(server.origin + d.tiles_img)).arrayBuffer())));

    player.peer.emit('world_ready', { z: 0 });
    const ready = await wait_record(server.origin, 'kind=world&event=world_ready');
    assert.deepEqual([ready.username, ready.map, ready.data], ['tester', 'brightwater', { z: 0 }]);
    await wait_record(server.origin, 'kind=socket&event=world_ready');
    player.close();
  });

  test('a rejoin sends the map again, where the hero last stood; the test route moves the hero', async () => {
    const player = await Player.join();
    const town = await player.play();
    player.peer.emit('world_ready', { z: 0 });
    player.peer.emit('world_move', { x: town.me.x + 24, y: town.me.y - 8, f: 'east', m: 1, sp: 0 });
    await wait_record(server.origin, 'kind=world&event=move');
    await player.rejoin();
    let events = await player.until('world_enter');
    assert.deepEqual(names(events).slice(-3), ['game_started', 'input_request', 'world_enter']);
    let d = events[events.length - 1][1];
    assert.deepEqual([d.map, d.me.x, d.me.y, d.me.f], ['brightwater', town.me.x + 24, town.me.y - 8, 'east']);

    // Positions that are no numbers are ignored; a jump off the map is corrected and not kept.
    player.peer.emit('world_move', { x: 'far', y: 10 });
    player.peer.emit('world_move', { x: -50, y: 1e9, f: 'south' });
    const correct = (await player.until('world_correct')).pop()[1];
    assert.deepEqual(correct, { x: town.me.x + 24, y: town.me.y - 8 });
    await player.rejoin();
    events = await player.until('world_enter');
    d = events[events.length - 1][1];
    assert.deepEqual([d.me.x, d.me.y, d.me.f], [town.me.x + 24, town.me.y - 8, 'east']);

    const moved = await control(server.origin, 'world_enter', { to: 'tester', map: 'forest_edge' });
    assert.deepEqual(moved.json, { ok: true, sent: 1 });
    d = (await player.until('world_enter')).pop()[1];
    assert.equal(d.map, 'forest_edge');
    assert.equal(d.title, 'Forest Edge');
    await control(server.origin, 'world_enter', { to: 'p_tester', map: 'brightwater', x: 300, y: 400, f: 'north' });
    d = (await player.until('world_enter')).pop()[1];
    assert.deepEqual([d.map, d.me.x, d.me.y, d.me.f], ['brightwater', 300, 400, 'north']);
    // Nobody of that name: nothing sent.
    assert.equal((await control(server.origin, 'world_enter', { to: 'nobody', map: 'brightwater' })).json.sent, 0);
    player.close();

    // A hero chosen again at the title starts at the town's spawn point, on the same
    // session after switching character as on a fresh one.
    const back = await Player.join();
    await back.until('world_enter');
    await control(server.origin, 'world_enter', { to: 'tester', map: 'forest_edge' });
    await back.until('world_enter');
    const switched = await http(server.origin, '/api/session/switch-character', {
      method: 'POST', jar: back.jar, json: { session_id: back.session_id },
    });
    assert.equal(switched.status, 200);
    const replay = await back.play();
    assert.deepEqual([replay.map, replay.me.x, replay.me.y], ['brightwater', town.me.x, town.me.y]);
    back.close();
    await control(server.origin, 'world_enter', { to: 'tester', map: 'forest_edge' });
    const fresh = new GamePlayer(server.origin);
    fresh.jar = player.jar;
    await fresh.new_session({ resume: false });
    await fresh.connect();
    const again = await fresh.play();
    assert.deepEqual([again.map, again.me.x, again.me.y], ['brightwater', town.me.x, town.me.y]);
    fresh.close();
  });

  test('walking into an exit door, once the map is ready, takes the hero to the other map', async () => {
    const player = await Player.join();
    const town = await player.play();
    const exit = town.doors.find((door) => door.k === 'exit');
    // The test route puts the hero beside the door; one step takes it in.
    await control(server.origin, 'world_enter', { to: 'tester', map: 'brightwater', x: exit.x - 12, y: exit.y + exit.h / 2 });
    await player.until('world_enter');
    const inside = { x: exit.x + exit.w / 2, y: exit.y + exit.h / 2, f: 'east', m: 1, sp: 0 };
    // Not before "world_ready": the client is still building the map.
    player.peer.emit('world_move', inside);
    await wait_record(server.origin, 'kind=world&event=move');
    await sleep(50);
    assert.equal((await world_records('door')).length, 0);
    player.peer.emit('world_ready', { z: 0 });
    player.peer.emit('world_move', { ...inside, x: inside.x + 1 });
    const field = (await player.until('world_enter')).pop()[1];
    assert.equal(field.map, 'forest_edge');
    const back = field.doors.find((door) => door.k === 'exit');
    assert.equal(back.label, 'Brightwater');
    // The hero arrives beside the door, not in it (or it would bounce straight back).
    const hit = (p) => p.x >= back.x && p.x < back.x + back.w && p.y >= back.y && p.y < back.y + back.h;
    assert.equal(hit(field.me), false);
    assert.deepEqual([field.me.x, field.me.y], [3 * 32 + 16, 22 * 32]);
    player.peer.emit('world_ready', { z: 0 });
    // From the arrival point to the door in short steps, as a walker goes.
    for (const x of [100, 80, 60, 40, 24]) {
      player.peer.emit('world_move', { x, y: back.y + back.h / 2, f: 'west', m: 1, sp: 0 });
      await sleep(60);
    }
    const home = (await player.until('world_enter')).pop()[1];
    assert.equal(home.map, 'brightwater');
    const gate = home.doors.find((door) => door.k === 'exit');
    assert.equal(home.me.x >= gate.x && home.me.x < gate.x + gate.w && home.me.y >= gate.y && home.me.y < gate.y + gate.h, false);
    assert.deepEqual((await world_records('door')).map((r) => [r.map, r.to]),
      [['brightwater', 'forest_edge'], ['forest_edge', 'brightwater']]);
    player.close();
  });

  test('bad requests to the test route are refused', async () => {
    for (const [body, message] of [
      [{ map: 'moon' }, /map must be one of brightwater, forest_edge/],
      [{ map: 'brightwater', x: 10 }, /both x and y/],
      [{ map: 'brightwater', x: 'a', y: 1 }, /x must be a number/],
      [{ map: 'brightwater', f: 'up' }, /f must be/],
    ]) {
      const reply = await control(server.origin, 'world_enter', body);
      assert.equal(reply.status, 400);
      assert.match(reply.json.error, message);
    }
  });
});

describe('the menu on the way in', () => {
  const hero = { class: 'archer', name: 'Testhero', look: { body: 'female', head: 'female', eyes: 'blue', hair: 'bob' }, alloc: { str: 2, dex: 6, spi: 1 } };

  test('a new hero goes from the creator through the scroll into the world, on the channel the server picks', async () => {
    const player = await Player.join();
    await player.until('input_request');
    await player.post('new:2');
    const creator = (await player.until('input_request')).find(([name]) => name === 'char_create')[1];
    assert.ok(creator.looks.hair.includes('bob'));
    await player.post(JSON.stringify(hero));
    assert.deepEqual(names(await player.until('input_request')), ['char_create_done', 'scroll_display', 'input_request']);
    await player.post('ok');
    const events = await player.until('world_enter');
    assert.deepEqual(names(events), ['game_started', 'input_request', 'world_enter']);
    assert.deepEqual(events[0][1], { slot: 2, name: 'Testhero', channel: 2 });
    const d = events[2][1];
    assert.equal(d.me.look.hair, 'bob');
    assert.equal(d.me.id, 'p_tester_2');
    assert.equal(d.self.kind, 'ranged');
    const notes = (await control(server.origin, 'received?kind=menu')).json.records.map((r) => [r.screen, r.outcome, r.note]);
    assert.deepEqual(notes, [['title', 'accepted', ''], ['create', 'accepted', 'created Testhero'], ['scroll', 'accepted', 'channel 2']]);
    player.close();
  });

  test('scroll_on_play brings back the scroll after play and the channel picker after a new hero', async () => {
    await control(server.origin, 'config', { scroll_on_play: true });
    const player = await Player.join();
    await player.until('input_request');
    await player.post('play:1');
    assert.deepEqual(names(await player.until('input_request')), ['scroll_display', 'input_request']);
    await player.post('ok');
    assert.deepEqual(names(await player.until('input_request')), ['channel_select', 'input_request']);
    await player.post('1');
    assert.deepEqual(names(await player.until('world_enter')), ['game_started', 'input_request', 'world_enter']);
    player.close();
  });

  test('with the world switched off the game starts and stays quiet', async () => {
    await control(server.origin, 'config', { world: false });
    const player = await Player.join();
    await player.until('input_request');
    await player.post('play:0');
    await player.until('input_request');
    await player.post('2');
    assert.deepEqual(names(await player.until('input_request')), ['game_started', 'input_request']);
    await player.rejoin();
    await player.until('game_started');
    await player.until('input_request');
    await sleep(100);
    assert.equal(player.peer.frames.slice(player.cursor).filter(game_event).length, 0);
    assert.equal((await world_records('world_enter')).length, 0);
    // The test route still moves a player in the game.
    assert.equal((await control(server.origin, 'world_enter', { to: 'tester', map: 'forest_edge' })).json.sent, 1);
    assert.equal((await player.until('world_enter')).pop()[1].map, 'forest_edge');
    player.close();
  });

  test('the switches are config keys: read, set, checked and put back by a reset', async () => {
    let config = (await control(server.origin, 'config')).json;
    assert.deepEqual([config.world, config.scroll_on_play], [true, false]);
    assert.equal((await control(server.origin, 'config', { world: 'no' })).status, 400);
    await control(server.origin, 'config', { world: false, scroll_on_play: true });
    await control(server.origin, 'reset', {});
    config = (await control(server.origin, 'config')).json;
    assert.deepEqual([config.world, config.scroll_on_play], [true, false]);
  });
});

