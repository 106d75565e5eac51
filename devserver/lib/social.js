'use strict';
// The social requests of the client's windows host that have no book of their
// own (friends are friends.js's, guilds guild.js's, mail mail.js's, the daily
// chest and login reward daily.js's): blocking whispers. The answers to a
// pushed homestead gate and to duel
// challenges are recorded as "homestead_gate" and "duel_answer".
//
// The state lives for the server's life and is cleared by /__test/reset.

const { json } = require('./http');
const { account_of } = require('./site');

const PID_MAX = 64;

const is_pid = (value) => typeof value === 'string' && value.length > 0 && value.length <= PID_MAX;

class Social {
  constructor() {
    this.reset();
  }

  reset() {
    this._blocked = new Map();
    this._gates = new Set();
  }

  blocked_of(username) {
    if (!this._blocked.has(username)) this._blocked.set(username, new Set());
    return this._blocked.get(username);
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
  const { records } = ctx;
  const social = ctx.social;

  const logged_in = (handler) => (req) => {
    const account = account_of(ctx, req.cookies);
    if (!account) return json(401, { error: 'not logged in' });
    return handler(req, account);
  };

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

module.exports = { Social, install, note_choice, note_event };
