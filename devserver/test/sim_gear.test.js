'use strict';
// What the simulated players wear: gear glow of every tier at the levels 7 to
// 10 over parts they wear, each of the six auras, all drawable from the
// served part images, and sent with every snapshot row.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');

const { DIRS, avatar_paths } = require('../lib/avatar_art');
const { AURAS, SIM_GEAR, TIERS } = require('../lib/sim_gear');
const { HUNTERS, TOWNSFOLK, WorldSim } = require('../lib/world_sim');

const GLOW_PARTS = { w: ['weapon', 'back'], a: ['torso'], h: ['hat'] };
const folk = [...TOWNSFOLK, ...HUNTERS];
// In a safe area the weapon is carried on the back.
const in_town = (look) => (look.weapon ? { ...look, back: look.weapon, weapon: undefined } : look);

describe('the simulated players\' gear', () => {
  test('every tier glows, levels 7 to 10 occur, each aura is worn once, and each glow lies on a worn part', () => {
    const accounts = new Set(folk.map((f) => f.u));
    const tiers = new Set();
    const levels = new Set();
    const auras = [];
    for (const [u, eq] of Object.entries(SIM_GEAR)) {
      assert.ok(accounts.has(u), `${u} is a simulated player`);
      const { look } = folk.find((f) => f.u === u);
      if (eq.aura) auras.push(eq.aura);
      for (const [slot, [level, tier]] of Object.entries(eq.gw || {})) {
        assert.ok(GLOW_PARTS[slot], `${u} slot ${slot}`);
        assert.ok(TIERS.includes(tier), `${u} tier ${tier}`);
        levels.add(level);
        if (level < 8) continue;
        // The slot's parts are worn in the town (weapon on the back) and in the field.
        for (const l of [look, in_town(look)]) assert.ok(GLOW_PARTS[slot].some((k) => l[k]), `${u} ${slot} glows on nothing`);
        if (!eq.aura) tiers.add(tier);
      }
    }
    assert.deepEqual([...tiers].sort(), [...TIERS].sort(), 'every tier shows as a halo somewhere');
    assert.deepEqual([...levels].sort((a, b) => a - b), [7, 8, 9, 10]);
    assert.deepEqual([...auras].sort(), [...AURAS].sort());
  });

  test('the players\' looks have all their walking and attack layers', () => {
    const paths = new Set(avatar_paths());
    const layers = { weapon: ['weapon', 'weaponbg'], back: ['back', 'backbg'], wings: ['wings', 'wingsbg'] };
    for (const { u, look } of folk) {
      for (const l of [look, in_town(look)]) {
        for (const [key, value] of Object.entries(l)) {
          if (!value) continue;
          for (const prefix of layers[key] || [key]) {
            for (const dir of DIRS) assert.ok(paths.has(`anim/${dir}/${prefix}_${value}.png`), `${u} ${dir} ${prefix}_${value}`);
          }
          if (!['weapon', 'back'].includes(key)) assert.ok(paths.has(`anim/attack/${key}_${value}.png`), `${u} attack ${key}`);
        }
      }
    }
  });

  test('the overlay goes out with every row, the look only when a player is first seen', () => {
    const sim = new WorldSim({ seed: 3, t0: 50 });
    const view = sim.new_view();
    const first = sim.snapshot('brightwater', 24 * 32, 18 * 32, view);
    assert.ok(first.p.length > 0);
    for (const row of first.p) {
      assert.ok(row.look, row.id);
      assert.deepEqual(row.eq, SIM_GEAR[row.u], row.id);
    }
    sim.advance(51);
    const next = sim.snapshot('brightwater', 24 * 32, 18 * 32, view);
    assert.ok(next.p.length > 0);
    for (const row of next.p) {
      assert.ok(!('look' in row), row.id);
      assert.deepEqual(row.eq, SIM_GEAR[row.u], row.id);
    }
  });
});
