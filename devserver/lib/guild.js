'use strict';
// Guilds, as the client's guild window, windows host and chat read them.
//
// A fresh server lists a dozen guilds across the three join modes ("open",
// "apply", "invite"), one of them full and one that tester has applied to;
// their members are simulated. "Wardens of the Vale" (invite only) is the guild
// an invitation pushed without an inviter (/__test/emit) means. Founding costs
// 50,000 g of the hero's gold (the party model, party.js); levels 1 to 4 have
// member caps 20, 30, 40 and 50 and cost 100,000, 250,000 and 500,000 g;
// renaming costs 25,000 g; a guild has up to five custom titles.
//
// Ranks and what they may do are the server's: the leader every permission
// ("invite", "accept", "settings", "upgrade", "officers", "titles",
// "transfer", "kick"); an officer "invite", "accept", "titles" and "kick"; a
// member nothing but what a custom title grants ("invite", "accept"). Titles,
// kicks and title changes need the actor to stand above the member (leader
// over officer over member); nobody acts on the leader.
//
// Every reply is a guild state: `guild` (null outside one), `me` {pid, rank,
// label, perms}, `members`, `applications` (with "accept"), `applied`,
// `invite`, `costs`, `gold`, `char`, `in_character`, with `msg` or `error`
// (status 200 for the rules of the game). Invitations push "guild_invite"
// {from_name, guild}; every change pushes "guild_update" {msg} to the other
// members. Every request is recorded as "guild" (`username`, `action`, `ok`).
//
// The book lives for the server's life and is cleared by /__test/reset.

const { json } = require('./http');
const { account_of } = require('./site');

const COSTS = Object.freeze({
  create: 50000, rename: 25000, max_titles: 5,
  caps: { 1: 20, 2: 30, 3: 40, 4: 50 }, upgrade: { 2: 100000, 3: 250000, 4: 500000 },
});
const RANK_PERMS = Object.freeze({
  leader: ['invite', 'accept', 'settings', 'upgrade', 'officers', 'titles', 'transfer', 'kick'],
  officer: ['invite', 'accept', 'titles', 'kick'],
  member: [],
});
const RANK_ORDER = { leader: 0, officer: 1, member: 2 };
const RANK_LABEL = { leader: 'Leader', officer: 'Officer', member: 'Member' };
const JOIN_MODES = new Set(['open', 'apply', 'invite']);
const TITLE_PERMS = new Set(['invite', 'accept']);
const NAME_RE = /^[A-Za-z0-9 '-]{3,24}$/;
const WARDENS = 'Wardens of the Vale';
const DESCRIPTION_MAX = 200;
const TITLE_MAX = 20;
const MESSAGE_MAX = 200;

const clone = (value) => JSON.parse(JSON.stringify(value));
const today = () => new Date().toISOString().slice(0, 10);
const rank_no = (rank) => (rank in RANK_ORDER ? RANK_ORDER[rank] : 9);
const thousands = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');

// A simulated member: key, name, rank.
const sim = (i, rank = 'member') => ({ key: `sim_${i}`, name: `Sim ${i}`, rank, joined: '2026-11-01', online: i % 3 === 0 });

function seed() {
  const rows = [
    ['Wardens of the Vale', 3, 'invite', 'Keepers of the old roads.', 12],
    ['Ironbark', 2, 'apply', 'Woodcutters and shieldbearers.', 18],
    ['Open Hearth', 1, 'open', 'Everyone welcome, no dues.', 7],
    ['Full Moon Society', 1, 'apply', 'We hunt at night.', 20],
    ['Saltmarsh Rovers', 1, 'open', '', 3],
    ['The Ashen Choir', 4, 'invite', 'Song and steel.', 41],
    ['Copper Kettle', 1, 'open', 'Cooks, brewers and tinkers.', 5],
    ['Northwind', 2, 'apply', 'Explorers of the cold coast.', 22],
    ['Lantern Guild', 1, 'apply', 'Lighting the way since the first night.', 9],
    ['Greymantle', 3, 'open', 'Veterans of the dungeon gates.', 33],
    ['Thornfield', 1, 'invite', '', 4],
    ['Riverstone', 2, 'open', 'Fishers and farmers.', 14],
  ];
  let n = 0;
  return rows.map(([name, level, join_mode, description, size], i) => ({
    id: i + 1, name, level, join_mode, description, listed: true, created: '2026-10-0' + ((i % 9) + 1),
    members: Array.from({ length: size }, (_, k) => sim(++n, k === 0 ? 'leader' : k === 1 ? 'officer' : 'member')),
    titles: [], applications: [], next_title: 1,
  }));
}

class GuildBook {
  constructor(ctx) {
    this._ctx = ctx;
    this.reset();
  }

  reset() {
    this._guilds = seed();
    this._next_id = 100;
    this._applied = new Map([['tester', new Set([2])]]);  // username -> guild ids
    this._invites = new Map();                             // username -> {from, guild_id}
  }

  find(id) {
    return this._guilds.find((g) => g.id === id) || null;
  }

  by_name(name) {
    return this._guilds.find((g) => g.name.toLowerCase() === String(name).toLowerCase()) || null;
  }

  // The guild a player is in, and their member entry.
  place(username) {
    for (const guild of this._guilds) {
      const member = guild.members.find((m) => m.key === username);
      if (member) return { guild, member };
    }
    return { guild: null, member: null };
  }

  name_of(username) {
    const { guild } = this.place(username);
    return guild ? guild.name : null;
  }

  cap(guild) {
    return COSTS.caps[guild.level] || 0;
  }

  perms(guild, member) {
    const out = new Set(RANK_PERMS[member.rank] || []);
    const title = member.title_id ? guild.titles.find((t) => t.id === member.title_id) : null;
    if (title) for (const p of title.perms) out.add(p);
    return [...out];
  }

  label(guild, member) {
    const title = member.title_id ? guild.titles.find((t) => t.id === member.title_id) : null;
    return title ? title.name : RANK_LABEL[member.rank] || member.rank;
  }

  char_name(username) {
    return this._ctx.chat ? this._ctx.chat.name_of(username) : username;
  }

  online(key) {
    const hub = this._ctx.hub;
    return Boolean(hub.io && hub.targets(key).length > 0);
  }

  gold_of(username) {
    return this._ctx.party.model_of(username).gold;
  }

  state(account, extra = {}) {
    const username = account.username;
    const { guild, member } = this.place(username);
    const invite = this._invites.get(username);
    const invited_to = invite ? this.find(invite.guild_id) : null;
    const state = {
      guild: null, me: { pid: account.pid, perms: [] }, members: [], applications: [],
      applied: [...(this._applied.get(username) || [])].map((id) => ({ id })),
      invite: invited_to ? { from: invite.from, guild: invited_to.name } : null,
      costs: clone(COSTS), gold: this.gold_of(username), char: { name: this.char_name(username) }, in_character: true,
    };
    if (guild) {
      const perms = this.perms(guild, member);
      state.guild = {
        id: guild.id, name: guild.name, tag: guild.name === WARDENS ? 'WRD' : guild.name.slice(0, 3).toUpperCase(),
        level: guild.level, members_n: guild.members.length, cap: this.cap(guild), created: guild.created,
        description: guild.description, join_mode: guild.join_mode, listed: guild.listed,
        titles: clone(guild.titles),
      };
      if (COSTS.upgrade[guild.level + 1]) {
        state.guild.upgrade_cost = COSTS.upgrade[guild.level + 1];
        state.guild.next_cap = COSTS.caps[guild.level + 1];
      }
      state.me = { pid: account.pid, rank: member.rank, label: this.label(guild, member), perms };
      state.members = guild.members.map((m) => {
        const is_account = !m.key.startsWith('sim_');
        const row = {
          key: m.key, name: is_account ? this.char_name(m.key) : m.name, rank: m.rank, label: this.label(guild, m),
          joined: m.joined, online: is_account ? this.online(m.key) : m.online, me: m.key === username, title_id: m.title_id || null,
        };
        if (is_account) row.account = m.key;
        return row;
      });
      if (perms.includes('accept')) state.applications = clone(guild.applications);
    }
    return { ...state, ...extra };
  }

  // Tells the other members of a guild that it changed.
  tell(guild, except, msg) {
    const hub = this._ctx.hub;
    if (!guild || !hub.io) return;
    for (const m of guild.members) if (m.key !== except && !m.key.startsWith('sim_')) hub.emit(m.key, 'guild_update', [msg ? { msg } : {}]);
  }

  join(guild, username, rank = 'member') {
    guild.members.push({ key: username, name: username, rank, joined: today(), title_id: null });
    this._applied.delete(username);
    this._invites.delete(username);
    for (const g of this._guilds) g.applications = g.applications.filter((a) => a.key !== username);
  }

  drop(guild) {
    this._guilds = this._guilds.filter((g) => g !== guild);
  }
}

function install(router, ctx) {
  const { records } = ctx;
  const book = ctx.guilds;

  // A route with the player's place; `needs` a permission (or "guild" for any member).
  const route = (path, action, needs, handler) => {
    router.post(path, (req) => {
      const account = account_of(ctx, req.cookies);
      if (!account) return json(401, { error: 'not logged in' });
      const fields = req.fields();
      const place = book.place(account.username);
      const answer = (error, msg) => {
        records.add('guild', { username: account.username, action, ok: !error, error: error || undefined });
        return json(200, book.state(account, error ? { error } : msg ? { msg } : {}));
      };
      if (needs && !place.guild) return answer('You are not in a guild.');
      if (needs && needs !== 'guild' && !book.perms(place.guild, place.member).includes(needs)) {
        return answer('Your rank may not do that.');
      }
      return handler({ account, fields, ...place, answer });
    });
  };
  // The member a request names, and whether the actor stands above them.
  const target_of = (guild, member, key) => {
    const target = typeof key === 'string' ? guild.members.find((m) => m.key === key) : null;
    return { target, above: Boolean(target) && rank_no(member.rank) < rank_no(target.rank) };
  };

  router.get('/api/guild', (req) => {
    const account = account_of(ctx, req.cookies);
    if (!account) return json(401, { error: 'not logged in' });
    return json(200, book.state(account));
  });

  router.get('/api/guild/list', (req) => {
    const account = account_of(ctx, req.cookies);
    if (!account) return json(401, { error: 'not logged in' });
    const search = String(req.query.search || '').trim().toLowerCase();
    const guilds = book._guilds.filter((g) => g.listed && (!search || g.name.toLowerCase().includes(search))).map((g) => ({
      id: g.id, name: g.name, level: g.level, description: g.description, members: g.members.length, cap: book.cap(g), join_mode: g.join_mode,
    }));
    return json(200, { guilds });
  });

  route('/api/guild/join', 'join', null, ({ account, fields, guild, answer }) => {
    if (guild) return answer('You are already in a guild.');
    const target = book.find(fields.guild_id);
    if (!target) return answer('That guild is gone.');
    if (target.members.length >= book.cap(target)) return answer(`«${target.name}» is full.`);
    if (target.join_mode === 'invite') return answer(`«${target.name}» takes members by invitation only.`);
    if (target.join_mode === 'open') {
      book.join(target, account.username);
      book.tell(target, account.username, `${book.char_name(account.username)} joined the guild.`);
      return answer(null, `Welcome to «${target.name}».`);
    }
    const applied = book._applied.get(account.username) || new Set();
    if (applied.has(target.id)) return answer('You already applied there.');
    const message = typeof fields.message === 'string' ? fields.message.slice(0, MESSAGE_MAX) : '';
    applied.add(target.id);
    book._applied.set(account.username, applied);
    target.applications.push({ key: account.username, name: book.char_name(account.username), level: 12, message, at: new Date().toISOString().slice(0, 16).replace('T', ' ') });
    book.tell(target, account.username, `${book.char_name(account.username)} applied to join.`);
    return answer(null, `Applied to «${target.name}».`);
  });

  route('/api/guild/apply/cancel', 'apply_cancel', null, ({ account, fields, answer }) => {
    const applied = book._applied.get(account.username);
    if (!applied || !applied.delete(fields.guild_id)) return answer('No application to withdraw.');
    const target = book.find(fields.guild_id);
    if (target) target.applications = target.applications.filter((a) => a.key !== account.username);
    return answer(null, 'Application withdrawn.');
  });

  route('/api/guild/create', 'create', null, ({ account, fields, guild, answer }) => {
    if (guild) return answer('You are already in a guild.');
    const name = typeof fields.name === 'string' ? fields.name.trim() : '';
    if (!NAME_RE.test(name)) return answer("Guild names are 3–24 letters, numbers, spaces, ' or -.");
    if (book.by_name(name)) return answer('That name is taken.');
    const model = ctx.party.model_of(account.username);
    if (model.gold < COSTS.create) return answer(`Founding costs ${thousands(COSTS.create)} g.`);
    model.gold -= COSTS.create;
    const made = { id: book._next_id++, name, level: 1, join_mode: 'apply', description: '', listed: true, created: today(), members: [], titles: [], applications: [], next_title: 1 };
    book._guilds.push(made);
    book.join(made, account.username, 'leader');
    return answer(null, `«${name}» is founded. You are its leader.`);
  });

  route('/api/guild/upgrade', 'upgrade', 'upgrade', ({ account, guild, answer }) => {
    const price = COSTS.upgrade[guild.level + 1];
    if (!price) return answer('Your guild is at the highest level.');
    const model = ctx.party.model_of(account.username);
    if (model.gold < price) return answer(`Level ${guild.level + 1} costs ${thousands(price)} g.`);
    model.gold -= price;
    guild.level += 1;
    book.tell(guild, account.username, `«${guild.name}» reached level ${guild.level}.`);
    return answer(null, `«${guild.name}» is now level ${guild.level}.`);
  });

  route('/api/guild/leave', 'leave', 'guild', ({ account, guild, member, answer }) => {
    if (member.rank === 'leader' && guild.members.length > 1) return answer('Hand the guild to another member first.');
    guild.members = guild.members.filter((m) => m !== member);
    if (guild.members.length === 0) {
      book.drop(guild);
      return answer(null, `«${guild.name}» is disbanded.`);
    }
    book.tell(guild, account.username, `${book.char_name(account.username)} left the guild.`);
    return answer(null, `You left «${guild.name}».`);
  });

  route('/api/guild/rank', 'rank', 'officers', ({ account, fields, guild, member, answer }) => {
    const { target } = target_of(guild, member, fields.key);
    if (!target || target === member) return answer('Choose a member.');
    if (target.rank === 'leader') return answer('The leader keeps their rank.');
    if (fields.rank !== 'officer' && fields.rank !== 'member') return answer('Choose officer or member.');
    target.rank = fields.rank;
    if (target.rank === 'officer') target.title_id = null;
    book.tell(guild, account.username, null);
    return answer(null, `${target.key.startsWith('sim_') ? target.name : book.char_name(target.key)} is now ${RANK_LABEL[target.rank]}.`);
  });

  route('/api/guild/member-title', 'member_title', 'titles', ({ account, fields, guild, member, answer }) => {
    const { target, above } = target_of(guild, member, fields.key);
    if (!target || !above || target.rank !== 'member') return answer('You may not give that member a title.');
    if (fields.title_id === null || fields.title_id === undefined) {
      target.title_id = null;
    } else {
      if (!guild.titles.some((t) => t.id === fields.title_id)) return answer('No such title.');
      target.title_id = fields.title_id;
    }
    book.tell(guild, account.username, null);
    return answer(null, 'Title changed.');
  });

  route('/api/guild/transfer', 'transfer', 'transfer', ({ account, fields, guild, member, answer }) => {
    const { target } = target_of(guild, member, fields.key);
    if (!target || target === member) return answer('Choose a member.');
    target.rank = 'leader';
    target.title_id = null;
    member.rank = 'officer';
    book.tell(guild, account.username, `«${guild.name}» has a new leader.`);
    return answer(null, 'You handed the guild over. You are an Officer now.');
  });

  route('/api/guild/kick', 'kick', 'kick', ({ account, fields, guild, member, answer }) => {
    const { target, above } = target_of(guild, member, fields.key);
    if (!target || !above) return answer('You may not remove that member.');
    guild.members = guild.members.filter((m) => m !== target);
    if (ctx.hub.io && !target.key.startsWith('sim_')) ctx.hub.emit(target.key, 'guild_update', [{ msg: `You were removed from «${guild.name}».` }]);
    book.tell(guild, account.username, null);
    return answer(null, 'Member removed.');
  });

  route('/api/guild/application', 'application', 'accept', ({ account, fields, guild, answer }) => {
    const app = guild.applications.find((a) => a.key === fields.key);
    if (!app) return answer('That application is gone.');
    guild.applications = guild.applications.filter((a) => a !== app);
    const applied = book._applied.get(app.key);
    if (applied) applied.delete(guild.id);
    if (fields.accept !== true) return answer(null, 'Application rejected.');
    if (guild.members.length >= book.cap(guild)) return answer('The guild is full.');
    if (book.place(app.key).guild) return answer('That player joined another guild.');
    book.join(guild, app.key);
    book.tell(guild, account.username, `${app.name} joined the guild.`);
    return answer(null, `${app.name} joined the guild.`);
  });

  route('/api/guild/settings', 'settings', 'settings', ({ account, fields, guild, answer }) => {
    if (!JOIN_MODES.has(fields.join_mode)) return answer('Choose how players join.');
    if (typeof fields.description === 'string' && [...fields.description].length > DESCRIPTION_MAX) return answer(`Descriptions are at most ${DESCRIPTION_MAX} characters.`);
    guild.join_mode = fields.join_mode;
    guild.listed = fields.listed !== false;
    guild.description = typeof fields.description === 'string' ? fields.description : '';
    book.tell(guild, account.username, null);
    return answer(null, 'Settings saved.');
  });

  route('/api/guild/titles', 'titles', 'settings', ({ account, fields, guild, answer }) => {
    const titles = Array.isArray(fields.titles) ? fields.titles : null;
    if (!titles || titles.length > COSTS.max_titles) return answer(`At most ${COSTS.max_titles} titles.`);
    const next = [];
    for (const t of titles) {
      const name = t && typeof t.name === 'string' ? t.name.trim() : '';
      if (!name || name.length > TITLE_MAX) return answer(`Title names are 1–${TITLE_MAX} characters.`);
      const perms = Array.isArray(t.perms) ? [...new Set(t.perms.filter((p) => TITLE_PERMS.has(p)))] : [];
      const id = Number.isInteger(t.id) && guild.titles.some((old) => old.id === t.id) ? t.id : guild.next_title++;
      next.push({ id, name, perms });
    }
    guild.titles = next;
    for (const m of guild.members) if (m.title_id && !next.some((t) => t.id === m.title_id)) m.title_id = null;
    book.tell(guild, account.username, null);
    return answer(null, 'Titles saved.');
  });

  route('/api/guild/rename', 'rename', 'settings', ({ account, fields, guild, answer }) => {
    const name = typeof fields.name === 'string' ? fields.name.trim() : '';
    if (!NAME_RE.test(name)) return answer("Guild names are 3–24 letters, numbers, spaces, ' or -.");
    const other = book.by_name(name);
    if (other && other !== guild) return answer('That name is taken.');
    const model = ctx.party.model_of(account.username);
    if (model.gold < COSTS.rename) return answer(`Renaming costs ${thousands(COSTS.rename)} g.`);
    model.gold -= COSTS.rename;
    const old = guild.name;
    guild.name = name;
    book.tell(guild, account.username, `«${old}» is now «${name}».`);
    return answer(null, `Renamed to «${name}».`);
  });

  route('/api/guild/disband', 'disband', 'guild', ({ account, guild, member, answer }) => {
    if (member.rank !== 'leader') return answer('Only the leader can disband the guild.');
    book.tell(guild, account.username, `«${guild.name}» was disbanded.`);
    book.drop(guild);
    return answer(null, `«${guild.name}» is disbanded.`);
  });

  route('/api/guild/invite', 'invite', 'invite', ({ account, fields, guild, answer }) => {
    const target = fields.target;
    const person = typeof target === 'string' && ctx.chat ? ctx.chat.person(target) : null;
    if (!person) return answer('Choose a player to invite.');
    const username = person.account && ctx.accounts.find(person.account) ? person.account : null;
    if (!username || !book.online(username)) return answer(`${person.name} is not online.`);
    if (book.place(username).guild) return answer(`${person.name} is already in a guild.`);
    if (guild.members.length >= book.cap(guild)) return answer('The guild is full.');
    book._invites.set(username, { from: book.char_name(account.username), guild_id: guild.id });
    ctx.hub.emit(username, 'guild_invite', [{ from_name: book.char_name(account.username), guild: guild.name }]);
    return answer(null, `Invitation sent to ${person.name}.`);
  });

  route('/api/guild/invite/respond', 'invite_respond', null, ({ account, fields, guild, answer }) => {
    const invite = book._invites.get(account.username);
    if (fields.accept !== true) {
      book._invites.delete(account.username);
      return answer(null, 'Invitation declined.');
    }
    if (guild) return answer('You are already in a guild.');
    // An invitation pushed by the test control has no inviter: it means the Wardens.
    const target = invite ? book.find(invite.guild_id) : book.by_name(WARDENS);
    if (!target) return answer('That guild is gone.');
    if (target.members.length >= book.cap(target)) return answer('The guild is full.');
    book.join(target, account.username);
    book.tell(target, account.username, `${book.char_name(account.username)} joined the guild.`);
    return answer(null, `Welcome to «${target.name}».`);
  });
}

module.exports = { COSTS, GuildBook, RANK_PERMS, WARDENS, install };
