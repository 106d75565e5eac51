'use strict';
// What administrators hand to players: an item, gold or gems straight into an
// account's party model, and letters (with gold and up to five items) into the
// mailboxes of mail.js.
//
// Routes (behind the administrators' gate of admin.js):
//   GET  /api/admin/gift-status  {players: [{username, in_game, online}]}: every player of the
//        moderation tab's list (admin_moderation.js), in game when
//        a socket of it has joined a game session, online when it has a socket at all
//   GET  /api/admin/gift-items   {items: [{name, tier}]}: what can be given or attached
//   POST /api/admin/give-item    {username, item, qty 1..99}: into the bag, its stacks or the pouch
//   POST /api/admin/give-gold    {username, amount 1..999999}
//   POST /api/admin/give-gem     {username, gem_tier common|uncommon|legendary|epic, qty 1..99}: the
//        blacksmith's gem stacks
//   GET  /api/admin/mail         {mail: [{id, created_at, to, sender, subject, attachments, revoked,
//        claimed, claimed_by, read}]}: the letters sent, newest first; a letter's status follows
//        its copies in the mailboxes (a letter to every account counts as read or taken when one
//        of them is)
//   POST /api/admin/mail         {to (a user name or "*"), sender, subject, body, gold 0..10000000,
//        items: [{item, qty 1..99}] (at most 5)}: {success, sent}; each mailbox that gets it is
//        pushed "mail_new" {unread}
// Bad input is refused with `error`: 404 for an unknown player or item, 400 otherwise; a bag
// without room answers 200 with `error` and changes nothing. Each gift and letter is recorded as
// "admin_gift" (`username` of the administrator, `action`, `to`, and `error` when refused).

const { json } = require('./http');
const { ITEMS, MYTHIC_EPITHETS, MYTHIC_PIECE_ICON } = require('./items');
const { ACCOUNTS } = require('./accounts');
const { gem_stacks } = require('./blacksmith');

const QTY_MAX = 99;
const GOLD_GIFT_MAX = 999999;
const LETTER_GOLD_MAX = 10000000;
const LETTER_ITEMS_MAX = 5;
const SUBJECT_MAX = 120;
const BODY_MAX = 4000;
const SENDER_MAX = 40;
const DEFAULT_SENDER = 'NADREL Online';
const GEM_TIERS = ['common', 'uncommon', 'legendary', 'epic'];
const GEAR = new Set(['weapon', 'armor', 'helm', 'ring', 'amulet', 'bracelet']);

const clone = (value) => JSON.parse(JSON.stringify(value));
const is_count = (v, lo, hi) => Number.isInteger(v) && v >= lo && v <= hi;
const capital = (s) => s.charAt(0).toUpperCase() + s.slice(1);

// The giftable items: every base item (gear at a tier chosen by its number, the
// rest common), the gems of each tier and the mythic pieces.
function gift_items() {
  const tiers = ['common', 'uncommon', 'legendary', 'epic'];
  const out = ITEMS.map((i) => ({
    name: i.name, tier: GEAR.has(i.item_type) ? tiers[i.n % tiers.length] : 'common', item_type: i.item_type,
  }));
  for (const t of GEM_TIERS) out.push({ name: `${capital(t)} Gem`, tier: t, item_type: 'gem' });
  for (const e of MYTHIC_EPITHETS) {
    for (const piece of Object.keys(MYTHIC_PIECE_ICON)) {
      const base = ITEMS.find((i) => i.name === MYTHIC_PIECE_ICON[piece]);
      out.push({ name: `${e} ${piece}`, tier: 'mythic', item_type: base ? base.item_type : 'weapon' });
    }
  }
  return out;
}

// Letters sent before this server started, one in each status the panel tells apart.
function seed_letters() {
  const item = (name, tier, qty) => ({ kind: 'item', name, tier, qty });
  return [
    { id: 4, created_at: '2026-12-28 20:00', to: '*', sender: 'NADREL Online', subject: 'Winter festival gold', attachments: [{ kind: 'gold', qty: 5000 }], copies: [], fixed: { claimed: true, claimed_by: 'Aldric', read: true } },
    { id: 3, created_at: '2026-12-24 10:30', to: 'tester2', sender: 'Nadrel Shop', subject: 'Your purchase: Ember Wings', attachments: [item('Ember Wings', 'epic', 1)], copies: [], fixed: { revoked: true, read: true } },
    { id: 2, created_at: '2026-12-20 09:15', to: 'tester2', sender: 'NADREL Online', subject: 'Sorry about the downtime', attachments: [item('Health Potion', 'common', 5), { kind: 'gold', qty: 250 }], copies: [], fixed: {} },
    { id: 1, created_at: '2026-12-15 18:00', to: 'tester', sender: 'NADREL Online', subject: 'Thanks for the bug report', attachments: [], copies: [], fixed: { read: true } },
    { id: 0, created_at: '2026-12-10 12:00', to: 'unverified', sender: 'NADREL Online', subject: 'Please confirm your e-mail', attachments: [], copies: [], fixed: {} },
  ];
}

class AdminGifts {
  constructor(ctx) {
    this._ctx = ctx;
    this.items = gift_items();
    this.reset();
  }

  reset() {
    this._letters = seed_letters();
    this._next_id = 10;
  }

  // Every player a gift or a letter can go to: the players' list of the moderation tab (the
  // test accounts and the generated players) as it stands, or the test accounts without one.
  usernames() {
    const mod = this._ctx.moderation;
    return mod ? mod.players.map((p) => p.username) : ACCOUNTS.map((a) => a.username);
  }

  player(username) {
    return typeof username === 'string' && this.usernames().includes(username) ? username : null;
  }

  item(name) {
    return this.items.find((i) => i.name === name) || null;
  }

  status() {
    const hub = this._ctx.hub;
    return this.usernames().map((username) => ({
      username,
      in_game: hub.io ? hub.sessions_of(username).length > 0 : false,
      online: hub.io ? hub.targets(username).length > 0 : false,
    }));
  }

  // The letter as the panel lists it: its status read from the copies it left.
  view(letter) {
    const f = letter.fixed || {};
    const copies = letter.copies.map(([username, id]) => this._ctx.mail.box(username).find((l) => l.id === id)).filter(Boolean);
    const taker = copies.find((l) => l.claimed);
    return {
      id: letter.id, created_at: letter.created_at, to: letter.to, sender: letter.sender, subject: letter.subject,
      attachments: clone(letter.attachments),
      revoked: Boolean(f.revoked || copies.some((l) => l.revoked)),
      claimed: Boolean(f.claimed || taker),
      claimed_by: f.claimed_by || (taker ? taker.claimed_by : null),
      read: Boolean(f.read || copies.some((l) => l.read)),
    };
  }

  letters() {
    return this._letters.map((l) => this.view(l));
  }

  // Files the letter in each mailbox it is for; the number of accounts it reached.
  send(letter) {
    const to = letter.to === '*' ? this.usernames() : [letter.to];
    const copies = to.map((username) => [username, this._ctx.mail.file(username, letter).id]);
    this._letters.unshift({
      id: this._next_id++, created_at: copies.length ? this._ctx.mail.box(to[0])[0].created_at : '',
      to: letter.to, sender: letter.sender, subject: letter.subject, attachments: clone(letter.attachments), copies,
    });
    return copies.length;
  }
}


function install(ctx) {
  const gifts = ctx.admin_gifts;
  const note = (account, action, to, extra = {}) => ctx.records.add('admin_gift', { username: account.username, action, to, ...extra });
  const refuse = (account, action, to, status, error) => {
    note(account, action, to, { error });
    return json(status, { error });
  };

  // Puts `qty` of a gift item into the player's model through the mailbox's
  // own rules for attachments, so a gift lands where a taken letter's would.
  const give = (username, item, qty) => ctx.mail.take_into(ctx.party.model_of(username), {
    attachments: [{ kind: 'item', name: item.name, tier: item.tier, item_type: item.item_type, qty }],
  });

  ctx.admin.get('/api/admin/gift-status', () => json(200, { players: gifts.status() }));
  ctx.admin.get('/api/admin/gift-items', () => json(200, {
    items: gifts.items.map(({ name, tier }) => ({ name, tier })),
  }));

  ctx.admin.post('/api/admin/give-item', (req, account) => {
    const f = req.fields();
    const to = gifts.player(f.username);
    if (!to) return refuse(account, 'item', f.username, 404, 'No such player.');
    const item = gifts.item(f.item);
    if (!item) return refuse(account, 'item', to, 404, 'No such item.');
    if (!is_count(f.qty, 1, QTY_MAX)) return refuse(account, 'item', to, 400, `Quantity must be 1 to ${QTY_MAX}.`);
    const result = give(to, item, f.qty);
    if (result.error) return refuse(account, 'item', to, 200, result.error);
    note(account, 'item', to, { item: item.name, qty: f.qty });
    return json(200, { success: true });
  });

  ctx.admin.post('/api/admin/give-gold', (req, account) => {
    const f = req.fields();
    const to = gifts.player(f.username);
    if (!to) return refuse(account, 'gold', f.username, 404, 'No such player.');
    if (!is_count(f.amount, 1, GOLD_GIFT_MAX)) return refuse(account, 'gold', to, 400, `Amount must be 1 to ${GOLD_GIFT_MAX}.`);
    ctx.party.model_of(to).gold += f.amount;
    note(account, 'gold', to, { amount: f.amount });
    return json(200, { success: true });
  });

  ctx.admin.post('/api/admin/give-gem', (req, account) => {
    const f = req.fields();
    const to = gifts.player(f.username);
    if (!to) return refuse(account, 'gem', f.username, 404, 'No such player.');
    if (!GEM_TIERS.includes(f.gem_tier)) return refuse(account, 'gem', to, 400, 'No such gem tier.');
    if (!is_count(f.qty, 1, QTY_MAX)) return refuse(account, 'gem', to, 400, `Quantity must be 1 to ${QTY_MAX}.`);
    const stacks = gem_stacks(ctx.party.model_of(to));
    const stack = stacks.find((g) => g.tier === f.gem_tier);
    if (stack) stack.quantity += f.qty;
    else stacks.push({ name: `${capital(f.gem_tier)} Gem`, tier: f.gem_tier, quantity: f.qty });
    note(account, 'gem', to, { gem_tier: f.gem_tier, qty: f.qty });
    return json(200, { success: true });
  });

  ctx.admin.get('/api/admin/mail', () => json(200, { mail: gifts.letters() }));

  ctx.admin.post('/api/admin/mail', (req, account) => {
    const f = req.fields();
    const to = f.to === '*' ? '*' : gifts.player(f.to);
    if (!to) return refuse(account, 'mail', f.to, 404, 'No such player.');
    if (typeof f.subject !== 'string' || !f.subject.trim() || f.subject.length > SUBJECT_MAX) {
      return refuse(account, 'mail', to, 400, `The subject must be 1 to ${SUBJECT_MAX} characters.`);
    }
    if (f.body !== undefined && (typeof f.body !== 'string' || f.body.length > BODY_MAX)) {
      return refuse(account, 'mail', to, 400, `The message may hold at most ${BODY_MAX} characters.`);
    }
    if (f.sender !== undefined && (typeof f.sender !== 'string' || f.sender.length > SENDER_MAX)) {
      return refuse(account, 'mail', to, 400, `The sender may hold at most ${SENDER_MAX} characters.`);
    }
    const gold = f.gold === undefined ? 0 : f.gold;
    if (!is_count(gold, 0, LETTER_GOLD_MAX)) return refuse(account, 'mail', to, 400, `Gold must be 0 to ${LETTER_GOLD_MAX}.`);
    const items = f.items === undefined ? [] : f.items;
    if (!Array.isArray(items) || items.length > LETTER_ITEMS_MAX) {
      return refuse(account, 'mail', to, 400, `A letter carries at most ${LETTER_ITEMS_MAX} items.`);
    }
    const attachments = gold > 0 ? [{ kind: 'gold', qty: gold }] : [];
    for (const entry of items) {
      const item = entry && typeof entry === 'object' ? gifts.item(entry.item) : null;
      if (!item) return refuse(account, 'mail', to, 404, 'No such item.');
      if (!is_count(entry.qty, 1, QTY_MAX)) return refuse(account, 'mail', to, 400, `Quantity must be 1 to ${QTY_MAX}.`);
      attachments.push({ kind: 'item', name: item.name, tier: item.tier, item_type: item.item_type, qty: entry.qty });
    }
    const sender = typeof f.sender === 'string' && f.sender.trim() ? f.sender.trim() : DEFAULT_SENDER;
    const sent = gifts.send({ to, sender, subject: f.subject.trim(), body: f.body || '', attachments });
    note(account, 'mail', to, { subject: f.subject.trim(), sent, attachments: attachments.length });
    return json(200, { success: true, sent });
  });
}

module.exports = { AdminGifts, GEM_TIERS, gift_items, install };
