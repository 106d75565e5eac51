'use strict';
// What the simulated players wear beyond their looks: the equipment overlay
// `eq` of their snapshot rows, by account id. `gw` is the gear-glow map (slot:
// [level, tier]; slot w the weapon and back item, a the torso, h the hat) and
// `aura` an aura name. Between them the town and the field show every tier,
// the levels 7 (no glow) to 10, and each of the six auras; an aura hides the
// gear glow but a glowing weapon still burns.

const TIERS = ['common', 'uncommon', 'legendary', 'epic', 'mythic'];
const AURAS = ['holy', 'inferno', 'frost', 'void', 'verdant', 'nadrel'];

const SIM_GEAR = {
  p_wren: { gw: { w: [8, 'uncommon'], a: [8, 'common'] } },
  p_odo: { gw: { w: [10, 'mythic'], a: [9, 'epic'] } },
  p_kestra: { aura: 'frost' },
  p_maelis: { gw: { a: [8, 'legendary'] }, aura: 'holy' },
  p_corwin: { gw: { w: [7, 'epic'], a: [9, 'legendary'] } },
  p_tamsin: { gw: { w: [9, 'legendary'] }, aura: 'nadrel' },
  p_barnaby: { aura: 'verdant' },
  p_sable: { gw: { w: [9, 'epic'] }, aura: 'inferno' },
  p_grist: { gw: { w: [10, 'legendary'], a: [8, 'uncommon'] }, aura: 'void' },
};

// The overlay of an account, or undefined when it wears nothing extra.
const gear_of = (u) => SIM_GEAR[u];

module.exports = { AURAS, SIM_GEAR, TIERS, gear_of };
