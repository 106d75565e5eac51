'use strict';
// The server-wide events running now, for the HUD's events panel.
//
//   GET /api/events/active   {events: [{event_type, title, description, end_time}]}: one of each
//       type, ending minutes and hours ahead of now (end_time in UTC, ISO 8601 with milliseconds).
//
// Test control: POST /__test/events {events} replaces the list: each entry is kept as given,
// except that a number `ends_in_s` becomes its `end_time` that many seconds from the request;
// {reset: true} brings the default list back.

const { body_object } = require('./control');
const { HttpError, json } = require('./http');

const DEFAULTS = [
  { event_type: 'exp_boost', title: 'Double Experience', description: 'Every kill teaches twice as much.', ends_in_s: 2 * 3600 + 15 * 60 },
  { event_type: 'gold_boost', title: 'Gold Rush', description: '', ends_in_s: 25 * 60 },
  { event_type: 'double_drop', title: 'Double Drops', description: 'Monsters drop twice the loot.', ends_in_s: 5 * 3600 },
  { event_type: 'custom', title: 'Harvest Festival', description: 'Music in Brightwater square.', ends_in_s: 50 * 60 },
];

function resolve(list, now_ms) {
  return list.map((e) => {
    const out = { ...e };
    if (Number.isFinite(e.ends_in_s)) {
      out.end_time = new Date(now_ms + e.ends_in_s * 1000).toISOString();
      delete out.ends_in_s;
    }
    return out;
  });
}

function install(router, ctx) {
  ctx.live_events = { list: null, now_ms: () => Date.now() };
  router.get('/api/events/active', () => {
    const le = ctx.live_events;
    ctx.records.add('events_active', {});
    return json(200, { events: le.list || resolve(DEFAULTS, le.now_ms()) });
  });
}

function install_control(router, ctx) {
  router.post('/__test/events', (req) => {
    const body = body_object(req);
    if (body.reset === true) {
      ctx.live_events.list = null;
      return json(200, { ok: true });
    }
    if (!Array.isArray(body.events)) throw new HttpError(400, 'events must be a list');
    ctx.live_events.list = resolve(body.events.filter((e) => e && typeof e === 'object'), ctx.live_events.now_ms());
    return json(200, { ok: true, events: ctx.live_events.list.length });
  });
}

module.exports = { DEFAULTS, install, install_control, resolve };
