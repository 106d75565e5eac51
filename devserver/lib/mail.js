'use strict';
// The mailbox: the letters the server keeps for each account, as the client's
// mailbox window and windows host read them.
//
// A fresh account holds, newest first: a shop purchase with items waiting
// (unread), a gift of gold from the team (unread), a refunded purchase, a
// purchase already taken, and a plain welcome letter without attachments.
//
// Routes (logged in): GET /api/mail {mail, unread}; POST /api/mail/<id>/read
// {unread}; POST /api/mail/<id>/take {session_id} and /api/mail/take-all
// {session_id} {ok, got: [text]} (taking moves gold and items into the
// account's party model, party.js: gear into the bag, consumables into its
// stacks, materials into the pouch; all or nothing, and a bag
// without room refuses the whole request with status 200 and `error`); POST /api/mail/<id>/delete
// (refused with 409 while attachments wait). An unknown id is a 404. Taking
// needs the player's live game session.
//
// The test control POST /__test/mail {to, subject, sender?, body?,
// attachments?} files a letter and pushes "mail_new" {unread} to the player.
// Recorded as "mail" (`username`, `action`, `id`, and `got` or `error`).
//
// The book lives for the server's life and is cleared by /__test/reset.

const { json } = require('./http');
const { account_of } = require('./site');
const { session_of } = require('./party');
const { CONSUMABLE, LIMITS, add_stacks } = require('./stash');

const SUBJECT_MAX = 120;
const BODY_MAX = 4000;

const clone = (value) => JSON.parse(JSON.stringify(value));
const thousands = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
const is_text = (value, max) => typeof value === 'string' && value.length > 0 && value.length <= max;

const item = (name, tier, item_type, qty, extra = {}) => ({ kind: 'item', name, tier, item_type, qty, ...extra });
const gold = (qty) => ({ kind: 'gold', qty });

function seed() {
  return [
    {
      id: 5, subject: 'Your purchase: Adventurer Bundle', sender: 'Nadrel Shop', created_at: '2026-12-30 18:42',
      body: 'Thank you for your purchase! Your items are attached below.', read: false, can_take: true,
      attachments: [item('Hunting Bow', 'legendary', 'weapon', 1, { max_roll: true }), item('Health Potion', 'common', 'potion', 5), item('Iron Ore', 'common', 'material', 12)],
    },
    {
      id: 4, subject: 'A gift from the team', sender: 'The Nadrel Team', created_at: '2026-12-29 09:00',
      body: 'Thanks for playing through the winter festival. Have some gold on us.', read: false, can_take: true,
      attachments: [gold(25000)],
    },
    {
      id: 3, subject: 'Your purchase: Ember Wings', sender: 'Nadrel Shop', created_at: '2026-12-20 21:15',
      body: '', read: true, revoked: true, attachments: [item('Ember Wings', 'epic', 'cosmetic', 1)],
    },
    {
      id: 2, subject: 'Your purchase: Gem Pouch', sender: 'Nadrel Shop', created_at: '2026-12-18 12:30',
      body: 'Your gems are attached.', read: true, claimed: true, claimed_by: 'Aldric',
      attachments: [item('Ruby', 'uncommon', 'gem', 3), gold(1000)],
    },
    {
      id: 1, subject: 'Welcome to Nadrel', sender: 'Warden Elira', created_at: '2026-12-01 08:00', read: true,
      body: 'Welcome, traveller. Letters from the shop and from the team arrive here; take their gold and items into your bag from the reader.',
      attachments: [],
    },
  ];
}

class MailBook {
  constructor(ctx) {
    this._ctx = ctx;
    this.reset();
  }

  reset() {
    this._boxes = new Map();
    this._next_id = 100;
  }

  box(username) {
    if (!this._boxes.has(username)) this._boxes.set(username, seed());
    return this._boxes.get(username);
  }

  unread(username) {
    return this.box(username).filter((l) => !l.read).length;
  }

  file(username, letter) {
    const filed = {
      id: this._next_id++, subject: letter.subject, sender: letter.sender || 'The Nadrel Team',
      created_at: new Date().toISOString().slice(0, 16).replace('T', ' '), body: letter.body || '', read: false,
      attachments: clone(letter.attachments || []),
    };
    filed.can_take = filed.attachments.length > 0;
    this.box(username).unshift(filed);
    const hub = this._ctx.hub;
    if (hub.io) hub.emit(username, 'mail_new', [{ unread: this.unread(username) }]);
    return filed;
  }

  // Moves a letter's attachments into the party model; the texts of what came,
  // or an error text (nothing changes then).
  take_into(model, letter) {
    const trial = clone({ gold: model.gold, bag: model.bag, other: model.other, materials: model.materials });
    const got = [];
    for (const a of letter.attachments) {
      const qty = Number.isInteger(a.qty) && a.qty > 0 ? a.qty : 1;
      if (a.kind === 'gold') {
        trial.gold += qty;
        got.push(`${thousands(qty)} gold`);
        continue;
      }
      const type = a.item_type || '';
      if (type === 'material') {
        const have = trial.materials.find((m) => m.name === a.name);
        const now = (have ? have.quantity : 0) + qty;
        if (now > LIMITS.mat_stack_cap) return { error: `Your pouch can't hold more ${a.name}.` };
        if (have) have.quantity = now;
        else trial.materials.push({ name: a.name, tier: a.tier || 'common', quantity: qty });
      } else if (CONSUMABLE.has(type) || type === 'cosmetic') {
        const error = add_stacks(trial, { name: a.name, item_type: type, tier: a.tier || 'common' }, qty);
        if (error) return { error };
      } else {
        if (trial.bag.length + trial.other.length + qty > LIMITS.max_slots) return { error: 'Your bag is full.' };
        for (let i = 0; i < qty; i++) {
          trial.bag.push({
            name: a.name, item_type: type, tier: a.tier || 'common', effect_value: a.max_roll ? 16 : 12, bonus_stats: [],
            enhancement_level: 0, stat: type === 'weapon' ? 'ATK' : 'DEF',
          });
        }
      }
      got.push(qty > 1 ? `${a.name} ×${qty}` : a.name);
    }
    Object.assign(model, trial);
    return { got };
  }
}

function install(router, ctx) {
  const { records } = ctx;
  const book = ctx.mail;

  const logged_in = (handler) => (req) => {
    const account = account_of(ctx, req.cookies);
    if (!account) return json(401, { error: 'not logged in' });
    return handler(req, account);
  };
  const taker = (account) => (ctx.chat ? ctx.chat.name_of(account.username) : account.username);

  const take = (account, letters, session_id, action, id) => {
    const found = session_of(ctx, account, session_id);
    if (found.error) return found.error;
    const model = ctx.party.model_of(account.username);
    const before = clone({ gold: model.gold, bag: model.bag, other: model.other, materials: model.materials });
    const got = [];
    for (const letter of letters) {
      const result = book.take_into(model, letter);
      if (result.error) {
        Object.assign(model, before);
        records.add('mail', { username: account.username, action, id, error: result.error });
        return json(200, { error: result.error });
      }
      got.push(...result.got);
    }
    for (const letter of letters) {
      letter.can_take = false;
      letter.claimed = true;
      letter.claimed_by = taker(account);
      letter.read = true;
    }
    records.add('mail', { username: account.username, action, id, got });
    return json(200, { ok: true, got, unread: book.unread(account.username) });
  };

  router.get('/api/mail', logged_in((req, account) => json(200, {
    mail: clone(book.box(account.username)), unread: book.unread(account.username),
  })));

  router.post('/api/mail/take-all', logged_in((req, account) => {
    const waiting = book.box(account.username).filter((l) => l.can_take);
    return take(account, waiting, req.fields().session_id, 'take-all', null);
  }));

  router.post('/api/mail/*', logged_in((req, account) => {
    const match = /^\/api\/mail\/(\d+)\/(read|take|delete)$/.exec(req.path);
    if (!match) return json(404, { error: 'not found' });
    const id = Number(match[1]);
    const verb = match[2];
    const box = book.box(account.username);
    const letter = box.find((l) => l.id === id);
    if (!letter) return json(404, { error: 'That letter is gone.' });
    if (verb === 'read') {
      letter.read = true;
      records.add('mail', { username: account.username, action: 'read', id });
      return json(200, { ok: true, unread: book.unread(account.username) });
    }
    if (verb === 'take') {
      if (!letter.can_take) return json(200, { error: 'Nothing to take from this letter.', got: [] });
      return take(account, [letter], req.fields().session_id, 'take', id);
    }
    if (letter.can_take) {
      records.add('mail', { username: account.username, action: 'delete', id, error: 'waiting' });
      return json(409, { error: 'Take the attachments before deleting the letter.' });
    }
    box.splice(box.indexOf(letter), 1);
    records.add('mail', { username: account.username, action: 'delete', id });
    return json(200, { ok: true, unread: book.unread(account.username) });
  }));
}

function install_control(router, ctx) {
  router.post('/__test/mail', (req) => {
    const f = req.fields();
    const account = typeof f.to === 'string' ? ctx.accounts.find(f.to) : null;
    if (!account) return json(400, { error: 'to must name an account' });
    if (!is_text(f.subject, SUBJECT_MAX)) return json(400, { error: 'subject must be a text' });
    if (f.body !== undefined && (typeof f.body !== 'string' || f.body.length > BODY_MAX)) return json(400, { error: 'body must be a text' });
    if (f.attachments !== undefined && !Array.isArray(f.attachments)) return json(400, { error: 'attachments must be a list' });
    const letter = ctx.mail.file(account.username, f);
    return json(200, { ok: true, id: letter.id });
  });
}

module.exports = { MailBook, install, install_control, thousands };
