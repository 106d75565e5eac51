'use strict';
// The social and reward requests of the client's windows host (friends are
// friends.js's, mail mail.js's): guild invitations sent and answered
// and blocking whispers (the daily chest and login reward are daily.js's). Replies to the guild requests have the shape of a guild
// state: `guild` while the player is in one, `me` with the player's `perms`, and
// `msg` or `error`. The answers to a pushed homestead gate and to duel
// challenges are recorded as "homestead_gate" and "duel_answer".
//
// The state lives for the server's life and is cleared by /__test/reset.

const { json } = require('./http');
const { account_of } = require('./site');

const GUILD = Object.freeze({ name: 'Wardens of the Vale', tag: 'WRD' });
const GUILD_PERMS = Object.freeze(['invite', 'chat']);
const PID_MAX = 64;

const is_pid = (value) => typeof value === 'string' && value.length > 0 && value.length <= PID_MAX;

class Social {
  constructor() {
    this.reset();
  }

  reset() {
    this._guild_of = new Map();
    this._blocked = new Map();
    this._gates = new Set();
  }

  blocked_of(username) {
    if (!this._blocked.has(username)) this._blocked.set(username, new Set());
    return this._blocked.get(username);
  }

  guild_state(account, extra = {}) {
    const inside = this._guild_of.has(account.username);
    const state = inside ? { guild: { ...GUILD }, me: { pid: account.pid, perms: [...GUILD_PERMS] } } : { me: { pid: account.pid, perms: [] } };
    return { ...state, ...extra };
  }

  // A homestead gate pushed to a player (or to everyone, with no target): the
  // next answer of that player is the gate's.
  open_gate(target) {
    this._gates.add(target === undefined ? '*' : target);
  }

  take_gate(username) {
    if (this._gates.delete(username)) return true;
    return this._gates.delete('*');
  }
}

function install(router, ctx) {
  const { config, records } = ctx;
  const social = ctx.social;

  const logged_in = (handler) => (req) => {
    const account = account_of(ctx, req.cookies);
    if (!account) return json(401, { error: 'not logged in' });
    return handler(req, account);
  };

  router.get('/api/guild', logged_in((req, account) => json(200, social.guild_state(account))));

  router.post('/api/guild/invite', logged_in((req, account) => {
    const fields = req.fields();
    const target = fields.target;
    records.add('guild_invite', { username: account.username, target: typeof target === 'string' ? target : null });
    if (!social._guild_of.has(account.username)) return json(200, social.guild_state(account, { error: 'You are not in a guild.' }));
    if (!is_pid(target)) return json(200, social.guild_state(account, { error: 'Choose a player to invite.' }));
    return json(200, social.guild_state(account, { msg: `Invitation sent to ${target}.` }));
  }));

  router.post('/api/guild/invite/respond', logged_in((req, account) => {
    const accept = req.fields().accept === true;
    records.add('guild_respond', { username: account.username, accept });
    if (!accept) return json(200, social.guild_state(account, { msg: 'Invitation declined.' }));
    if (social._guild_of.has(account.username)) {
      return json(200, social.guild_state(account, { error: 'You are already in a guild.' }));
    }
    social._guild_of.set(account.username, GUILD.name);
    return json(200, social.guild_state(account, { msg: `Welcome to ${GUILD.name}.` }));
  }));

  for (const verb of ['block', 'unblock']) {
    router.post(`/api/whisper/${verb}`, logged_in((req, account) => {
      const pid = req.fields().pid;
      if (!is_pid(pid)) return json(400, { error: 'pid must be a player id' });
      const set = social.blocked_of(account.username);
      if (verb === 'block') set.add(pid);
      else set.delete(pid);
      records.add('whisper_block', { username: account.username, pid, blocked: verb === 'block' });
      return json(200, { success: true, blocked: [...set] });
    }));
  }
}

// What a player answered: the gate's answer is recorded when a gate was pushed.
function note_choice(ctx, username, choice) {
  if (!ctx.social || !ctx.social.take_gate(username)) return;
  const outcome = choice === 'own' ? 'own' : choice === '' ? 'left' : 'friend';
  ctx.records.add('homestead_gate', { username, choice, outcome });
}

// A socket event from a player: duel answers are recorded.
function note_event(ctx, username, event, args) {
  if (event !== 'duel_answer') return;
  const data = args[0] && typeof args[0] === 'object' && !Array.isArray(args[0]) ? args[0] : {};
  ctx.records.add('duel_answer', {
    username, from: typeof data.from === 'string' ? data.from : '', accept: data.accept === true,
  });
}

module.exports = { GUILD, Social, install, note_choice, note_event };
