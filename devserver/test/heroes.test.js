'use strict';
// The heroes' state the HUD shows: "world_self" at entry and after every change,
// the bindings, potions and their cool-downs, and the staged rewards, gathering,
// death and respawn, talk, the ferryman's question and waystone teleports.

const assert = require('node:assert/strict');
const { after, before, beforeEach, describe, test } = require('node:test');

const { SCENE_PROMPT } = require('../lib/heroes');

const { GamePlayer, control, start_app, wait_record } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const Player = { join: (user) => GamePlayer.join(server.origin, user) };

const hud = (body) => control(server.origin, 'hud', body);
const last = (events, name) => events.filter(([n]) => n === name).pop()[1];

describe('heroes', () => {
  test('the self state comes with the entry and after bindings and a potion', async () => {
    const p = await Player.join();
    const enter = await p.play();
    const first = last(await p.until('world_self'), 'world_self');
    assert.deepEqual(first.binds, enter.self.binds);
    assert.equal(first.skills.length, 5);
    for (const s of first.skills) assert.ok(typeof s.n === 'string' && s.mp >= 0 && s.cd > 0);
    assert.deepEqual(first.bag.length, 2);
    p.peer.emit('world_bind', { btn: 'rmb', name: first.skills[1].n });
    let self = last(await p.until('world_self'), 'world_self');
    assert.equal(self.binds.rmb, first.skills[1].n);
    p.peer.emit('world_bind', { btn: 'rmb', name: 'No Such Skill' });
    self = last(await p.until('world_self'), 'world_self');
    assert.equal(self.binds.rmb, first.skills[1].n, 'an unknown skill binds nothing');
    p.peer.emit('world_bind_swap', {});
    self = last(await p.until('world_self'), 'world_self');
    assert.deepEqual(self.binds, { lmb: first.skills[1].n, rmb: 'attack' });
    await hud({ what: 'hit', a: 50 });
    self = last(await p.until('world_self'), 'world_self');
    const hurt = self.party[0].hp;
    p.peer.emit('world_item', { name: 'Health Potion', tid: '' });
    self = last(await p.until('world_self'), 'world_self');
    assert.ok(self.party[0].hp > hurt);
    assert.equal(self.items['Health Potion'], 3);
    assert.ok(self.item_rem_hp > 5 && self.item_rem_hp <= 6);
    p.peer.emit('world_item', { name: 'Health Potion', tid: '' });
    self = last(await p.until('world_self'), 'world_self');
    assert.equal(self.items['Health Potion'], 3, 'cooling down: nothing drunk');
    p.close();
  });

  test('party, reward, gathering, talk and death are staged by test control', async () => {
    const p = await Player.join();
    await p.play();
    await p.until('world_self');
    await hud({ what: 'party', n: 4, down: 2 });
    let self = last(await p.until('world_self'), 'world_self');
    assert.equal(self.party.length, 4);
    assert.equal(self.party[2].d, 1);
    await hud({ what: 'reward', reward: { enemy: 'Wolf', champion: 'Vile', shared: true, lvl: [{ n: 'Ada', lv: 4 }] } });
    const reward = last(await p.until('world_reward'), 'world_reward');
    assert.equal(reward.champion, 'Vile');
    assert.equal(reward.shared, true);
    await hud({ what: 'gather', k: 'ore', d: 0.2 });
    const gathered = last(await p.until('world_gathered'), 'world_gathered');
    assert.equal(gathered.k, 'ore');
    assert.equal(gathered.mats[0].name, 'Iron Ore');
    await hud({ what: 'talk' });
    const talk = last(await p.until('world_dialog'), 'world_dialog');
    assert.ok(talk.vo && talk.text && talk.name);
    await hud({ what: 'hit', a: 100000 });
    const down = last(await p.until('world_down'), 'world_down');
    assert.equal(down.respawn_in, 5);
    const respawn = last(await p.until('world_respawn', 7000), 'world_respawn');
    assert.ok(respawn.gold_lost >= 0 && Number.isFinite(respawn.x));
    p.close();
  });

  test('the ferryman asks under a prompt and acts on y; a waystone on the same map only pauses and resumes', async () => {
    const p = await Player.join();
    await p.play();
    await hud({ what: 'ferry', dest: { map: 'brightwater', x: 400, y: 300 } });
    const asked = await p.until('world_confirm');
    assert.equal(last(asked, 'input_request').prompt, 'Cross the river? (y/n)');
    assert.match(last(asked, 'world_confirm').text, /\u001b\[33m/);
    await p.post('y');
    const trip = await p.until('world_resume');
    const names = trip.map(([n]) => n);
    assert.ok(names.includes('world_pause'));
    assert.ok(!names.includes('world_enter'), 'the same map: a pause and a resume only');
    const resume = last(trip, 'world_resume');
    assert.equal(resume.x, 400);
    await wait_record(server.origin, 'kind=world&event=answer', (r) => r.question === 'ferry' && r.choice === 'y');
    await hud({ what: 'waystone', map: 'forest_edge' });
    const away = (await p.until('world_resume')).map(([n]) => n);
    assert.deepEqual(away.filter((n) => ['world_pause', 'world_enter', 'world_resume'].includes(n)),
      ['world_pause', 'world_enter', 'world_resume']);
    const card = { kind: 'delve', floor: 2, floors: 3, name: 'Mole Warrens', boss: 'Mole Queen' };
    await hud({ what: 'waystone', map: 'town', dungeon: card });
    const down = await p.until('world_resume');
    assert.deepEqual(last(down, 'world_pause'), { fade: true, dungeon: card });
    p.close();
  });

  test('a story scene of each kind comes under its own prompt and its "ok" is recorded', async () => {
    const p = await Player.join();
    const enter = await p.play();
    for (const kind of ['smite', 'death', 'vanish']) {
      await hud({ what: 'scene', kind });
      const got = await p.until('zizizoz_scene');
      assert.equal(last(got, 'input_request').prompt, SCENE_PROMPT);
      const scene = last(got, 'zizizoz_scene');
      assert.equal(scene.kind, kind);
      assert.equal(scene.name, 'Zizizoz');
      assert.deepEqual(scene.hero, enter.me.look);
      assert.ok(scene.lines.some((l) => l.vo === 'z_arrive'));
      assert.equal('after' in scene, kind === 'smite', 'a caption only after a smite');
      await p.post('ok');
      const rec = await wait_record(server.origin, 'kind=world&event=answer', (r) => r.question === 'scene' && r.scene === kind);
      assert.equal(rec.choice, 'ok');
    }
    p.close();
  });
});
