'use strict';
// Game sessions: one live session per player at a time. A session is opened (or
// resumed) over HTTP, joined over the socket and answered through
// /api/session/input. A session that a newer one replaced is remembered as
// retired, so a late join for it can be told apart from a made-up id.

const crypto = require('node:crypto');

class GameSessions {
  constructor() {
    this._live = new Map();
    this._by_user = new Map();
    this._retired = new Map();
    // Each player's heroes, kept across fresh sessions until the server is reset.
    this._heroes = new Map();
  }

  // Resumes the player's live session when asked and one exists; otherwise opens a
  // fresh one and retires the old. Gives {session, resumed, retired_id}.
  open(username, { resume }) {
    const current = this._by_user.get(username);
    if (resume && current) {
      current.resumes += 1;
      return { session: current, resumed: true, retired_id: null };
    }
    let retired_id = null;
    if (current) {
      retired_id = current.session_id;
      this._live.delete(retired_id);
      this._retired.set(retired_id, { username });
    }
    const session = {
      session_id: `s_${crypto.randomBytes(8).toString('hex')}`,
      username,
      resumes: 0,
      choices: [],
    };
    this._live.set(session.session_id, session);
    this._by_user.set(username, session);
    return { session, resumed: false, retired_id };
  }

  // "live" (and the session), "retired", or "unknown", as seen by one player: a
  // session of somebody else is unknown to them.
  lookup(session_id, username) {
    const live = this._live.get(session_id);
    if (live) return live.username === username ? { status: 'live', session: live } : { status: 'unknown' };
    const retired = this._retired.get(session_id);
    if (retired && retired.username === username) return { status: 'retired' };
    return { status: 'unknown' };
  }

  // Every live session.
  all() {
    return [...this._live.values()];
  }

  get(session_id) {
    return this._live.get(session_id) || null;
  }

  // The player's heroes; `make` gives the starting set the first time.
  heroes_of(username, make) {
    if (!this._heroes.has(username)) this._heroes.set(username, make());
    return this._heroes.get(username);
  }

  of_user(username) {
    return this._by_user.get(username) || null;
  }

  list() {
    return [...this._live.values()].map((session) => ({
      session_id: session.session_id,
      username: session.username,
      resumes: session.resumes,
      choices: [...session.choices],
    }));
  }

  reset() {
    this._live.clear();
    this._by_user.clear();
    this._retired.clear();
    this._heroes.clear();
  }
}

module.exports = { GameSessions };
