'use strict';
// The crafting stations of the crafting window, on the per-account model of
// party.js: the forge (gear of every tier), alchemy (potions crafted in stacks)
// and the workshop (homestead goods, furniture with map `prop` pictures).
//
// "open_craft" {title, station, gold, bag, recipes, mats, matinfo}: pushed by
// POST /__test/emit {event: "open_craft"} without data (the forge), or by
// POST /__test/craft {station, to?} for any station. Each recipe carries what
// it needs for one craft (`mats`, `gold`) and `max`, how many the account's
// pouch and gold make now (0 when none). The pouch holds the account's
// materials; `matinfo` knows their tier, kind and where they are found (one
// material of a kind the client does not list).
//
// The socket event "craft_make" {station, id, qty} (acknowledged) spends the
// materials and the fee and puts the product into the bag (gear as a piece,
// potions into its stacks, homestead goods as items); the answer is {ok, msg,
// item, made} with the whole fresh payload, or {ok: false, error}. Recorded as
// "craft"; /__test/ack_fault bends it too.

const { HttpError, json } = require('./http');

const clone = (value) => JSON.parse(JSON.stringify(value));

const MATINFO = {
  'Iron Ore': { tier: 1, kind: 'ore', desc: 'Common ore.', src: 'Ore veins near Brightwater' },
  'Oak Log': { tier: 1, kind: 'wood', desc: 'Sturdy oak.', src: 'Marked trees in the wilds' },
  Silverleaf: { tier: 2, kind: 'herb', desc: 'A silvery healing herb.', src: 'Meadows' },
  'Wolf Pelt': { tier: 2, kind: 'hide', desc: 'Thick fur.', src: 'Wolves' },
  'Moon Crystal': { tier: 3, kind: 'crystal', desc: 'Glows at night.', src: 'Caves' },
  'Ember Essence': { tier: 4, kind: 'essence', desc: 'Still warm.', src: 'Bosses' },
  'Odd Pebble': { tier: 1, kind: 'curio', desc: 'Of no known use.', src: 'Anywhere' },
};

const RECIPES = {
  forge: [
    { id: 1, item: 'Iron Sword', item_type: 'weapon', tier: 'common', description: 'A plain blade.', mats: { 'Iron Ore': 3 }, gold: 50, stat: 10 },
    { id: 2, item: 'Oak Bow', item_type: 'weapon', tier: 'common', mats: { 'Oak Log': 4 }, gold: 40, stat: 9 },
    { id: 3, item: 'Amber Ring', item_type: 'ring', tier: 'uncommon', mats: { 'Iron Ore': 1, 'Moon Crystal': 1 }, gold: 200, stat: 3 },
    { id: 4, item: 'Wolfhide Cap', item_type: 'helm', tier: 'uncommon', mats: { 'Wolf Pelt': 2 }, gold: 150, stat: 4 },
    { id: 5, item: 'Dragon Helm', item_type: 'helm', tier: 'legendary', mats: { 'Moon Crystal': 2, 'Ember Essence': 1 }, gold: 2500, stat: 14 },
    { id: 6, item: 'Steel Plate', item_type: 'armor', tier: 'epic', description: 'Folded steel, riveted by hand.', mats: { 'Iron Ore': 4, 'Oak Log': 2 }, gold: 1200, stat: 20 },
  ],
  alchemy: [
    { id: 'hp', item: 'Health Potion', item_type: 'potion', tier: 'common', description: 'Restores 50 HP.', herb: 'Silverleaf', mats: { Silverleaf: 1 }, gold: 5, stack: true },
    { id: 'elixir', item: 'Elixir', item_type: 'potion', tier: 'uncommon', description: 'Restores 120 HP.', herb: 'Silverleaf', mats: { Silverleaf: 2, 'Moon Crystal': 1 }, gold: 40, stack: true },
  ],
  workshop: [
    { id: 'chair', item: 'Chair', item_type: 'furniture', tier: 'common', prop: 'chair', mats: { 'Oak Log': 2 }, gold: 10 },
    { id: 'lantern', item: 'Lantern', item_type: 'decor', tier: 'common', prop: 'lantern', mats: { 'Iron Ore': 1, 'Oak Log': 1 }, gold: 15 },
    { id: 'fence', item: 'Garden Fence', item_type: 'garden', tier: 'common', mats: { 'Oak Log': 1 }, gold: 2, stack: true },
    { id: 'seeds', item: 'Healroot Seeds', item_type: 'seeds', tier: 'common', herb: 'Silverleaf', mats: { Silverleaf: 1 }, gold: 3, stack: true },
    { id: 'can', item: 'Watering Can', item_type: 'tools', tier: 'uncommon', mats: { 'Iron Ore': 2 }, gold: 60 },
  ],
};
const TITLES = { forge: 'Forge', alchemy: 'Alchemy Bench', workshop: 'Workshop' };

const held = (model, name) => {
  const m = model.materials.find((x) => x.name === name);
  return m && Number.isInteger(m.quantity) ? m.quantity : 0;
};

function can_make(model, r) {
  let most = r.gold > 0 ? Math.floor(model.gold / r.gold) : 999;
  for (const [name, need] of Object.entries(r.mats)) most = Math.min(most, Math.floor(held(model, name) / need));
  return Math.max(0, most);
}

function payload(model, station = 'forge') {
  const kind = Object.prototype.hasOwnProperty.call(RECIPES, station) ? station : 'forge';
  const mats = {};
  for (const m of model.materials) if (m.quantity > 0) mats[m.name] = m.quantity;
  return {
    title: TITLES[kind],
    station: kind,
    gold: model.gold,
    bag: [model.bag.length + model.other.length, 50],
    recipes: RECIPES[kind].map(({ stat, ...r }) => ({ ...clone(r), max: can_make(model, r) })),
    mats,
    matinfo: clone(MATINFO),
  };
}

function make(model, d) {
  const kind = typeof d.station === 'string' ? d.station : '';
  const r = (RECIPES[kind] || []).find((x) => String(x.id) === String(d.id));
  if (!r) return { ok: false, error: 'No such recipe here.' };
  const qty = d.qty;
  if (!Number.isInteger(qty) || qty < 1 || qty > 20) return { ok: false, error: 'Choose how many to craft.' };
  if (can_make(model, r) < qty) return { ok: false, error: 'You lack the materials or the gold.' };
  const { add_stacks } = require('./stash');
  if (r.item_type === 'potion') {
    const err = add_stacks(model, { name: r.item, item_type: 'potion', tier: r.tier, description: r.description }, qty);
    if (err) return { ok: false, error: err };
  } else if (['weapon', 'armor', 'helm', 'ring', 'bracelet', 'amulet'].includes(r.item_type)) {
    if (model.bag.length + model.other.length + qty > 50) return { ok: false, error: 'Your bag is full.' };
    for (let i = 0; i < qty; i++) {
      model.bag.push({
        name: r.item, item_type: r.item_type, tier: r.tier, effect_value: r.stat, rolled_base_stat: r.stat, enhancement_level: 0, bonus_stats: [],
      });
    }
  } else {
    model.other.push({ name: r.item, item_type: r.item_type, tier: r.tier, quantity: qty });
  }
  for (const [name, need] of Object.entries(r.mats)) {
    const m = model.materials.find((x) => x.name === name);
    m.quantity -= need * qty;
  }
  model.materials = model.materials.filter((m) => m.quantity > 0);
  model.gold -= r.gold * qty;
  return {
    ...payload(model, kind), ok: true, msg: `Crafted ${r.item}${qty > 1 ? ` ×${qty}` : ''}.`, item: r.item, made: qty,
  };
}

// Every account starts with enough for a few crafts of each station.
function stock(model) {
  if (model.craft_stocked) return;
  model.craft_stocked = true;
  const add = (name, n) => {
    const m = model.materials.find((x) => x.name === name);
    if (m) m.quantity += n;
    else model.materials.push({ name, item_type: 'material', quantity: n });
  };
  add('Wolf Pelt', 3);
  add('Moon Crystal', 1);
  add('Odd Pebble', 2);
}

function open_for(model, station) {
  stock(model);
  return payload(model, station);
}

function install_control(router, ctx) {
  router.post('/__test/craft', (req) => {
    const body = req.fields();
    if (body.station !== undefined && typeof body.station !== 'string') throw new HttpError(400, 'station must be a text');
    const sockets = ctx.hub.targets(body.to);
    for (const socket of sockets) socket.emit('open_craft', open_for(ctx.party.model_of(socket.data.username), body.station || 'forge'));
    return json(200, { ok: true, sent: sockets.length });
  });
}

module.exports = { MATINFO, RECIPES, install_control, make, open_for, payload: (model) => open_for(model, 'forge') };
