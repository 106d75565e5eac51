'use strict';
// Friends, as the client's friends window and windows host use them.
//
// Each friendship is symmetric; each side keeps what the other may do on its
// homestead ("visitor", "helper" or "builder"; unset reads as "helper" on the
// client). A fresh server holds: tester and tester2 friends (tester lets
// tester2 build, tester2 lets tester look around), tester friends with the
// simulated Wren with no permission set either way, a request from the
// simulated Bob to tester and one from tester to the simulated Elira.
//
// Routes: GET /api/friends; POST /api/friends/request {name | pid},
// /api/friends/respond {pid, accept}, /api/friends/perm {pid, perm},
// /api/friends/remove {pid} (a friend, or the player's own request). Replies
// carry `msg` or `error`; request, respond and remove also carry the whole
// state, perm does not. A repeated request is refused with status 200 and an
// `error` (a quirk the client must read as a failure). A request names an
// online player (simulated players are always online); a request to someone
// who had asked the player first makes them friends at once.
//
// Pushes: "friend_request" {name, pid} to the player asked; "friend_update"
// {msg} to the other side of an accepted request, a permission change or a
// removal. Recorded as "friend_request", "friend_respond", "friend_perm",
// "friend_remove".
//
// The book lives for the server's life and is cleared by /__test/reset.

const { json } = require('./http');
const { account_of } = require('./site');

const FRIEND_MAX = 100;
const PERMS = Object.freeze({ visitor: 'Visitor', helper: 'Helper', builder: 'Builder' });
const PID_MAX = 64;
const NAME_MAX = 40;

const is_text = (value, max) => typeof value === 'string' && value.length > 0 && value.length <= max;
const link = (a, b) => `${a}>${b}`;

class FriendBook {
  constructor(ctx) {
    this._ctx = ctx;
    this.reset();
  }

  reset() {
    this._friends = new Map();  // pid -> Set of pids
    this._perm = new Map();     // "owner>friend" -> what friend may do on owner's homestead
    this._requests = new Set(); // "from>to"
    this._befriend('p_tester', 'p_tester2', 'builder', 'visitor');
    this._befriend('p_tester', 'p_sim_wren', null, null);
    this._requests.add(link('p_sim_bob', 'p_tester'));
    this._requests.add(link('p_tester', 'p_sim_elira'));
  }

  _set(pid) {
    if (!this._friends.has(pid)) this._friends.set(pid, new Set());
    return this._friends.get(pid);
  }

  _befriend(a, b, a_lets_b = 'helper', b_lets_a = 'helper') {
    this._set(a).add(b);
    this._set(b).add(a);
    if (a_lets_b) this._perm.set(link(a, b), a_lets_b);
    if (b_lets_a) this._perm.set(link(b, a), b_lets_a);
    this._requests.delete(link(a, b));
    this._requests.delete(link(b, a));
  }

  _unfriend(a, b) {
    this._set(a).delete(b);
    this._set(b).delete(a);
    this._perm.delete(link(a, b));
    this._perm.delete(link(b, a));
  }

  are_friends(a, b) {
    return this._set(a).has(b);
  }

  // {pid, name, account?} of a player or simulated player, or null.
  person(pid) {
    return this._ctx.chat ? this._ctx.chat.person(pid) : null;
  }

  online(pid) {
    const chat = this._ctx.chat;
    if (chat && chat.sim(pid)) return true;
    const account = this._ctx.accounts.find_pid(pid);
    return Boolean(account && this._ctx.hub.io && this._ctx.hub.targets(account.username).length > 0);
  }

  // The player a typed name means: a simulated player by name, else an account by
  // its character name or user name (letter case ignored). `online` false when the
  // account exists but is not connected.
  find_by_name(name) {
    const want = name.trim().toLowerCase();
    const chat = this._ctx.chat;
    const { players } = chat.player_list();
    for (const p of players) {
      if (p.is_bot) continue;
      if (p.name.toLowerCase() === want || (p.account && p.account.toLowerCase() === want)) return { pid: p.pid, online: this.online(p.pid) };
    }
    const account = this._ctx.accounts.find(want);
    if (account) return { pid: account.pid, online: this.online(account.pid) };
    return null;
  }

  state(pid) {
    const row = (other) => {
      const person = this.person(other);
      return { pid: other, name: person ? person.name : other, online: this.online(other) };
    };
    const incoming = [];
    const outgoing = [];
    for (const key of this._requests) {
      const [from, to] = key.split('>');
      if (to === pid) incoming.push(row(from));
      if (from === pid) outgoing.push({ pid: to, name: row(to).name });
    }
    const friends = [...this._set(pid)].map((other) => {
      const entry = row(other);
      const perm = this._perm.get(link(pid, other));
      const their = this._perm.get(link(other, pid));
      if (perm) entry.perm = perm;
      if (their) entry.their_perm = their;
      return entry;
    });
    return { incoming, friends, outgoing, max: FRIEND_MAX };
  }

  push(pid, event, payload) {
    const account = this._ctx.accounts.find_pid(pid);
    if (account && this._ctx.hub.io) this._ctx.hub.emit(account.username, event, [payload]);
  }

  name_of(pid) {
    const person = this.person(pid);
    return person ? person.name : pid;
  }
}

function install(router, ctx) {
  const { records } = ctx;
  const book = ctx.friends;

  const logged_in = (handler) => (req) => {
    const account = account_of(ctx, req.cookies);
    if (!account) return json(401, { error: 'not logged in' });
    return handler(req, account, req.fields());
  };

  router.get('/api/friends', logged_in((req, account) => json(200, book.state(account.pid))));

  router.post('/api/friends/request', logged_in((req, account, fields) => {
    const me = account.pid;
    const refuse = (status, error, extra = {}) => {
      records.add('friend_request', { username: account.username, name: fields.name ?? null, pid: fields.pid ?? null, accepted: false, error });
      return json(status, { error, ...extra });
    };
    let target = null;
    if (is_text(fields.pid, PID_MAX)) {
      if (!book.person(fields.pid)) return refuse(404, 'No such player.');
      target = { pid: fields.pid, online: book.online(fields.pid) };
    } else if (is_text(fields.name, NAME_MAX) && fields.name.trim()) {
      target = book.find_by_name(fields.name);
      if (!target) return refuse(404, `Nobody called ${fields.name.trim()} is in the game.`);
    } else {
      return refuse(400, 'Type a character name.');
    }
    const name = book.name_of(target.pid);
    if (target.pid === me) return refuse(400, "You can't befriend yourself.");
    if (!target.online) return refuse(404, `${name} is not online.`);
    if (book.are_friends(me, target.pid)) return refuse(409, `${name} is already your friend.`);
    if (book._requests.has(link(me, target.pid))) return refuse(200, `You already asked ${name}.`, book.state(me));
    if (book._set(me).size >= FRIEND_MAX) return refuse(409, 'Your friends list is full.');
    records.add('friend_request', { username: account.username, name: fields.name ?? null, pid: target.pid, accepted: true });
    if (book._requests.has(link(target.pid, me))) {
      book._befriend(me, target.pid);
      book.push(target.pid, 'friend_update', { msg: `${book.name_of(me)} is now your friend.` });
      return json(200, { ok: true, msg: `You and ${name} are friends now.`, ...book.state(me) });
    }
    book._requests.add(link(me, target.pid));
    book.push(target.pid, 'friend_request', { name: book.name_of(me), pid: me });
    return json(200, { ok: true, msg: `Friend request sent to ${name}.`, ...book.state(me) });
  }));

  router.post('/api/friends/respond', logged_in((req, account, fields) => {
    if (!is_text(fields.pid, PID_MAX)) return json(400, { error: 'pid must be a player id' });
    const accept = fields.accept === true;
    const me = account.pid;
    records.add('friend_respond', { username: account.username, pid: fields.pid, accept });
    const name = book.name_of(fields.pid);
    if (!book._requests.has(link(fields.pid, me))) {
      if (accept && book.are_friends(me, fields.pid)) return json(200, { ok: true, msg: `${name} is already your friend.`, ...book.state(me) });
      return json(404, { error: 'That request is no longer open.' });
    }
    if (!accept) {
      book._requests.delete(link(fields.pid, me));
      return json(200, { ok: true, ...book.state(me) });
    }
    if (book._set(me).size >= FRIEND_MAX) return json(409, { error: 'Your friends list is full.' });
    book._befriend(me, fields.pid);
    book.push(fields.pid, 'friend_update', { msg: `${book.name_of(me)} accepted your friend request.` });
    return json(200, { ok: true, msg: `You and ${name} are friends now.`, ...book.state(me) });
  }));

  router.post('/api/friends/perm', logged_in((req, account, fields) => {
    const me = account.pid;
    const ok = is_text(fields.pid, PID_MAX) && book.are_friends(me, fields.pid);
    const perm = typeof fields.perm === 'string' && Object.hasOwn(PERMS, fields.perm) ? fields.perm : null;
    records.add('friend_perm', { username: account.username, pid: fields.pid ?? null, perm: fields.perm ?? null, accepted: ok && Boolean(perm) });
    if (!ok) return json(404, { error: 'That player is not your friend.' });
    if (!perm) return json(400, { error: 'Choose Visitor, Helper or Builder.' });
    book._perm.set(link(me, fields.pid), perm);
    book.push(fields.pid, 'friend_update', { msg: `${book.name_of(me)} made you a ${PERMS[perm]} on their homestead.` });
    return json(200, { ok: true, msg: `${book.name_of(fields.pid)} is now a ${PERMS[perm]} on your homestead.` });
  }));

  router.post('/api/friends/remove', logged_in((req, account, fields) => {
    const me = account.pid;
    if (!is_text(fields.pid, PID_MAX)) return json(400, { error: 'pid must be a player id' });
    const name = book.name_of(fields.pid);
    if (book.are_friends(me, fields.pid)) {
      book._unfriend(me, fields.pid);
      records.add('friend_remove', { username: account.username, pid: fields.pid, what: 'friend' });
      book.push(fields.pid, 'friend_update', {});
      return json(200, { ok: true, msg: `${name} is no longer your friend.`, ...book.state(me) });
    }
    if (book._requests.delete(link(me, fields.pid))) {
      records.add('friend_remove', { username: account.username, pid: fields.pid, what: 'request' });
      return json(200, { ok: true, msg: `Request to ${name} cancelled.`, ...book.state(me) });
    }
    return json(404, { error: `${name} is not on your list.` });
  }));
}

module.exports = { FRIEND_MAX, FriendBook, PERMS, install };
