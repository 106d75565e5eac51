'use strict';
// The administrators' live controls: the world boss, a broadcast to every player
// in a game, the two server switches, every region opened or closed for the
// administrator's hero, and the server's logs.
//
// Routes (through the admin gate of admin.js):
//   GET  /api/admin/world-boss-status  {boss: {name, region, time_remaining} | null}: the boss of
//        the world map (lib/world_map.js), `region` its region's name and `time_remaining` the
//        time left as text ("24m 10s"); it counts down and, run out, is gone from here and
//        from the world map alike
//   POST /api/admin/spawn-world-boss   {success, boss_name, region}: a boss of BOSSES in a region,
//        up for BOSS_MINUTES; refused (409 {error}) while one is up
//   POST /api/admin/clear-world-boss   {success}; 409 {error} when none is up
//   POST /api/admin/broadcast {message} {success, recipients}: a "chat_message" from "★ SERVER"
//        to every player in a game; 1 to 200 characters after trimming
//   GET  /api/admin/settings           {web_client_enabled, premium_shop_enabled}
//   POST /api/admin/settings {one key: boolean}  {success, ...settings}; `premium_shop_enabled`
//        opens and closes the players' paid-items shop (lib/premium.js)
//   POST /api/admin/unlock-all-regions {session_id}  {success, message, unlocked_count}
//   POST /api/admin/lock-all-regions   {session_id}  {success, message, locked_count}: the world
//        map's regions, all open, or all but the first; the session must be the caller's live one
//   GET  /api/admin/logs?lines=N&source=KEY  {lines}: the last N (1 to 1000, default 200) lines of
//        a source, each written from the server's own request log in that source's style: "app",
//        "nginx-access", "nginx-errors" (answers of 400 and above), "tunnel" (socket
//        connections), "mysql" (requests that change data). Lines carry the method, the path
//        without its query, the status and the time taken, never a body, a cookie or a query.
// Bad input is refused with 400 {error}. Recorded as "admin_tool" (`username`, `action`, `ok`).

const { json } = require('./http');
const { REGIONS } = require('./world_map');

const BOSSES = ['Frostwyrm Specter', 'Magma Colossus', 'Tide Leviathan', 'Bone Tyrant', 'Ashen Roc', 'Gloam Matriarch'];
const BOSS_MINUTES = 30;
const BROADCAST_MAX = 200;
const LOG_KEEP = 1000;
const LOG_SOURCES = ['app', 'nginx-access', 'nginx-errors', 'tunnel', 'mysql'];
const SWITCHES = ['web_client_enabled', 'premium_shop_enabled'];
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

const pad = (n, w = 2) => String(n).padStart(w, '0');

function left_text(seconds) {
  const s = Math.max(0, Math.ceil(seconds));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return h > 0 ? `${h}h ${m}m` : `${m}m ${s % 60}s`;
}

// The server's own request log: method, path (no query), status, time taken, the
// kind of client; nothing that a request carried.
class RequestLog {
  constructor() {
    this.reset();
  }

  reset() {
    this._entries = [];
  }

  add(entry) {
    this._entries.push({ at: new Date(), ...entry });
    if (this._entries.length > LOG_KEEP) this._entries.splice(0, this._entries.length - LOG_KEEP);
  }

  static line(source, e) {
    const d = e.at;
    const iso = d.toISOString().replace(/\.\d+Z$/, 'Z');
    const slash = `${d.getUTCFullYear()}/${pad(d.getUTCMonth() + 1)}/${pad(d.getUTCDate())} ${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`;
    const clf = `${pad(d.getUTCDate())}/${MONTHS[d.getUTCMonth()]}/${d.getUTCFullYear()}:${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())} +0000`;
    if (source === 'app') return `${iso} ${e.status >= 500 ? 'ERROR' : e.status >= 400 ? 'WARN' : 'INFO'} ${e.method} ${e.path} ${e.status} ${e.ms}ms`;
    if (source === 'nginx-access') return `127.0.0.1 - - [${clf}] "${e.method} ${e.path} HTTP/1.1" ${e.status} ${e.bytes} "-" "${e.agent}"`;
    if (source === 'nginx-errors') return `${slash} [${e.status >= 500 ? 'error' : 'warn'}] upstream answered ${e.status} to "${e.method} ${e.path} HTTP/1.1", client: 127.0.0.1`;
    if (source === 'tunnel') return `${iso} INF ${e.kind === 'upgrade' ? 'upgraded to websocket' : 'polling'} ${e.path} from 127.0.0.1`;
    return `${iso} 0 [Note] ${e.method === 'DELETE' ? 'DELETE' : e.method === 'PUT' ? 'UPDATE' : 'INSERT'} by ${e.method} ${e.path} (${e.status})`;
  }

  lines(source, n) {
    const keep = (e) => {
      if (source === 'tunnel') return e.kind === 'upgrade' || e.kind === 'socket';
      if (e.kind !== 'http') return false;
      if (source === 'nginx-errors') return e.status >= 400;
      if (source === 'mysql') return ['POST', 'PUT', 'DELETE'].includes(e.method) && e.status < 400;
      return true;
    };
    return this._entries.filter(keep).slice(-n).map((e) => RequestLog.line(source, e));
  }
}

class AdminTools {
  constructor(ctx) {
    this._ctx = ctx;
    this.reset();
  }

  reset() {
    this.web_client_enabled = true;
    this._next_boss = 0;
    this._boss = null;
    this._boss_until = 0;
  }

  // The world map's boss with its end, which runs from when this model first saw it.
  _current() {
    const map = this._ctx.world_map;
    if (!map || !map.boss) return null;
    if (map.boss !== this._boss) {
      this._boss = map.boss;
      const seconds = Number.isFinite(map.boss.time_remaining) ? map.boss.time_remaining : BOSS_MINUTES * 60;
      this._boss_until = Date.now() + seconds * 1000;
    }
    const left = (this._boss_until - Date.now()) / 1000;
    if (left <= 0) {
      map.boss = null;
      this._boss = null;
      return null;
    }
    map.boss.time_remaining = Math.ceil(left);
    return map.boss;
  }

  boss_status() {
    const boss = this._current();
    if (!boss) return null;
    const region = REGIONS[boss.region];
    return { name: boss.name, region: region ? region.name : String(boss.region), time_remaining: left_text(boss.time_remaining) };
  }

  spawn(minutes = BOSS_MINUTES) {
    if (this._current()) return null;
    const name = BOSSES[this._next_boss % BOSSES.length];
    const region = (this._next_boss * 3 + 2) % REGIONS.length;
    this._next_boss += 1;
    this._ctx.world_map.boss = { name, region, time_remaining: minutes * 60 };
    this._current();
    return { name, region: REGIONS[region].name };
  }

  clear() {
    if (!this._current()) return false;
    this._ctx.world_map.boss = null;
    this._boss = null;
    return true;
  }

  settings() {
    return { web_client_enabled: this.web_client_enabled, premium_shop_enabled: !this._ctx.premium.closed };
  }
}

function install(ctx) {
  const admin = ctx.admin;
  const tools = ctx.admin_tools;
  const note = (account, action, ok, extra = {}) => ctx.records.add('admin_tool', { username: account.username, action, ok, ...extra });
  const refuse = (account, action, status, error) => {
    note(account, action, false, { error });
    return json(status, { error });
  };

  admin.get('/api/admin/world-boss-status', () => json(200, { boss: tools.boss_status() }));

  admin.post('/api/admin/spawn-world-boss', (req, account) => {
    const spawned = tools.spawn();
    if (!spawned) return refuse(account, 'spawn', 409, 'A world boss is already up: clear it first.');
    note(account, 'spawn', true, { boss: spawned.name });
    return json(200, { success: true, boss_name: spawned.name, region: spawned.region });
  });

  admin.post('/api/admin/clear-world-boss', (req, account) => {
    if (!tools.clear()) return refuse(account, 'clear', 409, 'No world boss is up.');
    note(account, 'clear', true);
    return json(200, { success: true });
  });

  admin.post('/api/admin/broadcast', (req, account) => {
    const f = req.fields();
    const message = typeof f.message === 'string' ? f.message.trim() : '';
    if (!message) return refuse(account, 'broadcast', 400, 'Enter a message.');
    if ([...message].length > BROADCAST_MAX) return refuse(account, 'broadcast', 400, `A broadcast is at most ${BROADCAST_MAX} characters.`);
    const recipients = ctx.chat.server_notice(message);
    note(account, 'broadcast', true, { message, recipients });
    return json(200, { success: true, recipients });
  });

  admin.get('/api/admin/settings', () => json(200, tools.settings()));

  admin.post('/api/admin/settings', (req, account) => {
    const f = req.fields();
    const keys = f && typeof f === 'object' ? Object.keys(f) : [];
    if (keys.length !== 1 || !SWITCHES.includes(keys[0])) return refuse(account, 'settings', 400, `Send one of ${SWITCHES.join(', ')}.`);
    const [key] = keys;
    if (typeof f[key] !== 'boolean') return refuse(account, 'settings', 400, `${key} is on or off (true or false).`);
    if (key === 'web_client_enabled') tools.web_client_enabled = f[key];
    else ctx.premium.closed = !f[key];
    note(account, 'settings', true, { key, on: f[key] });
    return json(200, { success: true, ...tools.settings() });
  });

  const regions = (action) => (req, account) => {
    const f = req.fields();
    const id = typeof f.session_id === 'string' ? f.session_id : '';
    const found = id ? ctx.sessions.lookup(id, account.username) : { status: 'unknown' };
    if (found.status !== 'live') return refuse(account, action, 400, 'That game session has ended.');
    const map = ctx.world_map;
    const hero = ctx.chat ? ctx.chat.name_of(account.username) : account.username;
    if (action === 'unlock') {
      const count = REGIONS.length - map.unlocked;
      map.unlocked = REGIONS.length;
      note(account, action, true, { count });
      return json(200, { success: true, message: `Every region is open to ${hero}`, unlocked_count: count });
    }
    const count = map.unlocked - 1;
    map.unlocked = 1;
    map.cleared = map.cleared.filter((i) => i < 1);
    note(account, action, true, { count });
    return json(200, { success: true, message: `${hero} is back to the first region`, locked_count: Math.max(count, 0) });
  };
  admin.post('/api/admin/unlock-all-regions', regions('unlock'));
  admin.post('/api/admin/lock-all-regions', regions('lock'));

  admin.get('/api/admin/logs', (req) => {
    const source = req.query.source === undefined ? 'app' : req.query.source;
    if (!LOG_SOURCES.includes(source)) return json(400, { error: `No log source "${String(source).slice(0, 40)}".` });
    const n = req.query.lines === undefined ? 200 : Number(req.query.lines);
    if (!Number.isInteger(n) || n < 1 || n > LOG_KEEP) return json(400, { error: `lines is 1 to ${LOG_KEEP}.` });
    return json(200, { lines: ctx.request_log.lines(source, n) });
  });
}

module.exports = { AdminTools, BOSSES, LOG_SOURCES, RequestLog, install, left_text };
