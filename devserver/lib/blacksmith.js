'use strict';
// The blacksmith of the enhancement window, on the per-account model of
// party.js.
//
// "open_blacksmith" (pushed by POST /__test/emit {event: "open_blacksmith"}
// without data) carries {blacksmith_name, blacksmith_title, equipment, gems}:
// gear at levels 0 to 10 (a mythic piece, pieces worn by the party with
// `equipped_by`, a ring with an `enh_step`, bonus stats one of them at its
// limit) and gem stacks of the four tiers.
//
// The socket event "enhance_item" {gem_tier, item_index} (acknowledged) spends
// one gem of the tier the piece takes (epic for a mythic piece, else its own)
// and rolls against the rate table on the blacksmith's own random source: 100
// below +5, then a base by level (65, 55, 45, 35, 25, 20) plus a bonus by gem
// tier (uncommon 5, legendary 15, epic 25), at most 95. Success raises the level
// by one, the main stat by the piece's step and every bonus stat by the gem's
// power (1, 1, 2, 3); failure drops the level by 1 (at +5 and +6), 1 or 2 (+7)
// or 2 (+8 and above). The answer is {success, new_level, max_burst, data:
// {equipment, gems}} or {error}. POST /__test/blacksmith {seed} restarts the
// random source. Recorded as "blacksmith".

const { HttpError, json } = require('./http');

const TIER_BONUS = { common: 0, uncommon: 5, legendary: 15, epic: 25 };
const POWER = { common: 1, uncommon: 1, legendary: 2, epic: 3 };

const clone = (value) => JSON.parse(JSON.stringify(value));

function success_rate(level, tier) {
  if (level < 5) return 100;
  const base = { 5: 65, 6: 55, 7: 45, 8: 35, 9: 25 }[level] || 20;
  return Math.min(95, base + (TIER_BONUS[tier] || 0));
}

function step_of(piece) {
  if (piece.enh_step) return piece.enh_step;
  const base = piece.rolled_base_stat !== undefined ? piece.rolled_base_stat : piece.effect_value || 0;
  return Math.max(1, Math.round(base * 0.1));
}

// A small seeded generator (mulberry32): the same seed gives the same rolls.
function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const piece = (name, item_type, tier, level, base, extra = {}) => ({
  name, item_type, tier, enhancement_level: level, rolled_base_stat: base,
  effect_value: base + level * Math.max(1, Math.round(base * 0.1)), bonus_stats: [], ...extra,
});

function state_of(model) {
  if (!model.smith) {
    model.smith = {
      equipment: [
        piece('Iron Sword', 'weapon', 'common', 0, 10, { bonus_stats: [{ stat_name: 'ATK', value: 3 }] }),
        piece('Steel Longsword', 'weapon', 'epic', 5, 40, {
          enh_step: 4, equipped_by: 'Aria',
          bonus_stats: [{ stat_name: 'ATK', value: 5 }, { stat_name: 'CRIT', value: 3, is_max_roll: true }],
        }),
        piece('Plate Vest', 'armor', 'legendary', 3, 9, { equipped_by: 'Aria', bonus_stats: [{ stat_name: 'HP', value: 20 }] }),
        piece('Leather Cap', 'helm', 'common', 7, 2, { equipped_by: 'Brannoc' }),
        piece('Ashen Crown', 'helm', 'mythic', 9, 11, { bonus_stats: [{ stat_name: 'HP', value: 40 }], desc: 'Warm to the touch.' }),
        piece('Silver Ring', 'ring', 'uncommon', 10, 4, { enh_step: 1 }),
        piece('Gold Amulet', 'amulet', 'epic', 8, 5),
      ],
      gems: [
        { name: 'Common Gem', tier: 'common', quantity: 6 },
        { name: 'Uncommon Gem', tier: 'uncommon', quantity: 2 },
        { name: 'Epic Gem', tier: 'epic', quantity: 3 },
      ],
    };
  }
  return model.smith;
}

function payload(model) {
  const st = state_of(model);
  return {
    blacksmith_name: 'Hedda', blacksmith_title: 'Master Smith',
    equipment: clone(st.equipment), gems: clone(st.gems.filter((g) => g.quantity > 0)),
  };
}

class Forge {
  constructor() {
    this.reseed(1);
  }

  reseed(seed) {
    this.random = rng(seed);
  }

  enhance(model, d) {
    const st = state_of(model);
    const item = Number.isInteger(d.item_index) ? st.equipment[d.item_index] : undefined;
    if (!item) return { error: 'That item is no longer in your bag.' };
    if (item.enhancement_level >= 10) return { error: 'That piece is at its maximum.' };
    const want = item.tier === 'mythic' ? 'epic' : item.tier || 'common';
    if (d.gem_tier !== want) return { error: `This piece needs a ${want} gem.` };
    const gem = st.gems.find((g) => g.tier === want && g.quantity > 0);
    if (!gem) return { error: `You have no ${want} gems.` };
    gem.quantity -= 1;
    const level = item.enhancement_level;
    const roll = this.random() * 100;
    const success = roll < success_rate(level, want);
    const step = step_of(item);
    if (success) {
      item.enhancement_level = level + 1;
      item.effect_value += step;
      for (const b of item.bonus_stats || []) b.value += POWER[want] || 1;
    } else {
      const drop = level >= 8 ? 2 : level === 7 ? (this.random() < 0.5 ? 1 : 2) : 1;
      const to = Math.max(0, level - drop);
      item.effect_value -= step * (level - to);
      item.enhancement_level = to;
    }
    return {
      success, new_level: item.enhancement_level, max_burst: success && item.enhancement_level === 10,
      data: payload(model),
    };
  }
}

function install_control(router, ctx) {
  router.post('/__test/blacksmith', (req) => {
    const body = req.fields();
    if (!Number.isInteger(body.seed)) throw new HttpError(400, 'seed must be a whole number');
    ctx.forge.reseed(body.seed);
    return json(200, { ok: true });
  });
}

// The gem stacks of an account's model (gifts of gems go here).
const gem_stacks = (model) => state_of(model).gems;

module.exports = { Forge, gem_stacks, install_control, payload, success_rate, step_of };
