'use strict';
// Chat, whispers and the player party, as the client's chat dock, whisper hub
// and party service use them.
//
// Chat: POST /api/chat/send {message, chan | to}. A message is 1 to 200
// characters after trimming; each account may send one every 2 s (a refusal is
// 429 with `error`). A channel line goes out as "chat_message" to the channel's
// members (every player in a game for "world" and "channel", the party for
// "party", the guild for "guild") with `time`, `active_title`, `guild`,
// `account` and `is_admin`; a whisper goes out as "pm_sent" to the sender and
// "pm_received" to the target (dropped when the target blocked the sender). On
// "game_started" a player gets "chat_history" (every channel, a "★ SERVER"
// notice, a line holding markup brackets) and everyone gets "player_list"
// again; it is sent again as players come and go.
//
// Simulated players are always listed (a bot, Bob and BOB, an administrator,
// one who is online but not in a game). They answer "@Nadrel-Bot" lines and
// whispers and accept party invitations; with the config switch `chat_sim`
// they also talk on their own.
//
// Whispers: GET /api/whisper/blocks, /api/whisper/conversations,
// /api/whisper/history/<pid>, /api/whisper/group/<id>/history, POST
// /api/whisper/group/<id>/send {message} and .../invite {name}. Groups are made by
// POST /__test/chat {what: "group"}; their members get "group_invite" and
// "group_message".
//
// Party: the socket event "party_invite" {target} gives the target
// "party_invite_received" and the inviter "party_invite_sent"; POST
// /api/party/respond {accepted} answers it; unanswered it expires after
// `party_invite_s` (the server's own timer: "party_invite_expired" to the
// inviter). Accepting forms the party ("party_formed" to all, with `joined`);
// "party_hud_update" goes to the members every second with changing points;
// "party_leave" or POST /api/party/leave takes a member out ("party_member_left"),
// and a party of one is dissolved ("party_dissolved"). Encounter requests and
// cancels are pushed by POST /__test/chat {what: "encounter" | "encounter_cancel"}.
//
// Everything is recorded: "chat_send", "whisper", "group", "party".

const { json } = require('./http');
const { account_of } = require('./site');

const MAX_CHARS = 200;
const SEND_GAP_MS = 2000;
const PARTY_MAX = 6;
const HUD_EVERY_MS = 1000;
const CHANNELS = new Set(['world', 'channel', 'party', 'guild']);
const SERVER_NAME = '★ SERVER';
const BOT = Object.freeze({ name: 'Nadrel-Bot', pid: 'p_bot', is_bot: true });
// Simulated players: always online; the last one is not in a game.
const SIMS = Object.freeze([
  { name: 'Bob', pid: 'p_sim_bob', account: 'bob_the_bold' },
  { name: 'BOB', pid: 'p_sim_bob2', account: 'loud_bob' },
  { name: 'Elira', pid: 'p_sim_elira', account: 'elira', is_admin: true, title: 'Warden' },
  { name: 'Wren', pid: 'p_sim_wren', account: 'wren', in_game: false },
].map(Object.freeze));
const SIM_LINES = Object.freeze([
  'Anyone up for the bandit camp?',
  'Selling spare iron ore, whisper me.',
  'The fountain in town looks great at night.',
  'gg everyone',
]);

const clock = () => {
  const d = new Date();
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
};
const chars = (text) => [...text].length;
const is_text = (value) => typeof value === 'string';

class ChatBook {
  constructor(ctx) {
    this._ctx = ctx;
    this._sim_timer = null;
    this.reset();
  }

  reset() {
    this._last_send = new Map();
    this._playing = new Set();
    this._whispers = new Map();
    this._groups = new Map();
    this._group_seq = 0;
    this._parties = new Map();
    this._party_of = new Map();
    this._invites = new Map();
    this._party_seq = 0;
    for (const timer of this._timers || []) clearTimeout(timer);
    this._timers = new Set();
    if (this._hud_timer) clearInterval(this._hud_timer);
    this._hud_timer = null;
    this._hud_tick = 0;
  }

  stop() {
    this.reset();
    if (this._sim_timer) clearInterval(this._sim_timer);
    this._sim_timer = null;
  }

  _later(ms, fn) {
    const timer = setTimeout(() => {
      this._timers.delete(timer);
      try {
        fn();
      } catch (err) {
        this._ctx.error(`[devserver] chat timer failed: ${err && err.stack ? err.stack : err}`);
      }
    }, ms);
    timer.unref();
    this._timers.add(timer);
    return timer;
  }

  // --- who is who ---

  account_by_pid(pid) {
    return this._ctx.accounts.find_pid(pid);
  }

  sim(pid) {
    return SIMS.find((s) => s.pid === pid) || null;
  }

  // The character name a player chats under: the hero they play, else the account.
  name_of(username) {
    const { sessions, menu } = this._ctx;
    const session = sessions.of_user(username);
    const hero = session && menu ? menu.hero_of(session) : null;
    return hero && hero.name ? hero.name : username;
  }

  person(pid) {
    const sim = this.sim(pid);
    if (sim) return { pid, name: sim.name, account: sim.account };
    if (pid === BOT.pid) return { pid, name: BOT.name };
    const account = this.account_by_pid(pid);
    if (!account) return null;
    return { pid, name: this.name_of(account.username), account: account.username };
  }

  send_to(pid_or_name, event, payload) {
    return this._ctx.hub.io ? this._ctx.hub.emit(pid_or_name, event, [payload]) : 0;
  }

  // --- the list of players ---

  player_list(viewer = '') {
    const players = [{ ...BOT }];
    for (const sim of SIMS) {
      players.push({ name: sim.name, pid: sim.pid, account: sim.account, is_admin: Boolean(sim.is_admin), in_game: sim.in_game !== false });
    }
    for (const username of this._playing) {
      const account = this._ctx.accounts.find(username);
      if (!account) continue;
      const entry = { name: this.name_of(username), pid: account.pid, account: username, is_admin: this._ctx.accounts.is_admin(account), in_game: true };
      players.push(this.with_tags(entry, account, viewer));
    }
    return { players };
  }

  // A player's title and guild on a line or list entry, unless they hide them from others.
  with_tags(entry, account, viewer) {
    const tags = this._ctx.accounts.changes.tags_of(account.username);
    const own = viewer === account.username;
    const title = this._ctx.accounts.is_admin(account) ? 'Keeper' : null;
    const guild = this._ctx.guilds.name_of(account.username) || null;
    const out = { ...entry };
    if (title && (own || !tags.hide_title)) out.active_title = title;
    if (guild && (own || !tags.hide_guild)) out.guild = guild;
    return out;
  }

  broadcast_list() {
    for (const username of this._playing) this.send_to(username, 'player_list', this.player_list(username));
  }

  history() {
    const t = clock();
    return {
      messages: [
        { username: SERVER_NAME, message: 'Welcome to the Nadrel development server.', time: t },
        { username: 'Bob', pid: 'p_sim_bob', message: 'Morning, all!', time: t, chan: 'world', account: 'bob_the_bold' },
        { username: 'Elira', pid: 'p_sim_elira', message: 'Channel two is quiet today.', time: t, chan: 'channel', active_title: 'Warden', is_admin: true, account: 'elira' },
        { username: 'BOB', pid: 'p_sim_bob2', message: 'Party up at the gate?', time: t, chan: 'party', guild: 'Ironbark' },
        { username: 'Wren', pid: 'p_sim_wren', message: 'Guild hall meeting at dusk.', time: t, chan: 'guild', guild: 'Wardens of the Vale' },
        { username: 'Bob', pid: 'p_sim_bob', message: 'Try typing [b]bold[/b] here, it stays plain.', time: t, chan: 'world', account: 'bob_the_bold' },
      ],
    };
  }

  on_game_started(username) {
    this._playing.add(username);
    this.send_to(username, 'chat_history', this.history());
    this.broadcast_list();
  }

  on_game_stopped(username) {
    if (!this._playing.delete(username)) return;
    this.broadcast_list();
  }

  on_disconnect(username) {
    const still = this._ctx.hub.targets(username).length > 0;
    if (!still) this.on_game_stopped(username);
  }

  // A "★ SERVER" line to every player in a game; gives how many it reached.
  server_notice(message) {
    const line = { username: SERVER_NAME, message, time: clock() };
    for (const username of this._playing) this.send_to(username, 'chat_message', line);
    return this._playing.size;
  }

  // --- chat ---

  send(account, fields) {
    const { records } = this._ctx;
    const raw = is_text(fields.message) ? fields.message.trim() : '';
    const to = is_text(fields.to) ? fields.to : '';
    const chan = to ? '' : (is_text(fields.chan) ? fields.chan : 'world');
    const refuse = (status, error) => {
      records.add('chat_send', { username: account.username, message: raw, chan, to, accepted: false, error });
      return json(status, { error });
    };
    if (!raw) return refuse(400, 'Say something first.');
    if (chars(raw) > MAX_CHARS) return refuse(400, `Messages are at most ${MAX_CHARS} characters.`);
    const now = Date.now();
    const last = this._last_send.get(account.username) || 0;
    if (now - last < SEND_GAP_MS) return refuse(429, "You're sending messages too fast.");
    if (!to && !CHANNELS.has(chan)) return refuse(400, 'No such channel.');
    const me = { pid: account.pid, name: this.name_of(account.username), account: account.username };
    if (to) {
      const peer = this.person(to);
      const online = peer && (this.sim(to) || this._ctx.hub.targets(to).length > 0);
      if (!online) return refuse(404, 'That player is not online.');
      this._last_send.set(account.username, now);
      records.add('chat_send', { username: account.username, message: raw, chan, to, accepted: true });
      this.whisper(me, peer, raw);
      return json(200, { ok: true });
    }
    if (chan === 'party' && !this._party_of.has(account.pid)) return refuse(400, 'You are not in a party.');
    if (chan === 'guild' && !this._ctx.guilds.name_of(account.username)) return refuse(400, 'You are not in a guild.');
    this._last_send.set(account.username, now);
    records.add('chat_send', { username: account.username, message: raw, chan, to, accepted: true });
    const line = {
      username: me.name, message: raw, time: clock(), chan, pid: account.pid,
      active_title: null, guild: null, account: account.username, is_admin: this._ctx.accounts.is_admin(account),
    };
    this.channel_line(account, chan, line);
    if (/@nadrel-bot\b/i.test(raw)) {
      this._later(400, () => this.channel_line(account, chan, {
        username: BOT.name, pid: BOT.pid, message: `Hello ${me.name}! Type /help for the commands.`, time: clock(), chan,
      }));
    }
    return json(200, { ok: true });
  }

  // The members a channel line reaches.
  channel_line(account, chan, line) {
    let targets = [...this._playing];
    const guild = this._ctx.guilds.name_of(account.username);
    if (chan === 'party') {
      const party = this._parties.get(this._party_of.get(account.pid));
      targets = party ? party.members.map((pid) => this.account_by_pid(pid)).filter(Boolean).map((a) => a.username) : [];
    } else if (chan === 'guild') {
      targets = targets.filter((u) => this._ctx.guilds.name_of(u) === guild);
    }
    for (const username of new Set(targets)) {
      const from = line.account ? this._ctx.accounts.find(line.account) : null;
      const shown = from ? this.with_tags({ ...line, active_title: null, guild: null }, from, username) : line;
      if (from && shown.active_title === undefined) shown.active_title = null;
      if (from && shown.guild === undefined) shown.guild = null;
      this.send_to(username, 'chat_message', shown);
    }
  }

  whisper_key(a, b) {
    return [a, b].sort().join('\u0000');
  }

  whisper(from, to, message) {
    const { records, social } = this._ctx;
    const time = clock();
    const payload = { from, to, message, time };
    const key = this.whisper_key(from.pid, to.pid);
    if (!this._whispers.has(key)) this._whispers.set(key, []);
    this._whispers.get(key).push({ from: from.pid, from_name: from.name, text: message, time });
    const sender = this.account_by_pid(from.pid);
    const target = this.account_by_pid(to.pid);
    const blocked = target ? social.blocked_of(target.username).has(from.pid) : false;
    records.add('whisper', { from: from.pid, to: to.pid, message, blocked });
    if (sender) this.send_to(sender.username, 'pm_sent', payload);
    if (target && !blocked) this.send_to(target.username, 'pm_received', payload);
    const sim = this.sim(to.pid);
    if (sim && sender) {
      this._later(600, () => this.whisper({ pid: sim.pid, name: sim.name, account: sim.account }, from, `Hi ${from.name}, ${sim.name} here!`));
    }
  }

  whisper_history(pid, other) {
    return { messages: [...(this._whispers.get(this.whisper_key(pid, other)) || [])] };
  }

  // --- groups ---

  make_group(name, member_pids) {
    this._group_seq += 1;
    const group = { group_id: `g/${this._group_seq} ${name}`, name, members: member_pids.map((pid) => this.person(pid) || { pid, name: pid }), messages: [] };
    this._groups.set(group.group_id, group);
    this._ctx.records.add('group', { op: 'made', group_id: group.group_id, members: member_pids });
    for (const m of group.members) {
      const account = this.account_by_pid(m.pid);
      if (account) this.send_to(account.username, 'group_invite', { group_id: group.group_id, name, members: group.members });
    }
    return group;
  }

  groups_of(pid) {
    return [...this._groups.values()].filter((g) => g.members.some((m) => m.pid === pid))
      .map((g) => ({ group_id: g.group_id, name: g.name, members: g.members }));
  }

  group_send(account, group, message) {
    const line = { group_id: group.group_id, group_name: group.name, from: account.pid, from_name: this.name_of(account.username), message, time: clock() };
    group.messages.push({ from: line.from, from_name: line.from_name, text: message, time: line.time });
    this._ctx.records.add('group', { op: 'message', group_id: group.group_id, from: account.pid, message });
    for (const m of group.members) {
      const member = this.account_by_pid(m.pid);
      if (member) this.send_to(member.username, 'group_message', line);
    }
  }

  // --- party ---

  party_invite(from_account, target) {
    const { records } = this._ctx;
    const name = this.name_of(from_account.username);
    const target_person = is_text(target) ? this.person(target) : null;
    records.add('party', { op: 'invite', from: from_account.pid, target: is_text(target) ? target : null });
    if (!target_person || target === from_account.pid) {
      this.send_to(from_account.username, 'party_error', { msg: 'No such player to invite.' });
      return;
    }
    const party = this._parties.get(this._party_of.get(from_account.pid));
    if (party && party.members.length >= party.max) {
      this.send_to(from_account.username, 'party_error', { msg: 'Your party is full.' });
      return;
    }
    const expires_in = this._ctx.config.get('party_invite_s');
    const old = this._invites.get(target);
    if (old) clearTimeout(old.timer);
    const invite = { from: from_account.pid, to: target };
    invite.timer = this._later(expires_in * 1000, () => {
      if (this._invites.get(target) !== invite) return;
      this._invites.delete(target);
      records.add('party', { op: 'expired', from: invite.from, target });
      this.send_to(from_account.username, 'party_invite_expired', { target: target_person.name });
    });
    this._invites.set(target, invite);
    this.send_to(from_account.username, 'party_invite_sent', { to: target_person.name });
    const target_account = this.account_by_pid(target);
    if (target_account) {
      this.send_to(target_account.username, 'party_invite_received', { from: from_account.pid, from_name: name, expires_in });
    } else if (this.sim(target)) {
      this._later(800, () => this.party_respond(target, true));
    }
  }

  party_respond(pid, accepted) {
    const { records } = this._ctx;
    const invite = this._invites.get(pid);
    records.add('party', { op: 'respond', pid, accepted, pending: Boolean(invite) });
    if (!invite) return { error: 'No invitation is waiting.' };
    clearTimeout(invite.timer);
    this._timers.delete(invite.timer);
    this._invites.delete(pid);
    const inviter = this.account_by_pid(invite.from);
    const me = this.person(pid);
    if (!accepted) {
      if (inviter) this.send_to(inviter.username, 'party_invite_declined', { by: me ? me.name : pid });
      return { ok: true };
    }
    let party = this._parties.get(this._party_of.get(invite.from));
    if (!party) {
      this._party_seq += 1;
      party = { id: this._party_seq, leader: invite.from, members: [invite.from], max: PARTY_MAX };
      this._parties.set(party.id, party);
      this._party_of.set(invite.from, party.id);
    }
    const old = this._party_of.get(pid);
    if (old !== undefined && old !== party.id) this.party_leave(pid);
    if (!party.members.includes(pid)) party.members.push(pid);
    this._party_of.set(pid, party.id);
    const names = {};
    for (const m of party.members) names[m] = (this.person(m) || { name: m }).name;
    for (const m of party.members) {
      const account = this.account_by_pid(m);
      if (account) this.send_to(account.username, 'party_formed', { leader: party.leader, members: party.members, max: party.max, names, joined: pid });
    }
    this._start_hud();
    return { ok: true };
  }

  party_leave(pid) {
    const { records } = this._ctx;
    const party = this._parties.get(this._party_of.get(pid));
    records.add('party', { op: 'leave', pid, in_party: Boolean(party) });
    if (!party) return;
    party.members = party.members.filter((m) => m !== pid);
    this._party_of.delete(pid);
    const gone = (this.person(pid) || { name: pid }).name;
    const leaver = this.account_by_pid(pid);
    if (leaver) this.send_to(leaver.username, 'party_dissolved', { msg: 'You left the party.' });
    if (party.leader === pid && party.members.length) party.leader = party.members[0];
    if (party.members.length <= 1) {
      for (const m of party.members) {
        const account = this.account_by_pid(m);
        this._party_of.delete(m);
        if (account) this.send_to(account.username, 'party_dissolved', { msg: 'Party disbanded.' });
      }
      this._parties.delete(party.id);
      return;
    }
    for (const m of party.members) {
      const account = this.account_by_pid(m);
      if (account) this.send_to(account.username, 'party_member_left', { username: pid, msg: `${gone} left the party.` });
    }
  }

  _start_hud() {
    if (this._hud_timer) return;
    this._hud_timer = setInterval(() => this._hud(), HUD_EVERY_MS);
    this._hud_timer.unref();
  }

  _hud() {
    this._hud_tick += 1;
    const t = this._hud_tick;
    for (const party of this._parties.values()) {
      const members = party.members.map((pid, i) => {
        const p = this.person(pid) || { name: pid };
        const max_hp = 120 + 20 * i;
        const max_mp = 60;
        return {
          username: pid, name: p.name, level: 5 + i, account: p.account || null, online: true, is_alive: true,
          hp: Math.round(max_hp * (0.55 + 0.45 * Math.abs(Math.sin((t + i) / 3)))), max_hp,
          mp: Math.round(max_mp * (0.3 + 0.7 * Math.abs(Math.cos((t + i) / 4)))), max_mp,
        };
      });
      for (const m of party.members) {
        const account = this.account_by_pid(m);
        if (account) this.send_to(account.username, 'party_hud_update', { leader: party.leader, members, max: party.max });
      }
    }
  }

  // --- simulated chatter ---

  set_sim(on) {
    if (on && !this._sim_timer) {
      let i = 0;
      this._sim_timer = setInterval(() => {
        const sim = SIMS[i % 3];
        const line = { username: sim.name, pid: sim.pid, message: SIM_LINES[i % SIM_LINES.length], time: clock(), chan: 'world', account: sim.account, is_admin: Boolean(sim.is_admin), active_title: sim.title || null };
        i += 1;
        for (const username of this._playing) this.send_to(username, 'chat_message', line);
      }, 9000);
      this._sim_timer.unref();
    } else if (!on && this._sim_timer) {
      clearInterval(this._sim_timer);
      this._sim_timer = null;
    }
  }
}

// The path after a prefix, decoded; null when it does not decode.
function tail_of(path, prefix) {
  try {
    return decodeURIComponent(path.slice(prefix.length));
  } catch (err) {
    return null;
  }
}

function install(router, ctx) {
  const book = ctx.chat;
  const logged_in = (handler) => (req) => {
    const account = account_of(ctx, req.cookies);
    if (!account) return json(401, { error: 'not logged in' });
    return handler(req, account);
  };

  router.post('/api/chat/send', logged_in((req, account) => book.send(account, req.fields())));

  router.get('/api/whisper/blocks', logged_in((req, account) => json(200, { blocked: [...ctx.social.blocked_of(account.username)] })));
  router.get('/api/whisper/conversations', logged_in((req, account) => json(200, { groups: book.groups_of(account.pid) })));
  router.get('/api/whisper/history/*', logged_in((req, account) => {
    const other = tail_of(req.path, '/api/whisper/history/');
    if (!other) return json(400, { error: 'Which player?' });
    ctx.records.add('whisper', { op: 'history', username: account.username, other });
    return json(200, book.whisper_history(account.pid, other));
  }));

  // /api/whisper/group/<id>/<verb>, the id one percent-encoded segment.
  const dispatch = (method, table) => router[method]('/api/whisper/group/*', logged_in((req, account) => {
    const rest = req.path.slice('/api/whisper/group/'.length);
    const slash = rest.lastIndexOf('/');
    const verb = slash < 0 ? '' : rest.slice(slash + 1);
    const handler = table[verb];
    if (!handler) return json(404, { error: 'not found' });
    let id;
    try {
      id = decodeURIComponent(rest.slice(0, slash));
    } catch (err) {
      return json(400, { error: 'Bad group id.' });
    }
    const group = book._groups.get(id);
    ctx.records.add('group', { op: verb, group_id: id, username: account.username, known: Boolean(group) });
    if (!group || !group.members.some((m) => m.pid === account.pid)) return json(404, { error: 'No such group.' });
    return handler(req, account, group);
  }));
  dispatch('get', { history: (req, account, group) => json(200, { messages: group.messages }) });
  dispatch('post', {
    send: (req, account, group) => {
      const message = is_text(req.fields().message) ? req.fields().message.trim() : '';
      if (!message) return json(400, { error: 'Say something first.' });
      if (chars(message) > MAX_CHARS) return json(400, { error: `Messages are at most ${MAX_CHARS} characters.` });
      book.group_send(account, group, message);
      return json(200, { ok: true });
    },
    invite: (req, account, group) => {
      const name = is_text(req.fields().name) ? req.fields().name.trim() : '';
      const list = book.player_list().players.filter((p) => !p.is_bot && p.name.toLowerCase() === name.toLowerCase());
      if (list.length !== 1) return json(200, { error: `No one called ${name} is online.` });
      if (!group.members.some((m) => m.pid === list[0].pid)) {
        group.members.push({ pid: list[0].pid, name: list[0].name });
        const account2 = book.account_by_pid(list[0].pid);
        if (account2) book.send_to(account2.username, 'group_invite', { group_id: group.group_id, name: group.name, members: group.members });
      }
      return json(200, { ok: true, members: group.members });
    },
  });

  router.post('/api/party/respond', logged_in((req, account) => {
    const accepted = req.fields().accepted === true;
    const out = book.party_respond(account.pid, accepted);
    return json(200, out);
  }));
  router.post('/api/party/leave', logged_in((req, account) => {
    book.party_leave(account.pid);
    return json(200, { ok: true });
  }));
}

// Socket events of the party; true when taken.
function on_socket_event(ctx, socket, event, data) {
  const book = ctx.chat;
  if (!book) return false;
  const account = ctx.accounts.find(socket.data.username);
  if (!account) return false;
  const d = data && typeof data === 'object' && !Array.isArray(data) ? data : {};
  if (event === 'party_invite') {
    book.party_invite(account, d.target);
    return true;
  }
  if (event === 'party_leave') {
    book.party_leave(account.pid);
    return true;
  }
  if (event === 'party_encounter_respond') {
    ctx.records.add('party', { op: 'encounter_respond', pid: account.pid, accepted: d.accepted === true, from: is_text(d.from) ? d.from : '' });
    return true;
  }
  return false;
}

// POST /__test/chat {what, ...}: "group" {name, members: [pids]}; "encounter" {to,
// encounter, from, from_name, expires_in}; "encounter_cancel" {to, from};
// "sim" {on}; "party_hud" (one update now).
function install_control(router, ctx) {
  router.post('/__test/chat', (req) => {
    const f = req.fields();
    const book = ctx.chat;
    if (f.what === 'group') {
      const members = Array.isArray(f.members) ? f.members.filter(is_text) : [];
      const group = book.make_group(is_text(f.name) ? f.name : 'Group', members);
      return json(200, { group_id: group.group_id });
    }
    if (f.what === 'encounter' || f.what === 'encounter_cancel') {
      const payload = f.what === 'encounter'
        ? { encounter: f.encounter || '', expires_in: Number.isInteger(f.expires_in) ? f.expires_in : 120, from: f.from || '', from_name: f.from_name || '' }
        : { from: f.from || '' };
      const sent = book.send_to(f.to, f.what === 'encounter' ? 'party_encounter_request' : 'party_encounter_cancel', payload);
      return json(200, { sent });
    }
    if (f.what === 'sim') {
      book.set_sim(f.on === true);
      return json(200, { ok: true });
    }
    if (f.what === 'party_hud') {
      book._hud();
      return json(200, { ok: true });
    }
    if (f.what === 'playing') {
      if (!is_text(f.username) || !ctx.accounts.find(f.username)) return json(400, { error: 'username must name an account' });
      book.on_game_started(f.username);
      return json(200, { ok: true });
    }
    return json(400, { error: 'what must be group, encounter, encounter_cancel, sim, party_hud or playing' });
  });
}

module.exports = { BOT, ChatBook, SIMS, install, install_control, on_socket_event };
