'use strict';
// The daily chest as administrators see it, and the schedule of server events.
//
// Routes (behind the administrators' gate of admin.js):
//   GET  /api/admin/chest-status       {total, available, on_cooldown}: every player of the gifts'
//        list, counted from the daily chest's own state (daily.js): available until today's chest is
//        opened; a third of the generated players opened theirs before the first look
//   POST /api/admin/chest-reset        {success}: every daily chest can be opened again
//   GET  /api/admin/chest-finds        {total_today, total_gold, total_potions, recent: [{username,
//        gold_amount, had_potion, found_at}]}: hidden chests found in the world today, newest
//        first (opening one in the world adds a find)
//   POST /api/admin/chest-finds/clear  {success}: empties that log
//   GET  /api/admin/events             {events: [{id, event_type, title, description, start_time,
//        end_time, recurrence, settings}]}, newest start first. A fresh server has every type, in
//        both time forms ("YYYY-MM-DDTHH:MM" and with a blank), running, coming and fifteen past
//   POST /api/admin/events             {event_type, title, description?, start_time, end_time,
//        settings?, recurrence?}: {success, id, message}
//   POST /api/admin/events/trigger     {event_id}: starts it now (an event already over also
//        gets a new end two hours ahead)
//   PUT  /api/admin/events/<id>        {end_time}
//   DELETE /api/admin/events/<id>
// Times are the server's local time without a zone, "YYYY-MM-DD HH:MM" with a blank or a "T"
// (seconds allowed) and kept as sent. Refusals carry `error`: 404 for an unknown event, 400 for a
// type, a recurrence or a setting it does not know, a time it cannot read or an end not after the
// start. Every change is recorded as "admin_event" (`username`, `action`, `id`, `error`).

const { json } = require('./http');
const { ACCOUNTS } = require('./accounts');

const EVENT_TYPES = ['exp_boost', 'gold_boost', 'double_drop', 'dungeon_discount', 'free_heal', 'world_boss_rush', 'holiday', 'custom'];
const RECURRENCES = ['daily', 'weekly', 'weekend', 'weekday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday', 'sunday'];
const TITLE_MAX = 100;
const DESCRIPTION_MAX = 500;
const HOUR_MS = 3600 * 1000;
const DAY_MS = 24 * HOUR_MS;

const pad = (n) => String(n).padStart(2, '0');

// A moment as local time text; `sep` goes between the date and the time.
function local_text(ms, sep = ' ') {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}${sep}${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

// Local time text back to a moment, or null when it cannot be read.
function parse_local(text) {
  if (typeof text !== 'string') return null;
  const m = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2}))?$/.exec(text.trim());
  if (!m) return null;
  const [y, mo, d, h, mi, s] = m.slice(1).map((v) => (v === undefined ? 0 : Number(v)));
  const date = new Date(y, mo - 1, d, h, mi, s);
  if (date.getFullYear() !== y || date.getMonth() !== mo - 1 || date.getDate() !== d || h > 23 || mi > 59 || s > 59) return null;
  return date.getTime();
}

// The schedule of a fresh server around `now`: [type, title, start offset, length, recurrence, settings].
function seed_events(now) {
  const h = HOUR_MS;
  const d = DAY_MS;
  const rows = [
    ['exp_boost', 'Weekend EXP Boost', -2 * h, 6 * h, 'weekend', { multiplier: 2 }],
    ['gold_boost', 'Gold Rush Hour', -30 * 60 * 1000, 2 * h, null, { multiplier: 1.5 }],
    ['double_drop', 'Double Drops in the Marsh', -d, 3 * d, '', {}],
    ['dungeon_discount', 'Crypt Keys Half Price', 5 * h, 12 * h, null, { discount_pct: 25 }],
    ['free_heal', 'Healers Rest Day', d, d, 'sunday', {}],
    ['world_boss_rush', 'Titans Awake', 2 * d, 4 * h, null, {}],
    ['holiday', 'Midwinter Lights', 6 * d, 7 * d, null, {}],
    ['custom', 'Fishing Contest <Brightwater>', 3 * d + 2 * h, 3 * h, 'weekly', {}],
    ['exp_boost', 'Evening EXP', 10 * h, 3 * h, 'daily', { multiplier: 2.5 }],
  ];
  // Fifteen past events, newest first, every type among them.
  const past_types = [...EVENT_TYPES, 'exp_boost', 'gold_boost', 'dungeon_discount', 'lunar_tide', 'double_drop', 'holiday', 'custom'];
  past_types.forEach((type, i) => {
    const settings = type === 'exp_boost' || type === 'gold_boost' ? { multiplier: 1 + ((i % 4) + 1) * 0.5 }
      : type === 'dungeon_discount' ? { discount_pct: 10 + i * 5 } : {};
    rows.push([type, `Past event ${i + 1}: ${type.replace(/_/g, ' ')}`, -(i + 2) * d, 6 * h, i % 3 === 0 ? 'weekly' : null, settings]);
  });
  return rows.map(([event_type, title, start, length, recurrence, settings], i) => {
    const sep = i % 2 === 0 ? 'T' : ' ';
    return {
      id: i + 1, event_type, title, description: '', start_time: local_text(now + start, sep),
      // The eleventh past event lost its end time.
      end_time: i === 19 ? null : local_text(now + start + length, sep), recurrence, settings,
    };
  });
}

function seed_finds(now) {
  const rows = [['tester2', 180, true, 0.5], ['tester', 75, false, 1.2], ['Wren', 320, true, 2.4], ['Bob', 40, false, 4.1]];
  return rows.map(([username, gold_amount, had_potion, hours_ago]) => ({
    username, gold_amount, had_potion, found_at: local_text(Math.max(now - hours_ago * HOUR_MS, new Date(now).setHours(0, 0, 0, 0))),
  }));
}

class AdminEvents {
  constructor(ctx) {
    this._ctx = ctx;
    this.now_ms = () => Date.now();
    this.reset();
  }

  reset() {
    const now = this.now_ms();
    this.events = seed_events(now);
    this._next_id = this.events.length + 1;
    this.finds = seed_finds(now);
    this._seeded = false;
  }

  // A find of a hidden chest in the world.
  chest_found(username, gold_amount, had_potion) {
    this.finds.unshift({ username, gold_amount, had_potion: Boolean(had_potion), found_at: local_text(this.now_ms()) });
  }

  // Every player of the gifts' list, counted from the daily chest's own state; the first time
  // after a reset every third generated player has opened today's chest already.
  chest_status() {
    const daily = this._ctx.daily;
    const names = this._ctx.admin_gifts ? this._ctx.admin_gifts.usernames() : ACCOUNTS.map((a) => a.username);
    if (!this._seeded) {
      const tests = new Set(ACCOUNTS.map((a) => a.username));
      names.filter((n) => !tests.has(n)).forEach((n, i) => {
        if (i % 3 === 0) daily.state_of(n).chest_open = true;
      });
      this._seeded = true;
    }
    const total = names.length;
    const on_cooldown = names.filter((n) => daily.state_of(n).chest_open).length;
    return { total, available: total - on_cooldown, on_cooldown };
  }

  chest_finds() {
    const today = local_text(this.now_ms()).slice(0, 10);
    const recent = this.finds.filter((f) => f.found_at.startsWith(today));
    return {
      total_today: recent.length,
      total_gold: recent.reduce((sum, f) => sum + f.gold_amount, 0),
      total_potions: recent.filter((f) => f.had_potion).length,
      recent: recent.map((f) => ({ ...f })),
    };
  }

  listed() {
    const key = (e) => parse_local(e.start_time) || 0;
    return [...this.events].sort((a, b) => key(b) - key(a) || b.id - a.id).map((e) => JSON.parse(JSON.stringify(e)));
  }

  find(id) {
    return this.events.find((e) => e.id === id) || null;
  }
}

// The settings an event of this type carries, or an error text.
function settings_of(type, settings) {
  if (settings === undefined || settings === null) settings = {};
  if (typeof settings !== 'object' || Array.isArray(settings)) return { error: 'settings must be an object.' };
  if (type === 'exp_boost' || type === 'gold_boost') {
    const m = settings.multiplier;
    if (typeof m !== 'number' || !(m >= 1 && m <= 10) || Math.round(m * 2) !== m * 2) return { error: 'The multiplier must be 1 to 10 in halves.' };
    return { settings: { multiplier: m } };
  }
  if (type === 'dungeon_discount') {
    const p = settings.discount_pct;
    if (!Number.isInteger(p) || p < 5 || p > 90) return { error: 'The discount must be a whole 5 to 90 per cent.' };
    return { settings: { discount_pct: p } };
  }
  return { settings: {} };
}

function install(ctx) {
  const ev = ctx.admin_events;
  const note = (account, action, extra = {}) => ctx.records.add('admin_event', { username: account.username, action, ...extra });
  const refuse = (account, action, status, error, extra = {}) => {
    note(account, action, { ...extra, error });
    return json(status, { error });
  };

  ctx.admin.get('/api/admin/chest-status', () => json(200, ev.chest_status()));
  ctx.admin.get('/api/admin/chest-finds', () => json(200, ev.chest_finds()));
  ctx.admin.post('/api/admin/chest-reset', (req, account) => {
    ctx.daily.reset_chests();
    note(account, 'chest_reset');
    return json(200, { success: true });
  });
  ctx.admin.post('/api/admin/chest-finds/clear', (req, account) => {
    ev.finds = [];
    note(account, 'finds_clear');
    return json(200, { success: true });
  });

  ctx.admin.get('/api/admin/events', () => json(200, { events: ev.listed() }));

  ctx.admin.post('/api/admin/events', (req, account) => {
    const f = req.fields();
    if (!EVENT_TYPES.includes(f.event_type)) return refuse(account, 'create', 400, 'Unknown event type.');
    const title = typeof f.title === 'string' ? f.title.trim() : '';
    if (!title || title.length > TITLE_MAX) return refuse(account, 'create', 400, `The title must be 1 to ${TITLE_MAX} characters.`);
    if (f.description !== undefined && (typeof f.description !== 'string' || f.description.length > DESCRIPTION_MAX)) {
      return refuse(account, 'create', 400, `The details may hold at most ${DESCRIPTION_MAX} characters.`);
    }
    const start = parse_local(f.start_time);
    if (start === null) return refuse(account, 'create', 400, "Can't read the start time (YYYY-MM-DD HH:MM).");
    const end = parse_local(f.end_time);
    if (end === null) return refuse(account, 'create', 400, "Can't read the end time (YYYY-MM-DD HH:MM).");
    if (end <= start) return refuse(account, 'create', 400, 'The end must come after the start.');
    const recurrence = f.recurrence === undefined || f.recurrence === null || f.recurrence === '' ? null : f.recurrence;
    if (recurrence !== null && !RECURRENCES.includes(recurrence)) return refuse(account, 'create', 400, 'Unknown recurrence.');
    const s = settings_of(f.event_type, f.settings);
    if (s.error) return refuse(account, 'create', 400, s.error);
    const event = {
      id: ev._next_id++, event_type: f.event_type, title, description: (f.description || '').trim(),
      start_time: f.start_time.trim(), end_time: f.end_time.trim(), recurrence, settings: s.settings,
    };
    ev.events.push(event);
    note(account, 'create', { id: event.id, event: { ...event } });
    return json(200, { success: true, id: event.id, message: `✓ "${title}" scheduled.` });
  });

  ctx.admin.post('/api/admin/events/trigger', (req, account) => {
    const id = req.fields().event_id;
    const event = Number.isInteger(id) ? ev.find(id) : null;
    if (!event) return refuse(account, 'trigger', 404, 'No such event.', { id });
    const now = ev.now_ms();
    event.start_time = local_text(now, 'T');
    const end = parse_local(event.end_time);
    if (end === null || end <= now) event.end_time = local_text(now + 2 * HOUR_MS, 'T');
    note(account, 'trigger', { id });
    return json(200, { success: true });
  });

  const by_path = (params) => (/^\d+$/.test(params.id) ? ev.find(Number(params.id)) : null);

  ctx.admin.put('/api/admin/events/:id', (req, account, params) => {
    const event = by_path(params);
    if (!event) return refuse(account, 'stop', 404, 'No such event.');
    const end_time = req.fields().end_time;
    if (parse_local(end_time) === null) return refuse(account, 'stop', 400, "Can't read the end time (YYYY-MM-DD HH:MM).", { id: event.id });
    event.end_time = end_time.trim();
    note(account, 'stop', { id: event.id, end_time: event.end_time });
    return json(200, { success: true });
  });

  ctx.admin.del('/api/admin/events/:id', (req, account, params) => {
    const event = by_path(params);
    if (!event) return refuse(account, 'delete', 404, 'No such event.');
    ev.events.splice(ev.events.indexOf(event), 1);
    note(account, 'delete', { id: event.id });
    return json(200, { success: true });
  });
}

module.exports = { AdminEvents, EVENT_TYPES, RECURRENCES, install, local_text, parse_local };
