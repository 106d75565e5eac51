'use strict';
// Moderation for administrators: the players' bug reports and feature requests
// (the reports of lib/feedback.js), every player account, and bans of a
// player's last known address.
//
// Routes (through the admin gate of admin.js):
//   GET    /api/admin/bugs                  {bugs}: every report of both kinds, newest first
//   POST   /api/admin/bug/<id>/status       {status open|in_progress|resolved|wont_fix}  {ok}
//   DELETE /api/admin/bug/<id>              {ok}
//   GET    /api/admin/players               {players: [{id, username, email, email_verified, last_ip,
//          play_time_fmt, last_seen, ban_count, is_admin}]}: the test accounts, then GENERATED
//          made-up players (some without an e-mail, an address or a last visit; one named with
//          a blank and a "/"; ban counts 0, 1 and 3, and one null)
//   POST   /api/admin/user/<username>/clear-stash-pin  {ok, had_pin}: the account's stash PIN
//   DELETE /api/admin/user/<username>       {ok}: the player leaves this list (a test account can
//          still log in); administrators cannot be deleted (403 {error})
//   GET    /api/admin/bans                  {bans: [{id, ip_address, banned_by, reason, duration,
//          expires_at, is_active}]}, newest first: a ban is active until `expires_at` ("YYYY-MM-DD
//          HH:MM:SS", UTC; null for a lifetime ban) has passed; a fresh server has active, lifetime
//          and expired bans
//   POST   /api/admin/ban {ip, reason, duration}  {success, id}: `duration` a key of DURATIONS,
//          `ip` an IPv4 or IPv6 address, `reason` at most 200 characters; the player last seen
//          from the address gets one more ban on their count. Bans are kept and listed; they
//          never stop a login on this loopback server
//   DELETE /api/admin/ban/<id>              {ok}: the ban is lifted (no longer active)
// Unknown players, reports and bans are 404 {error}; other bad input 400 {error}. Recorded as
// "admin_moderation" (`username`, `action`, `target`, `ok`).

const { json } = require('./http');
const { ACCOUNTS } = require('./accounts');
const { stash_of } = require('./stash');

const STATUSES = ['open', 'in_progress', 'resolved', 'wont_fix'];
const DURATIONS = { '5min': 5 * 60, '30min': 30 * 60, '1hour': 3600, '24hours': 24 * 3600, '1week': 7 * 24 * 3600, lifetime: null };
const GENERATED = 40;
const REASON_MAX = 200;
const FIRST = ['Aldric', 'Brena', 'Cato', 'Dagny', 'Edda', 'Fenn', 'Gisla', 'Hakon', 'Ilse', 'Jory'];
const LAST = ['Vale', 'Stone', 'Marsh', 'Frost'];

const pad = (n) => String(n).padStart(2, '0');
const stamp = (ms) => {
  const d = new Date(ms);
  return `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())} ${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`;
};
const parse_stamp = (text) => Date.parse(`${text.replace(' ', 'T')}Z`);
const hm = (minutes) => `${Math.floor(minutes / 60)}h ${minutes % 60}m`;
const is_ip = (text) => /^(\d{1,3})(\.\d{1,3}){3}$/.test(text) && text.split('.').every((p) => Number(p) <= 255)
  || (/^[0-9a-f:]+$/i.test(text) && text.includes(':') && text.length <= 39);

function seed_players(now) {
  const out = ACCOUNTS.map((a, i) => ({
    id: i + 1,
    username: a.username,
    email: `${a.username}@nadrel.test`,
    email_verified: a.state !== 'unverified',
    last_ip: a.username === 'locked' ? null : '127.0.0.1',
    play_time_fmt: hm(60 + i * 37),
    last_seen: stamp(now - (i + 1) * 3600 * 1000),
    ban_count: a.state === 'locked' ? 1 : 0,
    is_admin: Boolean(a.is_admin),
  }));
  for (let i = 0; i < GENERATED; i += 1) {
    const id = 100 + i;
    const name = i === 7 ? 'Sir Lance/lot' : `${FIRST[i % FIRST.length]}${LAST[Math.floor(i / FIRST.length) % LAST.length]}${i >= 20 ? i : ''}`;
    const ban_count = i % 13 === 5 ? null : [0, 0, 0, 1, 0, 3, 0, 0, 1, 0][i % 10];
    out.push({
      id,
      username: name,
      email: i % 6 === 2 ? null : `${name.toLowerCase().replace(/[^a-z0-9]/g, '.')}@mail.example`,
      email_verified: i % 4 !== 1,
      last_ip: i % 9 === 4 ? null : i % 11 === 6 ? '' : `203.0.113.${(i * 7) % 250 + 2}`,
      play_time_fmt: hm((i * 97) % 3000),
      last_seen: i % 8 === 3 ? null : stamp(now - (i * 5 + 2) * 3600 * 1000),
      ban_count,
      is_admin: false,
    });
  }
  return out;
}

function seed_bans(now) {
  const ban = (id, ip, by, reason, duration, started_ago_s) => {
    const start = now - started_ago_s * 1000;
    const length = DURATIONS[duration];
    return { id, ip_address: ip, banned_by: by, reason, duration, created_at: stamp(start), expires_at: length === null ? null : stamp(start + length * 1000), lifted: false };
  };
  return [
    ban(4, '203.0.113.37', 'admin', 'Gold selling in world chat', '24hours', 3600),
    ban(3, '198.51.100.23', 'admin', null, 'lifetime', 30 * 24 * 3600),
    ban(2, '203.0.113.9', 'Elira', 'Spam', '1week', 2 * 24 * 3600),
    ban(1, '192.0.2.44', 'admin', 'Botting', '30min', 3 * 24 * 3600),
  ];
}

class Moderation {
  constructor(ctx) {
    this._ctx = ctx;
    this.reset();
  }

  reset() {
    const now = Date.now();
    this.players = seed_players(now);
    this.bans = seed_bans(now);
    this._next_ban = 10;
  }

  ban_rows() {
    const now = Date.now();
    return this.bans.map(({ lifted, created_at, ...b }) => ({
      ...b,
      is_active: !lifted && (b.expires_at === null || parse_stamp(b.expires_at) > now),
    }));
  }

  find_player(username) {
    return this.players.find((p) => p.username === username) || null;
  }
}

function install(ctx) {
  const admin = ctx.admin;
  const mod = ctx.moderation;
  const note = (account, action, target, ok, extra = {}) => ctx.records.add('admin_moderation', { username: account.username, action, target, ok, ...extra });
  const refuse = (account, action, target, status, error) => {
    note(account, action, target, false, { error });
    return json(status, { error });
  };
  const reports = () => ctx.feedback._reports;
  const report_of = (params) => reports().find((r) => String(r.id) === params.id) || null;

  admin.get('/api/admin/bugs', () => json(200, { bugs: reports().map((r) => ctx.feedback.row(r, '')) }));

  admin.post('/api/admin/bug/:id/status', (req, account, params) => {
    const report = report_of(params);
    if (!report) return refuse(account, 'status', params.id, 404, 'No such report.');
    const { status } = req.fields();
    if (!STATUSES.includes(status)) return refuse(account, 'status', params.id, 400, `A status is one of ${STATUSES.join(', ')}.`);
    report.status = status;
    note(account, 'status', report.id, true, { status });
    return json(200, { ok: true });
  });

  admin.del('/api/admin/bug/:id', (req, account, params) => {
    const report = report_of(params);
    if (!report) return refuse(account, 'delete_report', params.id, 404, 'No such report.');
    ctx.feedback._reports = reports().filter((r) => r !== report);
    note(account, 'delete_report', report.id, true);
    return json(200, { ok: true });
  });

  admin.get('/api/admin/players', () => json(200, { players: mod.players }));

  admin.post('/api/admin/user/:username/clear-stash-pin', (req, account, params) => {
    const player = mod.find_player(params.username);
    if (!player) return refuse(account, 'clear_pin', params.username, 404, 'No such player.');
    let had_pin = false;
    if (ctx.accounts.find(player.username) && ctx.party) {
      const stash = stash_of(ctx.party.model_of(player.username));
      had_pin = stash.pin !== null;
      stash.pin = null;
      if (stash.unlocked && stash.unlocked.clear) stash.unlocked.clear();
    }
    note(account, 'clear_pin', player.username, true, { had_pin });
    return json(200, { ok: true, had_pin });
  });

  admin.del('/api/admin/user/:username', (req, account, params) => {
    const player = mod.find_player(params.username);
    if (!player) return refuse(account, 'delete_user', params.username, 404, 'No such player.');
    if (player.is_admin) return refuse(account, 'delete_user', player.username, 403, "Administrators can't be deleted.");
    mod.players = mod.players.filter((p) => p !== player);
    note(account, 'delete_user', player.username, true);
    return json(200, { ok: true });
  });

  admin.get('/api/admin/bans', () => json(200, { bans: mod.ban_rows() }));

  admin.post('/api/admin/ban', (req, account) => {
    const f = req.fields();
    const ip = typeof f.ip === 'string' ? f.ip.trim() : '';
    if (!ip || !is_ip(ip)) return refuse(account, 'ban', ip, 400, 'Give the address to ban.');
    if (!Object.prototype.hasOwnProperty.call(DURATIONS, f.duration)) return refuse(account, 'ban', ip, 400, `A duration is one of ${Object.keys(DURATIONS).join(', ')}.`);
    const reason = typeof f.reason === 'string' ? f.reason.trim() : '';
    if ([...reason].length > REASON_MAX) return refuse(account, 'ban', ip, 400, `A reason is at most ${REASON_MAX} characters.`);
    const now = Date.now();
    const length = DURATIONS[f.duration];
    const ban = {
      id: mod._next_ban++, ip_address: ip, banned_by: account.username, reason: reason || null, duration: f.duration,
      created_at: stamp(now), expires_at: length === null ? null : stamp(now + length * 1000), lifted: false,
    };
    mod.bans.unshift(ban);
    for (const p of mod.players) if (p.last_ip === ip) p.ban_count = (p.ban_count || 0) + 1;
    note(account, 'ban', ip, true, { duration: f.duration, id: ban.id });
    return json(200, { success: true, id: ban.id });
  });

  admin.del('/api/admin/ban/:id', (req, account, params) => {
    const ban = mod.bans.find((b) => String(b.id) === params.id);
    if (!ban) return refuse(account, 'unban', params.id, 404, 'No such ban.');
    ban.lifted = true;
    note(account, 'unban', ban.id, true);
    return json(200, { ok: true });
  });
}

module.exports = { DURATIONS, GENERATED, Moderation, STATUSES, install };
