'use strict';
// The player's inventory (bag and materials pouch) and the account's shared
// stash as the stash window reads and changes them, on the same per-account
// model as the party (party.js).
//
// The bag holds the gear pieces (one slot each) and stacks of consumables (at
// most `max_stack` in one stack, `max_stacks_per_item` stacks of one name,
// `max_slots` slots in all); the pouch one entry per material (at most
// `mat_stack_cap`). The stash has four tabs, of which `unlocked_tabs` may be
// used, each of at most `tab_cap` entries; a consumable entry is a stack, a
// gear entry stands for `quantity` identical pieces.
//
// Routes (logged in): GET /api/inventory?session_id=, GET /api/stash, and the
// POSTs /api/stash/{deposit, withdraw, split, merge, delete, deposit-gold,
// withdraw-gold, check-pin, set-pin} and /api/inventory/{split, merge, delete}.
// A refusal is a record with `error` (status 200 for the rules of the game, 4xx
// for a missing session or a malformed body).
//
// The PIN: 4 to 12 characters, kept only as a salted hash. A right check unlocks
// the stash for the account's current game session; while a PIN is set, that
// session alone may withdraw items or gold, or destroy what the stash holds.
// Five wrong checks in a row block checks for `pin_block_ms`. Setting or
// removing the PIN needs an unlocked session when one is set, and locks every
// session. No PIN, in clear or hashed, ever goes into a record or a reply.

const crypto = require('node:crypto');

const { json } = require('./http');
const { account_of } = require('./site');

const CONSUMABLE = new Set(['potion', 'mp_potion', 'antidote', 'phoenix', 'elixir', 'gem', 'key', 'consumable', 'material', 'recipe']);
const LIMITS = Object.freeze({
  max_slots: 50, max_stack: 10, max_stacks_per_item: 5, tab_cap: 50, stack_cap: 10, mat_stack_cap: 999, tabs: 4,
});
const PIN_MIN = 4;
const PIN_MAX = 12;
const PIN_TRIES = 5;

const clone = (value) => JSON.parse(JSON.stringify(value));
const qty_of = (entry) => (Number.isInteger(entry.quantity) ? entry.quantity : 1);
const is_count = (n) => Number.isInteger(n) && n >= 1;
const code_points = (text) => [...text].length;
// Two gear pieces are alike when they differ in nothing but their count.
const same_piece = (a, b) => JSON.stringify({ ...a, quantity: 0 }) === JSON.stringify({ ...b, quantity: 0 });

function new_stash() {
  return {
    gold: 2500,
    unlocked_tabs: 2,
    tabs: [
      [
        { name: 'Health Potion', item_type: 'potion', tier: 'common', quantity: 8, description: 'Restores 50 HP.' },
        { name: 'Iron Sword', item_type: 'weapon', tier: 'common', effect_value: 10, stat: 'ATK', bonus_stats: [], quantity: 3 },
        { name: 'Iron Ore', item_type: 'material', tier: 'common', quantity: 40 },
        { name: 'Gold Amulet', item_type: 'amulet', tier: 'legendary', effect_value: 6, rolled_base_stat: 6, stat: 'ATK', quantity: 1 },
        { name: 'Elixir', item_type: 'elixir', tier: 'uncommon', quantity: 2, description: 'Restores 120 HP.' },
      ],
      [{ name: 'Copper Ore', item_type: 'material', tier: 'common', quantity: 25 }],
      [],
      [],
    ],
    pin: null,
    unlocked: new Set(),
    fails: 0,
    blocked_until: 0,
  };
}

function stash_of(model) {
  if (!model.stash) model.stash = new_stash();
  return model.stash;
}

// The bag as the inventory and shop replies list it: the gear first, then the
// stacks, each with its index in that list.
function bag_list(model) {
  const gear = model.bag.map((piece) => ({ ...clone(piece), quantity: 1 }));
  return [...gear, ...model.other.map(clone)].map((entry, inv_idx) => ({ ...entry, inv_idx }));
}

const held = (list, name) => list.filter((e) => e.name === name).reduce((sum, e) => sum + qty_of(e), 0);

// Puts `qty` of a consumable into the bag's stacks, fullest first; an error
// text when the bag has no room (nothing changes then).
function add_stacks(model, item, qty) {
  const stacks = model.other.filter((e) => e.name === item.name);
  let left = qty;
  const fill = stacks.map((e) => {
    const take = Math.min(left, Math.max(0, LIMITS.max_stack - qty_of(e)));
    left -= take;
    return take;
  });
  const fresh = Math.ceil(left / LIMITS.max_stack);
  if (stacks.length + fresh > LIMITS.max_stacks_per_item) return `You can carry at most ${LIMITS.max_stack * LIMITS.max_stacks_per_item} of that.`;
  if (model.bag.length + model.other.length + fresh > LIMITS.max_slots) return 'Your bag is full.';
  stacks.forEach((e, i) => { e.quantity = qty_of(e) + fill[i]; });
  for (let i = 0; i < fresh; i++) {
    const n = Math.min(LIMITS.max_stack, left);
    left -= n;
    const { inv_idx, index, value, ...rest } = item;
    model.other.push({ ...clone(rest), quantity: n });
  }
  return null;
}

// Takes `qty` of a name out of a list of stacks, the last stacks first.
function take_stacks(list, name, qty) {
  let left = qty;
  for (let i = list.length - 1; i >= 0 && left > 0; i--) {
    if (list[i].name !== name) continue;
    const n = Math.min(left, qty_of(list[i]));
    list[i].quantity = qty_of(list[i]) - n;
    left -= n;
    if (list[i].quantity <= 0) list.splice(i, 1);
  }
}

// Stacks of one name folded into as few full stacks (of `cap`) as they fill.
function fold_stacks(list, name, cap) {
  const first = list.findIndex((e) => e.name === name);
  if (first < 0) return false;
  const template = list[first];
  const total = held(list, name);
  const kept = list.filter((e) => e.name !== name);
  const stacks = [];
  for (let left = total; left > 0; left -= cap) stacks.push({ ...clone(template), quantity: Math.min(cap, left) });
  kept.splice(Math.min(first, kept.length), 0, ...stacks);
  list.splice(0, list.length, ...kept);
  return true;
}

// What the bag or pouch holds under a name: 'material', 'stack', 'gear' or null.
function kind_in_inventory(model, name) {
  if (model.materials.some((m) => m.name === name)) return 'material';
  if (model.other.some((o) => o.name === name)) return 'stack';
  if (model.bag.some((p) => p.name === name)) return 'gear';
  return null;
}

const entry_kind = (entry) => (entry.item_type === 'material' ? 'material' : CONSUMABLE.has(entry.item_type) ? 'stack' : 'gear');

// Adds pieces to a stash tab; an error text when it has no room.
function add_to_tab(tab, item, qty, kind) {
  if (kind === 'gear') {
    const piece = { ...clone(item), quantity: 1 };
    const alike = tab.find((e) => e.name === item.name && entry_kind(e) === 'gear' && same_piece(e, piece));
    if (alike) {
      alike.quantity = qty_of(alike) + qty;
      return null;
    }
    if (tab.length >= LIMITS.tab_cap) return 'That tab is full.';
    tab.push({ ...piece, quantity: qty });
    return null;
  }
  const cap = kind === 'material' ? LIMITS.mat_stack_cap : LIMITS.stack_cap;
  const stacks = tab.filter((e) => e.name === item.name);
  const room = stacks.reduce((sum, e) => sum + Math.max(0, cap - qty_of(e)), 0);
  const fresh = Math.ceil(Math.max(0, qty - room) / cap);
  if (tab.length + fresh > LIMITS.tab_cap) return 'That tab is full.';
  let left = qty;
  for (const e of stacks) {
    const n = Math.min(left, Math.max(0, cap - qty_of(e)));
    e.quantity = qty_of(e) + n;
    left -= n;
  }
  while (left > 0) {
    const n = Math.min(cap, left);
    const { inv_idx, index, value, ...rest } = item;
    tab.push({ ...clone(rest), item_type: kind === 'material' ? 'material' : item.item_type, quantity: n });
    left -= n;
  }
  return null;
}

class StashBook {
  constructor(ctx) {
    this._ctx = ctx;
  }

  inventory(model) {
    const items = bag_list(model);
    return {
      gold: model.gold,
      items,
      slots_used: model.bag.length + model.other.length,
      max_slots: LIMITS.max_slots,
      materials: clone(model.materials),
      max_stack: LIMITS.max_stack,
      max_stacks_per_item: LIMITS.max_stacks_per_item,
    };
  }

  stash(model) {
    const s = stash_of(model);
    return {
      pin_set: s.pin !== null,
      gold: s.gold,
      unlocked_tabs: s.unlocked_tabs,
      tabs: clone(s.tabs),
      tab_cap: LIMITS.tab_cap,
      stack_cap: LIMITS.stack_cap,
      mat_stack_cap: LIMITS.mat_stack_cap,
    };
  }

  // Whether the session may take from the stash now.
  open_for(model, session_id) {
    const s = stash_of(model);
    return s.pin === null || s.unlocked.has(session_id);
  }

  _tab(model, index) {
    const s = stash_of(model);
    if (!Number.isInteger(index) || index < 0 || index >= LIMITS.tabs) return { error: 'No such stash tab.' };
    if (index >= s.unlocked_tabs) return { error: 'That tab is locked.' };
    return { tab: s.tabs[index] };
  }

  deposit(model, f) {
    if (typeof f.item_name !== 'string' || !is_count(f.quantity)) return { error: 'Name an item and a quantity.' };
    const { tab, error } = this._tab(model, f.tab_index);
    if (error) return { error };
    const kind = kind_in_inventory(model, f.item_name);
    if (!kind) return { error: "You don't have that item." };
    if (kind === 'gear') {
      if (f.quantity !== 1) return { error: 'Gear moves one piece at a time.' };
      const at = model.bag.findIndex((p) => p.name === f.item_name);
      const refused = add_to_tab(tab, model.bag[at], 1, 'gear');
      if (refused) return { error: refused };
      model.bag.splice(at, 1);
      return { ok: true };
    }
    const pool = kind === 'material' ? model.materials : model.other;
    const cap = kind === 'material' ? LIMITS.mat_stack_cap : LIMITS.stack_cap;
    if (f.quantity > cap) return { error: `At most ${cap} at a time.` };
    if (held(pool, f.item_name) < f.quantity) return { error: "You don't have that many." };
    const refused = add_to_tab(tab, pool.find((e) => e.name === f.item_name), f.quantity, kind);
    if (refused) return { error: refused };
    take_stacks(pool, f.item_name, f.quantity);
    return { ok: true };
  }

  withdraw(model, f) {
    if (typeof f.item_name !== 'string' || !is_count(f.quantity)) return { error: 'Name an item and a quantity.' };
    if (!this.open_for(model, f.session_id)) return { error: 'The stash is locked. Enter your PIN first.' };
    const { tab, error } = this._tab(model, f.tab_index);
    if (error) return { error };
    const entry = tab.find((e) => e.name === f.item_name);
    if (!entry) return { error: "That isn't in this tab." };
    if (held(tab, f.item_name) < f.quantity) return { error: "The stash doesn't hold that many." };
    const kind = entry_kind(entry);
    if (kind === 'gear') {
      if (f.quantity !== 1) return { error: 'Gear moves one piece at a time.' };
      if (model.bag.length + model.other.length >= LIMITS.max_slots) return { error: 'Your bag is full.' };
      const { quantity, ...piece } = clone(entry);
      model.bag.push(piece);
    } else if (kind === 'material') {
      const pouch = model.materials.find((m) => m.name === f.item_name);
      if ((pouch ? qty_of(pouch) : 0) + f.quantity > LIMITS.mat_stack_cap) return { error: `Your pouch holds at most ${LIMITS.mat_stack_cap} of that.` };
      if (pouch) pouch.quantity = qty_of(pouch) + f.quantity;
      else model.materials.push({ ...clone(entry), quantity: f.quantity });
    } else {
      const refused = add_stacks(model, entry, f.quantity);
      if (refused) return { error: refused };
    }
    take_stacks(tab, f.item_name, f.quantity);
    return { ok: true };
  }

  split_stash(model, f) {
    if (typeof f.item_name !== 'string' || !is_count(f.qty)) return { error: 'Name an item and a quantity.' };
    const { tab, error } = this._tab(model, f.tab_index);
    if (error) return { error };
    return split_in(tab, f.item_name, f.qty, LIMITS.tab_cap, 'That tab is full.');
  }

  merge_stash(model, f) {
    if (typeof f.item_name !== 'string') return { error: 'Name an item.' };
    const { tab, error } = this._tab(model, f.tab_index);
    if (error) return { error };
    const entry = tab.find((e) => e.name === f.item_name);
    if (!entry) return { error: "That isn't in this tab." };
    const kind = entry_kind(entry);
    fold_stacks(tab, f.item_name, kind === 'gear' ? Infinity : kind === 'material' ? LIMITS.mat_stack_cap : LIMITS.stack_cap);
    return { ok: true };
  }

  delete_stash(model, f) {
    if (typeof f.item_name !== 'string' || !is_count(f.quantity)) return { error: 'Name an item and a quantity.' };
    if (!this.open_for(model, f.session_id)) return { error: 'The stash is locked. Enter your PIN first.' };
    const { tab, error } = this._tab(model, f.tab_index);
    if (error) return { error };
    if (held(tab, f.item_name) < f.quantity) return { error: "The stash doesn't hold that many." };
    take_stacks(tab, f.item_name, f.quantity);
    return { ok: true };
  }

  gold(model, f, deposit) {
    if (!is_count(f.amount)) return { error: 'Enter a whole amount of gold.' };
    const s = stash_of(model);
    if (deposit) {
      if (f.amount > model.gold) return { error: "You don't carry that much gold." };
      model.gold -= f.amount;
      s.gold += f.amount;
      return { ok: true };
    }
    if (!this.open_for(model, f.session_id)) return { error: 'The stash is locked. Enter your PIN first.' };
    if (f.amount > s.gold) return { error: "The stash doesn't hold that much gold." };
    s.gold -= f.amount;
    model.gold += f.amount;
    return { ok: true };
  }

  split_bag(model, f) {
    if (typeof f.item_name !== 'string' || !is_count(f.qty)) return { error: 'Name an item and a quantity.' };
    if (!model.other.some((o) => o.name === f.item_name)) return { error: 'Only stacks in your bag can be split.' };
    if (model.other.filter((o) => o.name === f.item_name).length >= LIMITS.max_stacks_per_item) {
      return { error: `At most ${LIMITS.max_stacks_per_item} stacks of one item.` };
    }
    if (model.bag.length + model.other.length >= LIMITS.max_slots) return { error: 'Your bag is full.' };
    return split_in(model.other, f.item_name, f.qty, Infinity, 'Your bag is full.');
  }

  merge_bag(model, f) {
    if (typeof f.item_name !== 'string') return { error: 'Name an item.' };
    if (!fold_stacks(model.other, f.item_name, LIMITS.max_stack)) return { error: 'Only stacks in your bag can be merged.' };
    return { ok: true };
  }

  delete_bag(model, f) {
    if (typeof f.item_name !== 'string' || !is_count(f.quantity)) return { error: 'Name an item and a quantity.' };
    const kind = kind_in_inventory(model, f.item_name);
    if (!kind) return { error: "You don't have that item." };
    if (kind === 'gear') {
      if (model.bag.filter((p) => p.name === f.item_name).length < f.quantity) return { error: "You don't have that many." };
      for (let left = f.quantity, i = model.bag.length - 1; i >= 0 && left > 0; i--) {
        if (model.bag[i].name === f.item_name) {
          model.bag.splice(i, 1);
          left -= 1;
        }
      }
      return { ok: true };
    }
    const pool = kind === 'material' ? model.materials : model.other;
    if (held(pool, f.item_name) < f.quantity) return { error: "You don't have that many." };
    take_stacks(pool, f.item_name, f.quantity);
    return { ok: true };
  }

  // PIN checks: `valid`, or an `error` while checks are blocked.
  check_pin(model, pin, session_id) {
    const s = stash_of(model);
    const now = Date.now();
    if (s.blocked_until > now) return { status: 429, body: { error: 'Too many wrong PINs. Try again in a minute.' } };
    if (s.pin === null) return { status: 200, body: { valid: true } };
    const right = typeof pin === 'string' && pin_matches(s.pin, pin);
    if (right) {
      s.fails = 0;
      if (session_id) s.unlocked.add(session_id);
      return { status: 200, body: { valid: true } };
    }
    s.fails += 1;
    if (s.fails >= PIN_TRIES) {
      s.fails = 0;
      s.blocked_until = now + this._ctx.config.get('pin_block_ms');
    }
    return { status: 200, body: { valid: false } };
  }

  set_pin(model, pin, session_id) {
    const s = stash_of(model);
    if (typeof pin !== 'string') return { error: 'Send the PIN as a text.' };
    if (s.pin !== null && !s.unlocked.has(session_id)) return { error: 'Unlock the stash first.' };
    const text = pin.trim();
    if (text === '') {
      if (s.pin === null) return { error: 'No PIN is set.' };
      s.pin = null;
    } else {
      const n = code_points(text);
      if (n < PIN_MIN || n > PIN_MAX) return { error: `A PIN has ${PIN_MIN} to ${PIN_MAX} characters.` };
      s.pin = pin_hash(text);
    }
    s.unlocked.clear();
    s.fails = 0;
    return { ok: true };
  }
}

function split_in(list, name, qty, cap, full_text) {
  const stacks = list.filter((e) => e.name === name);
  if (stacks.length === 0) return { error: "That isn't there." };
  const biggest = stacks.reduce((a, b) => (qty_of(b) > qty_of(a) ? b : a));
  if (qty >= qty_of(biggest)) return { error: 'Split off fewer than the stack holds.' };
  if (list.length >= cap) return { error: full_text };
  biggest.quantity = qty_of(biggest) - qty;
  list.splice(list.indexOf(biggest) + 1, 0, { ...clone(biggest), quantity: qty });
  return { ok: true };
}

function pin_hash(pin) {
  const salt = crypto.randomBytes(16);
  return { salt, digest: crypto.scryptSync(pin, salt, 32, { N: 1024 }) };
}

function pin_matches(stored, pin) {
  const digest = crypto.scryptSync(pin.trim(), stored.salt, 32, { N: 1024 });
  return crypto.timingSafeEqual(digest, stored.digest);
}

function install(router, ctx) {
  const { session_of } = require('./party');
  const book = ctx.stash;

  const logged_in = (handler) => (req) => {
    const account = account_of(ctx, req.cookies);
    if (!account) return json(401, { error: 'not logged in' });
    return handler(req, account);
  };
  const model_of = (account) => ctx.party.model_of(account.username);
  const current_session = (account) => {
    const s = ctx.sessions.of_user(account.username);
    return s ? s.session_id : null;
  };

  router.get('/api/inventory', logged_in((req, account) => {
    const { error } = session_of(ctx, account, req.query.session_id);
    if (error) return error;
    return json(200, book.inventory(model_of(account)));
  }));

  router.get('/api/stash', logged_in((req, account) => json(200, book.stash(model_of(account)))));

  // The item and gold requests: each needs the game session and answers a
  // refusal with `error` at status 200.
  const changes = {
    '/api/stash/deposit': (m, f) => book.deposit(m, f),
    '/api/stash/withdraw': (m, f) => book.withdraw(m, f),
    '/api/stash/split': (m, f) => book.split_stash(m, f),
    '/api/stash/merge': (m, f) => book.merge_stash(m, f),
    '/api/stash/delete': (m, f) => book.delete_stash(m, f),
    '/api/stash/deposit-gold': (m, f) => book.gold(m, f, true),
    '/api/stash/withdraw-gold': (m, f) => book.gold(m, f, false),
    '/api/inventory/split': (m, f) => book.split_bag(m, f),
    '/api/inventory/merge': (m, f) => book.merge_bag(m, f),
    '/api/inventory/delete': (m, f) => book.delete_bag(m, f),
  };
  for (const [path, change] of Object.entries(changes)) {
    router.post(path, logged_in((req, account) => {
      const fields = req.fields();
      const { error } = session_of(ctx, account, fields.session_id);
      if (error) return error;
      const reply = change(model_of(account), fields);
      ctx.records.add('stash', { event: path.slice('/api/'.length), username: account.username, data: fields, reply });
      return json(200, reply);
    }));
  }

  router.post('/api/stash/check-pin', logged_in((req, account) => {
    const { pin } = req.fields();
    const { status, body } = book.check_pin(model_of(account), pin, current_session(account));
    ctx.records.add('stash', { event: 'stash/check-pin', username: account.username, reply: body });
    return json(status, body);
  }));

  router.post('/api/stash/set-pin', logged_in((req, account) => {
    const { pin } = req.fields();
    const reply = book.set_pin(model_of(account), pin, current_session(account));
    ctx.records.add('stash', {
      event: 'stash/set-pin', username: account.username, removing: typeof pin === 'string' && pin.trim() === '', reply,
    });
    return json(200, reply);
  }));
}

module.exports = { CONSUMABLE, LIMITS, StashBook, add_stacks, add_to_tab, bag_list, install, stash_of };
