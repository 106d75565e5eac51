'use strict';
// The player's party and bag as the inventory window reads and changes them.
// One model per account, shared by every route and socket event: the hero (the
// chosen hero of the session: its name, level, class and look) and two
// companions, the second of them fallen; each member's gear (weapon, armor and
// helm as rolled pieces, an amulet, two rings, two bracelets, some enhanced);
// the bag's gear, its other items (potions, a cosmetic) and the crafting
// materials; the quick-potion choice, the worn cosmetics and the gold.
//
// Routes: GET /api/session/party and /api/session/equippable (both with
// ?session_id=, the second with &char_idx=), POST /api/session/cosmetic and
// /api/session/rename-char. Socket events with acknowledgements:
// "party_swap_gear", "party_unequip_gear", "set_quick_potion". A refusal is a
// record with `error`. Each change is recorded as "party".
//
// The test control POST /__test/ack_fault {event, mode, delay_ms?} makes the
// next acknowledgement of that event refuse ("refuse"), come late ("late",
// after delay_ms, 1500 by default), never come ("never") or be no record
// ("no_record"); it holds for one acknowledgement.
//
// The models live for the server's life and are cleared by /__test/reset.

const { HttpError, json } = require('./http');
const { account_of } = require('./site');

const NAME_MAX = 20;
const NAME_RE = /^[A-Za-z0-9 _'-]*$/;
const SLOT_TYPES = {
  helm: 'helm', weapon: 'weapon', armor: 'armor', amulet: 'amulet',
  ring0: 'ring', ring1: 'ring', bracelet0: 'bracelet', bracelet1: 'bracelet',
};
const ROLLED = new Set(['weapon', 'armor', 'helm']);
const ACK_MODES = new Set(['refuse', 'late', 'never', 'no_record']);
const COSMETIC_SLOTS = { wings: 'cosmetic_wings', aura: 'cosmetic_aura' };

const rolled = (name, item_type, tier, effect_value, bonus_stats = [], enhancement_level = 0) => ({
  name, item_type, tier, effect_value, bonus_stats, enhancement_level, stat: item_type === 'weapon' ? 'ATK' : 'DEF',
});
const accessory = (name, item_type, tier, bonus, stat, enhancement_level = 0) => ({
  name, item_type, tier, effect_value: bonus + enhancement_level, rolled_base_stat: bonus, enhancement_level, stat,
});

function new_member(name, cls, level, alive, stats, gear, extra = {}) {
  return { name, cls, level, alive, stats, gear, ...extra };
}

// A fresh model: what a new account carries.
function new_model() {
  return {
    gold: 12500,
    members: [
      new_member(null, null, null, true, { atk: 14, defense: 12, spd: 8, intel: 4 }, {
        weapon: rolled('Steel Longsword', 'weapon', 'epic', 12, [], 7),
        armor: rolled('Plate Vest', 'armor', 'legendary', 9, [{ stat_name: 'HP', value: 20 }], 3),
        helm: null,
        amulet: accessory('Gold Amulet', 'amulet', 'uncommon', 3, 'ATK'),
        ring0: accessory('Copper Ring', 'ring', 'common', 2, 'DEF'),
        ring1: null,
        bracelet0: null,
        bracelet1: null,
      }, { wings: 'Ember Wings', aura: null }),
      new_member('Brannoc', 'Warrior', 9, true, { atk: 11, defense: 10, spd: 7, intel: 3 }, {
        weapon: rolled('Battle Axe', 'weapon', 'uncommon', 9),
        armor: null, helm: rolled('Leather Cap', 'helm', 'common', 2), amulet: null,
        ring0: accessory('Silver Ring', 'ring', 'uncommon', 3, 'SPD'),
        ring1: accessory('Copper Ring', 'ring', 'common', 2, 'DEF', 1),
        bracelet0: accessory('Bone Bracelet', 'bracelet', 'common', 2, 'INT'), bracelet1: null,
      }),
      new_member('Ysolde', 'Healer', 8, false, { atk: 5, defense: 6, spd: 9, intel: 14 }, {
        weapon: rolled('Oak Staff', 'weapon', 'common', 5), armor: rolled('Apprentice Robe', 'armor', 'common', 3),
        helm: null, amulet: null, ring0: null, ring1: null, bracelet0: null, bracelet1: null,
      }),
    ],
    bag: [
      rolled('Iron Sword', 'weapon', 'common', 10, [{ stat_name: 'ATK', value: 3 }, { stat_name: 'SPD', value: 2 }]),
      rolled('Iron Helm', 'helm', 'uncommon', 4),
      rolled('Leather Armor', 'armor', 'common', 5),
      rolled('Hunting Bow', 'weapon', 'legendary', 14, [{ stat_name: 'CRIT', value: 4 }], 2),
      accessory('Silver Ring', 'ring', 'uncommon', 4, 'SPD'),
      accessory('Copper Ring', 'ring', 'common', 2, 'ATK'),
      accessory('Gold Amulet', 'amulet', 'epic', 5, 'SPD'),
      accessory('Bone Bracelet', 'bracelet', 'uncommon', 3, 'DEF'),
      rolled('Ashen Crown', 'helm', 'mythic', 11, [{ stat_name: 'HP', value: 40 }]),
    ],
    other: [
      { name: 'Health Potion', item_type: 'potion', tier: 'common', quantity: 10, description: 'Restores 50 HP.' },
      { name: 'Health Potion', item_type: 'potion', tier: 'common', quantity: 6, description: 'Restores 50 HP.' },
      { name: 'Mana Potion', item_type: 'mp_potion', tier: 'common', quantity: 3, description: 'Restores 30 MP.' },
      { name: 'Antidote', item_type: 'antidote', tier: 'common', quantity: 2, description: 'Cures poison.' },
      { name: 'Frost Aura', item_type: 'cosmetic', tier: 'epic', quantity: 1 },
      { name: 'Dungeon Key', item_type: 'key', quantity: 1 },
    ],
    materials: [
      { name: 'Iron Ore', item_type: 'material', quantity: 12 },
      { name: 'Oak Log', item_type: 'material', quantity: 7 },
      { name: 'Silverleaf', item_type: 'material', quantity: 3 },
    ],
    pick: { hp: null, mp: null },
  };
}

const clone = (value) => JSON.parse(JSON.stringify(value));
const gear_total = (piece) => (piece ? piece.effect_value + (ROLLED.has(piece.item_type)
  ? (piece.bonus_stats || []).reduce((sum, b) => sum + (b.value || 0), 0) : 0) : 0);

class PartyBook {
  constructor(ctx) {
    this._ctx = ctx;
    this.reset();
  }

  reset() {
    this._models = new Map();
    this._ack_faults = new Map();
  }

  model_of(username) {
    if (!this._models.has(username)) this._models.set(username, new_model());
    return this._models.get(username);
  }

  set_ack_fault(event, mode, delay_ms) {
    this._ack_faults.set(event, { mode, delay_ms });
  }

  take_ack_fault(event) {
    const fault = this._ack_faults.get(event);
    this._ack_faults.delete(event);
    return fault || null;
  }

  // The member records of the party reply.
  party_records(model, hero) {
    return model.members.map((m, i) => {
      const gear = m.gear;
      const out = {
        name: i === 0 ? (hero ? hero.name : 'Hero') : m.name,
        level: i === 0 ? (hero ? hero.level : 1) : m.level,
        class: i === 0 ? (hero ? hero.cls : 'Warrior') : m.cls,
        is_alive: m.alive,
        hp: m.alive ? 90 + 5 * i : 0, max_hp: 140 - 10 * i, mp: 20, max_mp: 40,
        exp: 320, exp_next: 1200,
        base: clone(m.stats),
        skills: [{ name: 'Cleave', mp: 6, desc: 'Strike every foe in front of you.' }],
        statuses: m.alive ? (i === 1 ? ['poisoned'] : []) : ['fallen'],
        rings: [null, null],
        bracelets: [null, null],
        amulet: null,
      };
      if (i === 0 && hero && hero.look) out.look = clone(hero.look);
      if (i > 0) out.look = { body: i === 1 ? 'male' : 'female', head: i === 1 ? 'male' : 'female', hair: i === 1 ? 'short_brown' : 'bun_blonde', torso: i === 1 ? 'plate_iron' : 'robe_white', legs: 'pants_brown', feet: 'boots_brown', weapon: i === 1 ? 'longsword' : 'wand' };
      const add = { atk: 0, defense: 0, spd: 0, intel: 0 };
      for (const key of ['weapon', 'armor', 'helm']) {
        const piece = gear[key];
        if (!piece) continue;
        out[`${key}_name`] = piece.name;
        out[`${key}_tier`] = piece.tier;
        out[`${key}_bonus`] = piece.effect_value;
        out[`${key}_bonus_stats`] = clone(piece.bonus_stats || []);
        out[`${key}_enhancement_level`] = piece.enhancement_level || 0;
        add[key === 'weapon' ? 'atk' : 'defense'] += gear_total(piece);
      }
      const acc = (piece) => (piece ? {
        name: piece.name, tier: piece.tier, bonus: piece.rolled_base_stat, total: piece.effect_value,
        enhancement_level: piece.enhancement_level || 0, stat: piece.stat,
      } : null);
      out.amulet = acc(gear.amulet);
      out.rings = [acc(gear.ring0), acc(gear.ring1)];
      out.bracelets = [acc(gear.bracelet0), acc(gear.bracelet1)];
      for (const key of ['amulet', 'ring0', 'ring1', 'bracelet0', 'bracelet1']) {
        const piece = gear[key];
        const stat = piece && { ATK: 'atk', DEF: 'defense', SPD: 'spd', INT: 'intel' }[piece.stat];
        if (stat) add[stat] += piece.effect_value;
      }
      for (const stat of Object.keys(add)) out[stat] = m.stats[stat] + add[stat];
      if (i === 0) {
        out.cosmetic_wings = m.wings || null;
        out.cosmetic_aura = m.aura || null;
      }
      return out;
    });
  }

  potions(model) {
    const count = (type) => {
      const by_name = new Map();
      for (const o of model.other.filter((e) => e.item_type === type)) by_name.set(o.name, (by_name.get(o.name) || 0) + o.quantity);
      return [...by_name].map(([name, n]) => ({ name, count: n }));
    };
    return { options: { hp: count('potion'), mp: count('mp_potion') }, pick: { ...model.pick } };
  }

  // Gear requests; each returns the acknowledgement.
  swap(model, data) {
    const member = model.members[data.char_idx];
    if (!Number.isInteger(data.char_idx) || !member) return { error: 'No such party member.' };
    if (!Object.prototype.hasOwnProperty.call(SLOT_TYPES, data.slot)) return { error: 'No such gear slot.' };
    if (!Number.isInteger(data.inv_idx) || !model.bag[data.inv_idx]) return { error: 'That item is no longer in your bag.' };
    const piece = model.bag[data.inv_idx];
    if (piece.item_type !== SLOT_TYPES[data.slot]) return { error: "That doesn't go in that slot." };
    if (!member.alive) return { error: `${member.name} has fallen and cannot change gear.` };
    model.bag.splice(data.inv_idx, 1);
    const old = member.gear[data.slot];
    member.gear[data.slot] = piece;
    if (old) model.bag.push(old);
    return { ok: true };
  }

  unequip(model, data) {
    const member = model.members[data.char_idx];
    if (!Number.isInteger(data.char_idx) || !member) return { error: 'No such party member.' };
    if (!Object.prototype.hasOwnProperty.call(SLOT_TYPES, data.slot)) return { error: 'No such gear slot.' };
    const old = member.gear[data.slot];
    if (!old) return { error: 'Nothing is worn there.' };
    member.gear[data.slot] = null;
    model.bag.push(old);
    return { ok: true };
  }

  quick_potion(model, data) {
    const slot = data && data.slot;
    if (slot !== 'hp' && slot !== 'mp') return { error: 'No such potion key.' };
    const name = data.name;
    if (name !== null && name !== undefined) {
      const type = slot === 'hp' ? 'potion' : 'mp_potion';
      if (typeof name !== 'string' || !model.other.some((o) => o.item_type === type && o.name === name)) {
        return { error: "You don't have that potion." };
      }
    }
    model.pick[slot] = typeof name === 'string' ? name : null;
    return { ok: true, pick: { ...model.pick } };
  }
}

// The session of a query or body for a logged-in player, or an error reply.
function session_of(ctx, account, session_id) {
  if (typeof session_id !== 'string' || !session_id) return { error: json(400, { error: 'session_id missing' }) };
  const found = ctx.sessions.lookup(session_id, account.username);
  if (found.status !== 'live') return { error: json(404, { error: 'That game session has ended.' }) };
  return { session: found.session };
}

function install(router, ctx) {
  const book = ctx.party;

  const logged_in = (handler) => (req) => {
    const account = account_of(ctx, req.cookies);
    if (!account) return json(401, { error: 'not logged in' });
    return handler(req, account);
  };

  router.get('/api/session/party', logged_in((req, account) => {
    const { session, error } = session_of(ctx, account, req.query.session_id);
    if (error) return error;
    const model = book.model_of(account.username);
    const hero = ctx.menu.hero_of(session);
    return json(200, { party: book.party_records(model, hero), gold: model.gold, potions: book.potions(model) });
  }));

  router.get('/api/session/equippable', logged_in((req, account) => {
    const { error } = session_of(ctx, account, req.query.session_id);
    if (error) return error;
    const model = book.model_of(account.username);
    const idx = Number(req.query.char_idx);
    if (!Number.isInteger(idx) || !model.members[idx]) return json(400, { error: 'No such party member.' });
    return json(200, {
      items: model.bag.map((piece, inv_idx) => ({ ...clone(piece), inv_idx })),
      other: clone(model.other),
      materials: clone(model.materials),
    });
  }));

  router.post('/api/session/cosmetic', logged_in((req, account) => {
    const fields = req.fields();
    const { error } = session_of(ctx, account, fields.session_id);
    if (error) return error;
    const model = book.model_of(account.username);
    const hero = model.members[0];
    if (typeof fields.item === 'string') {
      const at = model.other.findIndex((o) => o.item_type === 'cosmetic' && o.name === fields.item);
      if (at < 0) return json(200, { error: "You don't have that cosmetic." });
      const slot = /wings/i.test(fields.item) ? 'wings' : 'aura';
      const [worn] = model.other.splice(at, 1);
      if (hero[slot]) model.other.push({ name: hero[slot], item_type: 'cosmetic', tier: 'epic', quantity: 1 });
      hero[slot] = worn.name;
    } else if (Object.prototype.hasOwnProperty.call(COSMETIC_SLOTS, fields.slot)) {
      if (!hero[fields.slot]) return json(200, { error: 'Nothing is worn there.' });
      model.other.push({ name: hero[fields.slot], item_type: 'cosmetic', tier: 'epic', quantity: 1 });
      hero[fields.slot] = null;
    } else {
      return json(200, { error: 'Name a cosmetic or a slot.' });
    }
    ctx.records.add('party', { event: 'cosmetic', username: account.username, item: fields.item, slot: fields.slot });
    return json(200, { ok: true });
  }));

  router.post('/api/session/rename-char', logged_in((req, account) => {
    const fields = req.fields();
    const { session, error } = session_of(ctx, account, fields.session_id);
    if (error) return error;
    if (fields.char_idx !== 0) return json(200, { error: 'Only your hero can be renamed.' });
    const name = typeof fields.name === 'string' ? fields.name.trim() : '';
    if (!name) return json(200, { error: 'Enter a name.' });
    if (!NAME_RE.test(name)) return json(200, { error: 'Names use letters, numbers, spaces, \' _ and - only.' });
    if ([...name].length > NAME_MAX) return json(200, { error: `Names are at most ${NAME_MAX} characters long.` });
    const hero = ctx.menu.hero_of(session);
    if (hero) hero.name = name;
    ctx.records.add('party', { event: 'rename', username: account.username, name });
    return json(200, { ok: true });
  }));
}

// The socket events; true when the event was one of these. The test control's
// acknowledgement faults hold for every one of them.
function on_socket_event(ctx, socket, event, data, ack) {
  const shop = require('./shop');
  const peddler = require('./peddler');
  const book = ctx.party;
  const handlers = {
    party_swap_gear: ['party', (model, d) => book.swap(model, d)],
    party_unequip_gear: ['party', (model, d) => book.unequip(model, d)],
    set_quick_potion: ['party', (model, d) => book.quick_potion(model, d)],
    shop_buy: ['shop', (model, d) => shop.buy(model, d)],
    shop_sell: ['shop', (model, d) => shop.sell(model, d)],
    shop_sell_many: ['shop', (model, d) => shop.sell_many(model, d)],
    plot_buy: ['peddler', (model, d) => peddler.buy(model, d)],
    plot_sell: ['peddler', (model, d) => peddler.sell(model, d)],
    enhance_item: ['blacksmith', (model, d) => ctx.forge.enhance(model, d)],
    craft_make: ['craft', (model, d) => require('./craft').make(model, d)],
  };
  if (!Object.prototype.hasOwnProperty.call(handlers, event)) return false;
  const [kind, handler] = handlers[event];
  const body = data && typeof data === 'object' && !Array.isArray(data) ? data : {};
  const fault = book.take_ack_fault(event);
  let reply;
  if (fault && fault.mode === 'refuse') {
    reply = { error: 'The server refused that (test).' };
  } else {
    reply = handler(book.model_of(socket.data.username), body);
  }
  ctx.records.add(kind, { event, username: socket.data.username, data: body, reply, fault: fault ? fault.mode : null });
  if (!ack) return true;
  if (fault && fault.mode === 'never') return true;
  if (fault && fault.mode === 'no_record') {
    ack('done');
  } else if (fault && fault.mode === 'late') {
    setTimeout(() => ack(reply), fault.delay_ms);
  } else {
    ack(reply);
  }
  return true;
}

function install_control(router, ctx) {
  router.post('/__test/ack_fault', (req) => {
    const body = req.fields();
    if (typeof body.event !== 'string' || !body.event) throw new HttpError(400, 'event must be a name');
    if (!ACK_MODES.has(body.mode)) throw new HttpError(400, 'mode must be refuse, late, never or no_record');
    const delay = Number.isInteger(body.delay_ms) && body.delay_ms >= 0 ? body.delay_ms : 1500;
    ctx.party.set_ack_fault(body.event, body.mode, delay);
    return json(200, { ok: true });
  });
  // Sets an account's gold (founding a guild and other large prices).
  router.post('/__test/gold', (req) => {
    const body = req.fields();
    const account = typeof body.username === 'string' ? ctx.accounts.find(body.username) : null;
    if (!account) throw new HttpError(400, 'username must name an account');
    if (!Number.isInteger(body.gold) || body.gold < 0) throw new HttpError(400, 'gold must be a whole number');
    ctx.party.model_of(account.username).gold = body.gold;
    return json(200, { ok: true });
  });
}

module.exports = { NAME_MAX, PartyBook, SLOT_TYPES, install, install_control, new_model, on_socket_event, session_of };
