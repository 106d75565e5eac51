'use strict';
// The town merchant of the shop window, on the per-account model of party.js.
//
// "open_shop" (pushed by POST /__test/emit {event: "open_shop"} without data)
// carries the merchant's payload for the player's account: `town_name`, `gold`,
// `shop_items` (potions and other stackable goods, gear of every tier, each with
// `buy_price` and `affordable`) and `my_items` (what the player may sell: the
// bag with each entry's `index` in it and `value`, the gold paid for one).
//
// Socket events with acknowledgements: "shop_buy" {item_index, item_name, price,
// qty}, "shop_sell" {item_index, item_name, qty} and "shop_sell_many" {items:
// [{item_index, item_name, qty}]}. The server sets every price: a purchase
// costs the stock's own `buy_price` whatever `price` the client sends. Success
// answers the new `gold`, `shop_items` and `my_items` (a purchase also
// `bought_label`, a sale of several `sold` and `sold_gold`); a refusal is
// {error}. Each is recorded as "shop".

const { bag_list, add_stacks, CONSUMABLE } = require('./stash');

const TOWN = 'Ashkar Market';
const BUY_MAX = 50;
const STOCK = Object.freeze([
  { name: 'Health Potion', item_type: 'potion', tier: 'common', buy_price: 25, description: 'Restores 50 HP.' },
  { name: 'Mana Potion', item_type: 'mp_potion', tier: 'common', buy_price: 30, description: 'Restores 30 MP.' },
  { name: 'Antidote', item_type: 'antidote', tier: 'common', buy_price: 15, description: 'Cures poison.' },
  { name: 'Elixir', item_type: 'elixir', tier: 'uncommon', buy_price: 120, description: 'Restores 120 HP.' },
  { name: 'Iron Sword', item_type: 'weapon', tier: 'common', buy_price: 80, effect_value: 10, stat: 'ATK', bonus_stats: [] },
  { name: 'Silver Ring', item_type: 'ring', tier: 'uncommon', buy_price: 240, effect_value: 4, rolled_base_stat: 4, stat: 'SPD' },
  { name: 'Hunting Bow', item_type: 'weapon', tier: 'legendary', buy_price: 900, effect_value: 14, stat: 'ATK', bonus_stats: [] },
  { name: 'Steel Longsword', item_type: 'weapon', tier: 'epic', buy_price: 1500, effect_value: 12, stat: 'ATK', bonus_stats: [] },
  { name: 'Ashen Blade', item_type: 'weapon', tier: 'mythic', buy_price: 25000, effect_value: 22, stat: 'ATK', bonus_stats: [] },
].map(Object.freeze));
// What the merchant pays for one, by tier, for gear (plus 15 per enhancement level).
const GEAR_VALUE = { common: 8, uncommon: 20, legendary: 150, epic: 260, mythic: 600 };
const STACK_VALUE = { potion: 8, mp_potion: 10, antidote: 6, elixir: 40, key: 5 };
const STACKABLE = new Set(['potion', 'mp_potion', 'antidote', 'phoenix', 'elixir', 'gem', 'key', 'consumable']);

const clone = (value) => JSON.parse(JSON.stringify(value));

function value_of(entry) {
  if (CONSUMABLE.has(entry.item_type)) return STACK_VALUE[entry.item_type] || 3;
  return (GEAR_VALUE[entry.tier] || 8) + 15 * (entry.enhancement_level || 0);
}

// The bag as the merchant sees it: cosmetics are not for sale.
function sellable(model) {
  return bag_list(model)
    .filter((e) => e.item_type !== 'cosmetic')
    .map(({ inv_idx, ...e }) => ({ ...e, index: inv_idx, value: value_of(e) }));
}

function stock(model) {
  return STOCK.map((s) => ({ ...clone(s), affordable: model.gold >= s.buy_price }));
}

function payload(model) {
  return { town_name: TOWN, gold: model.gold, shop_items: stock(model), my_items: sellable(model) };
}

function changed(model, extra = {}) {
  return { ok: true, gold: model.gold, shop_items: stock(model), my_items: sellable(model), ...extra };
}

// Takes the entry at `index` of the bag list out of the model (gear, or `qty` of a stack).
function remove_at(model, index, qty) {
  if (index < model.bag.length) {
    model.bag.splice(index, 1);
    return;
  }
  const stack = model.other[index - model.bag.length];
  stack.quantity -= qty;
  if (stack.quantity <= 0) model.other.splice(index - model.bag.length, 1);
}

function buy(model, d) {
  const item = Number.isInteger(d.item_index) ? STOCK[d.item_index] : undefined;
  if (!item || item.name !== d.item_name) return { error: 'The merchant has no such item.' };
  if (!Number.isInteger(d.qty) || d.qty < 1) return { error: 'Buy at least one.' };
  const stackable = STACKABLE.has(item.item_type);
  if (!stackable && d.qty !== 1) return { error: 'Gear is sold one piece at a time.' };
  if (d.qty > BUY_MAX) return { error: `At most ${BUY_MAX} at a time.` };
  const cost = item.buy_price * d.qty;
  if (cost > model.gold) return { error: 'Not enough gold.' };
  const { buy_price, ...goods } = clone(item);
  if (stackable) {
    const refused = add_stacks(model, goods, d.qty);
    if (refused) return { error: refused };
  } else {
    if (model.bag.length + model.other.length >= 50) return { error: 'Your bag is full.' };
    model.bag.push({ ...goods, enhancement_level: 0 });
  }
  model.gold -= cost;
  return changed(model, { bought_label: d.qty > 1 ? `${d.qty}\u00d7 ${item.name}` : item.name });
}

// The bag entry a sale names, checked; an error text when it does not match.
function sale_entry(list, index, name, qty) {
  const entry = Number.isInteger(index) ? list.find((e) => e.index === index) : undefined;
  if (!entry || entry.name !== name) return { error: 'That item is no longer in your bag.' };
  if (!Number.isInteger(qty) || qty < 1 || qty > (entry.quantity || 1)) return { error: "You don't have that many." };
  return { entry };
}

function sell(model, d) {
  const { entry, error } = sale_entry(sellable(model), d.item_index, d.item_name, d.qty);
  if (error) return { error };
  remove_at(model, entry.index, d.qty);
  model.gold += entry.value * d.qty;
  return changed(model);
}

function sell_many(model, d) {
  if (!Array.isArray(d.items) || d.items.length === 0) return { error: 'Pick something to sell.' };
  const list = sellable(model);
  const picked = [];
  for (const it of d.items) {
    if (!it || typeof it !== 'object') return { error: 'That item is no longer in your bag.' };
    const { entry, error } = sale_entry(list, it.item_index, it.item_name, it.qty);
    if (error) return { error };
    if (picked.some((p) => p.entry.index === entry.index)) return { error: 'An item is listed twice.' };
    picked.push({ entry, qty: it.qty });
  }
  let count = 0;
  let gold = 0;
  for (const { entry, qty } of [...picked].sort((a, b) => b.entry.index - a.entry.index)) {
    remove_at(model, entry.index, qty);
    count += qty;
    gold += entry.value * qty;
  }
  model.gold += gold;
  return changed(model, { sold: count, sold_gold: gold });
}

module.exports = { BUY_MAX, STOCK, TOWN, buy, payload, sell, sell_many, sellable, value_of };
