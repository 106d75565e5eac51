'use strict';
// The homestead peddler of the peddler window, on the per-account model of party.js.
//
// "open_peddler" (pushed by POST /__test/emit {event: "open_peddler"} without
// data) carries the peddler's payload for the player's account: `name`,
// `gold`, `items` (wares in every category: seeds and saplings sold by the
// stack with `herb` or `log` icons, tools one owned and one locked, stations
// and furniture with `prop` pictures, a ware of a category the client does not
// list, and a piece of land) and `sell` (the player's stored homestead goods
// that the peddler buys, each `id`, `name`, `prop`, `have`, `value`).
//
// Socket events with acknowledgements: "plot_buy" {id, qty} and "plot_sell"
// {k, qty}. Every answer carries the whole new payload, `ok` and `msg` on
// success, `error` on refusal. Each is recorded as "peddler".

const NAME = 'Rur the Peddler';
const WARES = Object.freeze([
  { id: 'seed_healroot', name: 'Healroot Seeds', desc: 'Sprouts in two days. Heals when brewed.', price: 12, cat: 'Seeds', herb: 'Healroot', stack: true },
  { id: 'seed_moonpetal', name: 'Moonpetal Seeds', desc: 'Blooms only under the moon.', price: 30, cat: 'Seeds', herb: 'Moonpetal', stack: true },
  { id: 'sap_pine', name: 'Pine Sapling', desc: 'Grows into a tree you can chop.', price: 45, cat: 'Saplings', log: 'Pine Log', stack: true },
  { id: 'tool_can', name: 'Watering Can', desc: 'Waters one tile.', price: 60, cat: 'Tools', owned: true },
  { id: 'tool_sickle', name: 'Golden Sickle', desc: 'Harvests a whole row.', price: 2400, cat: 'Tools', locked: 'Reach level 20' },
  { id: 7, name: 'Forge', desc: 'Smelt ore and shape gear.', price: 1800, cat: 'Stations', prop: 'forge' },
  { id: 'alchemy', name: 'Alchemy Bench', desc: 'Brew potions from herbs.', price: 1500, cat: 'Stations', prop: 'alchemy' },
  { id: 'chair', name: 'Chair', desc: 'A plain oak chair.', price: 80, cat: 'Furniture', prop: 'chair' },
  { id: 'bed', name: 'Bed', desc: 'Rest well at home.', price: 350, cat: 'Furniture', prop: 'bed' },
  { id: 'lantern', name: 'Lantern', desc: 'A warm light for the path.', price: 120, cat: 'Decor', prop: 'lantern' },
  { id: 'well', name: 'Well', desc: 'Fills the watering can.', price: 900, cat: 'Garden', prop: 'well' },
  { id: 'mystery', name: 'Sealed Crate', desc: 'Not for sale yet.', price: 10, cat: 'Curios' },
  { id: 'land_east', name: 'East Field', desc: 'Eight more rows of land.', price: 5000, cat: 'Land' },
].map(Object.freeze));
const BUY_MAX = 99;

// What the player's homestead store holds, kept on the party model.
function state_of(model) {
  if (!model.peddler) {
    model.peddler = {
      have: {},
      owned: new Set(['tool_can']),
      store: [
        { id: 'chair', name: 'Chair', prop: 'chair', have: 2, value: 40 },
        { id: 'candle', name: 'Candle', prop: 'candle', have: 1, value: 15 },
      ],
    };
  }
  return model.peddler;
}

function payload(model) {
  const st = state_of(model);
  const items = WARES.map((w) => {
    const out = { ...w };
    if (st.have[String(w.id)]) out.have = st.have[String(w.id)];
    if (st.owned.has(String(w.id))) out.owned = true;
    return out;
  });
  const sell = st.store.filter((e) => e.have > 0).map((e) => ({ ...e }));
  return { name: NAME, gold: model.gold, items, sell };
}

const answer = (model, extra) => ({ ...payload(model), ...extra });

function buy(model, d) {
  const st = state_of(model);
  const ware = WARES.find((w) => String(w.id) === d.id);
  if (!ware) return answer(model, { ok: false, error: 'The peddler has no such ware.' });
  if (!Number.isInteger(d.qty) || d.qty < 1) return answer(model, { ok: false, error: 'Buy at least one.' });
  if (!ware.stack && d.qty !== 1) return answer(model, { ok: false, error: 'That is sold one at a time.' });
  if (d.qty > BUY_MAX) return answer(model, { ok: false, error: `At most ${BUY_MAX} at a time.` });
  if (ware.locked) return answer(model, { ok: false, error: ware.locked });
  if (st.owned.has(String(ware.id))) return answer(model, { ok: false, error: 'You own that already.' });
  const cost = ware.price * d.qty;
  if (cost > model.gold) return answer(model, { ok: false, error: 'Not enough gold.' });
  model.gold -= cost;
  if (ware.cat === 'Tools' || ware.cat === 'Land') st.owned.add(String(ware.id));
  else st.have[String(ware.id)] = (st.have[String(ware.id)] || 0) + d.qty;
  return answer(model, { ok: true, msg: d.qty > 1 ? `Bought ${d.qty}\u00d7 ${ware.name}.` : `Bought ${ware.name}.` });
}

function sell(model, d) {
  const st = state_of(model);
  const entry = st.store.find((e) => e.id === d.k && e.have > 0);
  if (!entry) return answer(model, { ok: false, error: 'That is no longer in your store.' });
  if (!Number.isInteger(d.qty) || d.qty < 1 || d.qty > entry.have) return answer(model, { ok: false, error: "You don't have that many." });
  entry.have -= d.qty;
  model.gold += entry.value * d.qty;
  return answer(model, { ok: true, msg: `Sold ${d.qty}\u00d7 ${entry.name} for ${entry.value * d.qty} gold.` });
}

module.exports = { BUY_MAX, NAME, WARES, buy, payload, sell };
