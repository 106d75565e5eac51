'use strict';
// The fixed test accounts and the website's login state: which session cookie
// belongs to which account, and which login attempts wait for their e-mailed code.
// Everything lives in memory and goes with a reset or a restart.

const crypto = require('node:crypto');

const TEST_PASSWORD = 'tester-pass';

// state: "ok", "unverified" (e-mail never confirmed) or "locked".
const ACCOUNTS = Object.freeze([
  { username: 'tester', password: TEST_PASSWORD, pid: 'p_tester', state: 'ok' },
  { username: 'tester2', password: TEST_PASSWORD, pid: 'p_tester2', state: 'ok' },
  { username: 'tester2fa', password: TEST_PASSWORD, pid: 'p_tester2fa', state: 'ok', second_step: true },
  { username: 'unverified', password: TEST_PASSWORD, pid: 'p_unverified', state: 'unverified' },
  { username: 'locked', password: TEST_PASSWORD, pid: 'p_locked', state: 'locked' },
  { username: 'admin', password: 'admin-pass', pid: 'p_admin', state: 'ok', is_admin: true, can_admin: true },
].map(Object.freeze));

function new_token() {
  return crypto.randomBytes(24).toString('hex');
}

// Compares without an early exit, so the time taken says nothing about the text.
function same_text(a, b) {
  const ha = crypto.createHash('sha256').update(String(a)).digest();
  const hb = crypto.createHash('sha256').update(String(b)).digest();
  return crypto.timingSafeEqual(ha, hb);
}

// What the players changed about their accounts (the routes are account_security.js's): a new
// password, admin mode, two-step login and the name tags.
class AccountChanges {
  constructor() {
    this.reset();
  }

  reset() {
    this._password = new Map();
    this._admin = new Map();
    this._twofa = new Map();
    this._starting = new Set();
    this._tags = new Map();
  }

  password_of(account) {
    return this._password.has(account.username) ? this._password.get(account.username) : account.password;
  }

  set_password(account, password) {
    this._password.set(account.username, password);
  }

  // Admin mode as it stands: the account's own flag until the player switched it.
  is_admin(account) {
    if (!account.can_admin) return Boolean(account.is_admin);
    return this._admin.has(account.username) ? this._admin.get(account.username) : Boolean(account.is_admin);
  }

  set_admin(account, on) {
    this._admin.set(account.username, Boolean(on));
  }

  // Whether a login of this account asks for the e-mailed code.
  twofa_on(account) {
    return this._twofa.has(account.username) ? this._twofa.get(account.username) : Boolean(account.second_step);
  }

  set_twofa(account, on) {
    this._twofa.set(account.username, Boolean(on));
    this._starting.delete(account.username);
  }

  start_twofa(account) {
    this._starting.add(account.username);
  }

  twofa_started(account) {
    return this._starting.has(account.username);
  }

  tags_of(username) {
    return this._tags.get(username) || { hide_title: false, hide_guild: false };
  }

  set_tags(username, tags) {
    this._tags.set(username, { hide_title: Boolean(tags.hide_title), hide_guild: Boolean(tags.hide_guild) });
  }

  static email_of(account) {
    return `${account.username}@nadrel.test`;
  }
}

class Accounts {
  constructor() {
    this._by_name = new Map(ACCOUNTS.map((account) => [account.username, account]));
    this._logins = new Map();
    this._pending = new Map();
    this.changes = new AccountChanges();
  }

  find(username) {
    return this._by_name.get(username) || null;
  }

  find_pid(pid) {
    for (const account of this._by_name.values()) if (account.pid === pid) return account;
    return null;
  }

  // The account when the name exists and the password is right, else null.
  check_password(username, password) {
    const account = typeof username === 'string' ? this.find(username) : null;
    if (!account || typeof password !== 'string') return null;
    return same_text(this.changes.password_of(account), password) ? account : null;
  }

  // Admin mode as it stands (the player may have switched it).
  is_admin(account) {
    return this.changes.is_admin(account);
  }

  // Whether logging in asks for the e-mailed code.
  second_step(account) {
    return this.changes.twofa_on(account);
  }

  // Public facts of an account, as GET /api/me gives them.
  record(account) {
    return {
      username: account.username,
      is_admin: this.is_admin(account),
      can_admin: Boolean(account.can_admin),
      pid: account.pid,
    };
  }

  start_login(account) {
    const token = new_token();
    this._logins.set(token, account.username);
    return token;
  }

  account_for_token(token) {
    if (typeof token !== 'string' || !token) return null;
    const name = this._logins.get(token);
    return name ? this.find(name) : null;
  }

  end_login(token) {
    this._logins.delete(token);
  }

  start_pending(account) {
    const token = new_token();
    this._pending.set(token, { username: account.username, resends: 0 });
    return token;
  }

  pending(token) {
    if (typeof token !== 'string' || !token) return null;
    return this._pending.get(token) || null;
  }

  end_pending(token) {
    this._pending.delete(token);
  }

  reset() {
    this._logins.clear();
    this._pending.clear();
    this.changes.reset();
  }
}

module.exports = { ACCOUNTS, AccountChanges, Accounts, TEST_PASSWORD, same_text };
