'use strict';
// The blacksmith behind the enhancement window: "open_blacksmith" with gear at
// levels 0 to 10 and gems, enhancing by the rate table on a seeded source, the
// gem spent either way, refusals, and the same seed giving the same outcome.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { GamePlayer, control, start_app } = require('../test_support/helpers');
const { success_rate, step_of } = require('../lib/blacksmith');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

let ack_id = 900;
async function ask(p, name, data) {
  const id = ack_id++;
  p.peer.emit(name, data, String(id));
  const frame = await p.peer.next((f) => typeof f === 'string' && f.startsWith(`43${id}[`), { timeout_ms: 3000 });
  return JSON.parse(frame.slice(`43${id}`.length))[0];
}

test('the rate table and the step', () => {
  assert.equal(success_rate(4, 'common'), 100);
  assert.equal(success_rate(5, 'legendary'), 80);
  assert.equal(success_rate(7, 'epic'), 70);
  assert.equal(success_rate(9, 'common'), 25);
  assert.equal(success_rate(12, 'epic'), 45);
  assert.equal(step_of({ rolled_base_stat: 25 }), 3);
  assert.equal(step_of({ rolled_base_stat: 4 }), 1);
  assert.equal(step_of({ rolled_base_stat: 4, enh_step: 7 }), 7);
});

test('the smith: gear and gems, a guaranteed step, seeded rolls and refusals', async () => {
  const p = await GamePlayer.join(server.origin);
  await control(server.origin, 'emit', { event: 'open_blacksmith', to: 'tester' });
  const events = await p.until('open_blacksmith');
  const d = events[events.length - 1][1];
  const levels = d.equipment.map((e) => e.enhancement_level);
  assert.ok(levels.includes(0) && levels.includes(10));
  assert.ok(d.equipment.some((e) => e.tier === 'mythic') && d.equipment.some((e) => e.equipped_by));

  let ack = await ask(p, 'enhance_item', { gem_tier: 'common', item_index: 0 });
  assert.equal(ack.success, true, 'below +5 it always works');
  assert.equal(ack.new_level, 1);
  assert.equal(ack.data.gems.find((g) => g.tier === 'common').quantity, 5);
  assert.equal(ack.data.equipment[0].bonus_stats[0].value, 4);

  assert.match((await ask(p, 'enhance_item', { gem_tier: 'common', item_index: 4 })).error, /epic gem/);
  assert.match((await ask(p, 'enhance_item', { gem_tier: 'uncommon', item_index: 5 })).error, /maximum/);

  const outcomes = [];
  for (const seed of [7, 7]) {
    await control(server.origin, 'reset', {});
    const q = await GamePlayer.join(server.origin);
    await control(server.origin, 'blacksmith', { seed });
    ack = await ask(q, 'enhance_item', { gem_tier: 'epic', item_index: 1 });
    outcomes.push([ack.success, ack.new_level]);
  }
  assert.deepEqual(outcomes[0], outcomes[1], 'the same seed, the same outcome');
});
