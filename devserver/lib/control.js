'use strict';
// The test-control API under /__test/: push events to clients, inject faults, read
// back what the clients sent, change the behaviour switches and reset everything.
// JSON in and out. These routes are never faulted and never recorded.

const { HttpError, json } = require('./http');
const { recordable } = require('./records');
const { DISCONNECT_MODES } = require('./sockets');

const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;
const MAX_WAIT_MS = 60000;
// Names Socket.IO keeps for itself; a push under one of them would never arrive.
const RESERVED_EVENTS = new Set(['connect', 'connect_error', 'disconnect', 'disconnecting', 'newListener', 'removeListener']);

function body_object(req) {
  if (req.json === undefined) return {};
  if (!req.json || typeof req.json !== 'object' || Array.isArray(req.json)) {
    throw new HttpError(400, 'body must be a JSON object');
  }
  return req.json;
}

function decode_frames(list) {
  if (list === undefined) return [];
  if (!Array.isArray(list)) throw new HttpError(400, 'binary must be an array of base64 texts');
  return list.map((item, index) => {
    if (typeof item !== 'string' || !BASE64.test(item)) {
      throw new HttpError(400, `binary[${index}] is not base64`);
    }
    return Buffer.from(item, 'base64');
  });
}

// Replaces every {"_placeholder": true, "num": i} in the data by attachment i, so
// a test writes binary payloads the way they travel on the wire.
function place_buffers(value, frames) {
  if (Array.isArray(value)) return value.map((item) => place_buffers(item, frames));
  if (value && typeof value === 'object') {
    if (value._placeholder === true) {
      const num = value.num === undefined ? 0 : value.num;
      if (!Number.isInteger(num) || num < 0 || num >= frames.length) {
        throw new HttpError(400, `placeholder num ${JSON.stringify(value.num)} has no attachment`);
      }
      return frames[num];
    }
    const out = {};
    for (const [key, item] of Object.entries(value)) out[key] = place_buffers(item, frames);
    return out;
  }
  return value;
}

// The emit arguments of a push: none when "data" is absent (the event then goes
// out as a bare name), else the data with its attachments in place.
function push_args(body) {
  if (typeof body.event !== 'string' || body.event === '') throw new HttpError(400, 'event must be a non-empty text');
  if (RESERVED_EVENTS.has(body.event)) throw new HttpError(400, `${body.event} is a reserved event name`);
  if (!('data' in body)) {
    if (body.binary !== undefined) throw new HttpError(400, 'binary needs data to place it in');
    return [];
  }
  const frames = decode_frames(body.binary);
  return [frames.length ? place_buffers(body.data, frames) : body.data];
}

function target_of(body) {
  if (body.to === undefined || body.to === null) return undefined;
  if (typeof body.to !== 'string') throw new HttpError(400, 'to must be a socket id or a player name');
  return body.to;
}

// socket.io refuses reserved event names by throwing; that is the caller's error.
function guarded(action) {
  try {
    return action();
  } catch (err) {
    if (err instanceof HttpError) throw err;
    throw new HttpError(400, err.message);
  }
}

function parse_filter(query) {
  const filter = {};
  for (const key of ['kind', 'event', 'path', 'method', 'socket_id', 'username']) {
    if (query[key] !== undefined) filter[key] = query[key];
  }
  if (query.since !== undefined) {
    const since = Number(query.since);
    if (!Number.isInteger(since) || since < 0) throw new HttpError(400, 'since must be a whole number');
    filter.since = since;
  }
  let wait_ms = 0;
  if (query.wait_ms !== undefined) {
    wait_ms = Number(query.wait_ms);
    if (!Number.isInteger(wait_ms) || wait_ms < 0 || wait_ms > MAX_WAIT_MS) {
      throw new HttpError(400, `wait_ms must be 0 to ${MAX_WAIT_MS}`);
    }
  }
  return { filter, wait_ms };
}

function install(router, ctx) {
  const { accounts, config, faults, hub, records, sessions } = ctx;

  router.get('/__test/', () => json(200, {
    routes: [
      'POST /__test/emit {event, data?, binary?: [base64], to?} ("open_shop", "open_peddler", "open_blacksmith", "open_craft", "open_inn" without data: the account\'s own; "close_inn" closes the inn)',
      'POST /__test/emit_raw {packet, binary?: [base64], to?}',
      'POST /__test/ack_request {event, data?, binary?, to?, timeout_ms?}',
      'POST /__test/disconnect {to?, mode?: server|namespace|engine_close|close|abort}',
      'POST /__test/fault {path, kind: delay|hang|status|truncate|drop_socket_pings, ms?, status?, body?, count?}',
      'POST /__test/clear_faults',
      'GET /__test/faults',
      'GET /__test/received?since&kind&event&path&method&socket_id&username&wait_ms',
      'GET|POST /__test/config',
      'GET /__test/sockets',
      'GET /__test/sessions',
      'POST /__test/reset',
      'POST /__test/world_enter {to?, map, x?, y?, f?, hour?, area?}',
      'POST /__test/world_clock {map, offset?, hour?, rain?}',
      'POST /__test/world_unseal {to?, dg}',
      'POST /__test/homestead {to?, perm?, omit_perm?, grow?, build?: {delay?, withhold?, drop_discard?, cut?}}',
      'POST /__test/shard_restore {to?, region}',
      'POST /__test/shard_whole {to?}',
      'POST /__test/shards {to?, carrying?, restored?}',
      'POST /__test/shrine_event {to?, kind, r?}',
      'POST /__test/showcase {to?, on?, play?, period_ms?, from?}',
      'POST /__test/fx {to?, ev?: [event], pr?: [projectile], frames?, fly?: [{n?, k, from, to, hit?}]}',
      'POST /__test/teleport {to?, map?, x?, y?, fade_ms?}',
      'POST /__test/world_mob {id?, action: die|hurt|spawn|place|attack|hold, a?, kind?, x?, y?, ch?, k?, dur?, n?, on?}',
      'POST /__test/map {to?, open_waystone?, unlocked?, cleared?, boss?, warp_error?, map_error?}',
      'POST /__test/events {events?, reset?}',
    ],
  }));

  router.post('/__test/emit', (req) => {
    const body = body_object(req);
    const args = push_args(body);
    // The town merchant: without data, each player gets the shop of their own account.
    const merchants = { open_shop: './shop', open_peddler: './peddler', open_blacksmith: './blacksmith', open_craft: './craft' };
    if (Object.prototype.hasOwnProperty.call(merchants, body.event) && args.length === 0 && ctx.party) {
      const { payload } = require(merchants[body.event]);
      const sockets = hub.targets(target_of(body));
      for (const socket of sockets) socket.emit(body.event, payload(ctx.party.model_of(socket.data.username)));
      return json(200, { ok: true, sent: sockets.length });
    }
    // The inn: without data it opens each target's own inn; "close_inn" closes it from the server.
    if ((body.event === 'open_inn' && args.length === 0) || body.event === 'close_inn') {
      if (ctx.party) {
        const inn = require('./inn');
        const { inn_party } = require('./api');
        const sockets = hub.targets(target_of(body));
        for (const socket of sockets) {
          const model = ctx.party.model_of(socket.data.username);
          if (body.event === 'close_inn') {
            inn.close(model);
            socket.emit('close_inn', ...args);
          } else {
            const session = socket.data.session_id ? sessions.get(socket.data.session_id) : null;
            socket.emit('open_inn', inn.open(model, inn_party(ctx, session, socket.data.username)));
          }
        }
        records.add('inn', { event: body.event, to: target_of(body) || null });
        return json(200, { ok: true, sent: sockets.length });
      }
    }
    const sent = guarded(() => hub.emit(target_of(body), body.event, args));
    if (body.event === 'homestead_pick' && ctx.social) ctx.social.open_gate(target_of(body));
    return json(200, { ok: true, sent });
  });

  router.post('/__test/emit_raw', (req) => {
    const body = body_object(req);
    if (typeof body.packet !== 'string' || body.packet === '') throw new HttpError(400, 'packet must be a non-empty text');
    const frames = decode_frames(body.binary);
    const sent = hub.emit_raw(target_of(body), body.packet, frames);
    return json(200, { ok: true, sent });
  });

  router.post('/__test/ack_request', async (req) => {
    const body = body_object(req);
    const args = push_args(body);
    let timeout_ms = config.get('ack_timeout_ms');
    if (body.timeout_ms !== undefined) {
      if (!Number.isInteger(body.timeout_ms) || body.timeout_ms < 1 || body.timeout_ms > MAX_WAIT_MS) {
        throw new HttpError(400, `timeout_ms must be 1 to ${MAX_WAIT_MS}`);
      }
      timeout_ms = body.timeout_ms;
    }
    const replies = await guarded(() => hub.ack_request(target_of(body), body.event, args, timeout_ms));
    return json(200, { ok: true, replies: recordable(replies) });
  });

  router.post('/__test/disconnect', (req) => {
    const body = body_object(req);
    const mode = body.mode === undefined ? 'server' : body.mode;
    if (!DISCONNECT_MODES.has(mode)) throw new HttpError(400, `unknown disconnect mode: ${JSON.stringify(mode)}`);
    const disconnected = hub.disconnect(target_of(body), mode);
    return json(200, { ok: true, disconnected });
  });

  router.post('/__test/fault', (req) => {
    const added = faults.add(body_object(req));
    if (added.error) throw new HttpError(400, added.error);
    return json(200, { ok: true, fault: added.fault });
  });

  router.get('/__test/faults', () => json(200, { faults: faults.list() }));

  router.post('/__test/clear_faults', () => {
    faults.clear();
    return json(200, { ok: true });
  });

  router.get('/__test/received', async (req) => {
    const { filter, wait_ms } = parse_filter(req.query);
    const list = await records.wait(filter, wait_ms);
    return json(200, { records: list });
  });

  router.get('/__test/config', () => json(200, config.all()));

  router.post('/__test/config', (req) => {
    const updated = config.update(body_object(req));
    if (updated.error) throw new HttpError(400, updated.error);
    return json(200, { ok: true, config: updated.values });
  });

  router.get('/__test/sockets', () => json(200, { sockets: hub.list() }));

  router.get('/__test/sessions', () => json(200, { sessions: sessions.list() }));

  // Moves players to a map: each live session of the targets gets that map's
  // "world_enter", at (x, y) when given, else at the map's spawn point.
  router.post('/__test/world_enter', (req) => {
    const body = body_object(req);
    const { menu, world } = ctx;
    if (typeof body.map !== 'string' || !world.has_map(body.map)) {
      throw new HttpError(400, `map must be one of ${world.map_ids().join(', ')}`);
    }
    const at = {};
    for (const key of ['x', 'y']) {
      if (body[key] === undefined) continue;
      if (typeof body[key] !== 'number' || !Number.isFinite(body[key])) throw new HttpError(400, `${key} must be a number`);
      at[key] = body[key];
    }
    if (body.f !== undefined) {
      if (!['north', 'south', 'east', 'west'].includes(body.f)) throw new HttpError(400, 'f must be north, south, east or west');
      at.f = body.f;
    }
    if ((at.x === undefined) !== (at.y === undefined)) throw new HttpError(400, 'give both x and y, or neither');
    if (body.area !== undefined) {
      if (typeof body.area !== 'string' || !/^([#~][A-Za-z0-9_-]*)+$/.test(body.area)) {
        throw new HttpError(400, 'area must be parts that begin with "#" or "~" (letters, digits, "_" and "-")');
      }
      at.area = body.map + body.area;
    }
    if (body.hour !== undefined) {
      if (typeof body.hour !== 'number' || !Number.isFinite(body.hour) || body.hour < 0 || body.hour >= 24) {
        throw new HttpError(400, 'hour must be a number from 0 to under 24');
      }
      at.hour = body.hour;
    }
    const sessions = hub.sessions_of(target_of(body));
    for (const session of sessions) {
      world.enter(session, (name, payload) => hub.emit_session(session.session_id, name, payload), menu.hero_of(session),
        body.map, at);
    }
    return json(200, { ok: true, sent: sessions.length });
  });

  // Sets a map's clock for its later entries: {map, offset} (seconds added to the server's
  // clock; null forgets it), or {map, hour?, rain?}: the offset of that hour (else the map's
  // own), moved by whole days and at most 50 s to a shower above 0.65 for 90 s when rain is true.
  router.post('/__test/world_clock', (req) => {
    const body = body_object(req);
    const { world } = ctx;
    if (typeof body.map !== 'string' || !world.has_map(body.map)) {
      throw new HttpError(400, `map must be one of ${world.map_ids().join(', ')}`);
    }
    if (body.offset !== undefined && body.offset !== null && (typeof body.offset !== 'number' || !Number.isFinite(body.offset))) {
      throw new HttpError(400, 'offset must be a number or null');
    }
    if (body.hour !== undefined && (typeof body.hour !== 'number' || !Number.isFinite(body.hour) || body.hour < 0 || body.hour >= 24)) {
      throw new HttpError(400, 'hour must be a number from 0 to under 24');
    }
    if (body.rain !== undefined && typeof body.rain !== 'boolean') throw new HttpError(400, 'rain must be true or false');
    const offset = world.set_clock(body.map, { offset: body.offset, hour: body.hour, rain: body.rain === true });
    if (offset === null && body.offset !== null) throw new HttpError(409, 'no shower within the days searched');
    return json(200, { ok: true, map: body.map, offset });
  });

  // Breaks a dungeon's seals: each target session gets "dungeon_unseal" {dg} once per dungeon.
  router.post('/__test/world_unseal', (req) => {
    const body = body_object(req);
    if (!Number.isInteger(body.dg)) throw new HttpError(400, 'dg must be an integer');
    let sent = 0;
    for (const session of hub.sessions_of(target_of(body))) {
      if (ctx.world.unseal(session, (name, payload) => hub.emit_session(session.session_id, name, payload), body.dg)) sent += 1;
    }
    return json(200, { ok: true, sent });
  });

  // Restores a region's shard (0 to 6) for each target session: "shard_restore".
  router.post('/__test/shard_restore', (req) => {
    const body = body_object(req);
    if (!Number.isInteger(body.region) || body.region < 0 || body.region > 6) throw new HttpError(400, 'region must be 0 to 6');
    const sessions = hub.sessions_of(target_of(body));
    for (const session of sessions) {
      ctx.world.restore_shard(session, (name, payload) => hub.emit_session(session.session_id, name, payload), body.region);
    }
    return json(200, { ok: true, sent: sessions.length });
  });

  // Sets every shard in the stone for each target session: "shard_whole".
  router.post('/__test/shard_whole', (req) => {
    const body = body_object(req);
    const sessions = hub.sessions_of(target_of(body));
    for (const session of sessions) {
      ctx.world.make_whole(session, (name, payload) => hub.emit_session(session.session_id, name, payload));
    }
    return json(200, { ok: true, sent: sessions.length });
  });

  // Sets the shards each target session carries ({carrying: n}, 0 to 7) and has restored
  // ({restored: [regions 0 to 6]}); later entries carry them in their story.
  router.post('/__test/shards', (req) => {
    const body = body_object(req);
    const update = {};
    if (body.carrying !== undefined) {
      if (!Number.isInteger(body.carrying) || body.carrying < 0 || body.carrying > 7) {
        throw new HttpError(400, 'carrying must be 0 to 7');
      }
      update.carrying = Array.from({ length: body.carrying }, (_, i) => i);
    }
    if (body.restored !== undefined) {
      if (!Array.isArray(body.restored) || !body.restored.every((r) => Number.isInteger(r) && r >= 0 && r <= 6)) {
        throw new HttpError(400, 'restored must be a list of regions 0 to 6');
      }
      update.restored = body.restored;
    }
    const sessions = hub.sessions_of(target_of(body));
    let story = null;
    for (const session of sessions) story = ctx.world.set_shards(session, update);
    return json(200, { ok: true, sent: sessions.length, story });
  });

  // Puts a snapshot event of the shrine into each target session's next snapshot: {kind:
  // "shrine", r} (a beam in region r's colour) or {kind: "shrine_whole"}.
  router.post('/__test/shrine_event', (req) => {
    const body = body_object(req);
    let ev;
    if (body.kind === 'shrine') {
      if (!Number.isInteger(body.r)) throw new HttpError(400, 'r must be an integer');
      ev = { t: 'shrine', r: body.r };
    } else if (body.kind === 'shrine_whole') {
      ev = { t: 'shrine_whole' };
    } else {
      throw new HttpError(400, 'kind must be shrine or shrine_whole');
    }
    const sessions = hub.sessions_of(target_of(body));
    for (const session of sessions) ctx.showcase.add(session, [ev], [], 1);
    return json(200, { ok: true, sent: sessions.length });
  });

  // Acts on one monster of the field: {id, action: "die" | "hurt" | "place", a?, x?, y?}, or
  // {action: "spawn", kind, x, y, ch?} makes one (its first rows carry nw 1); a town guard also
  // takes {id, action: "attack", k, dur?, n?, x?, y?} and {id, action: "hold", on?}.
  router.post('/__test/world_mob', (req) => {
    const body = body_object(req);
    if (typeof body.action !== 'string') throw new HttpError(400, 'action must be die, hurt, spawn, place, attack or hold');
    if (body.action !== 'spawn' && typeof body.id !== 'string') throw new HttpError(400, 'id must be a monster id');
    const out = ctx.world.sim.control(body.action, body);
    if (out.error) throw new HttpError(out.error.startsWith('no live') ? 404 : 400, out.error);
    return json(200, out);
  });

  // The homestead: `perm` gives the target players that right on it, `omit_perm` leaves `perm`
  // out of their next message, `grow` runs that many growth steps now, `build` sets the build
  // requests' switches (lib/homestead_build.js).
  router.post('/__test/homestead', (req) => {
    const body = body_object(req);
    const home = ctx.world.homestead;
    if (body.perm !== undefined && (typeof body.perm !== 'string' || body.perm.length > 32)) throw new HttpError(400, 'perm must be a text');
    if (body.grow !== undefined && (!Number.isInteger(body.grow) || body.grow < 0 || body.grow > 100)) {
      throw new HttpError(400, 'grow must be a whole number, 0 to 100');
    }
    if (body.build !== undefined) {
      if (!body.build || typeof body.build !== 'object' || Array.isArray(body.build)) throw new HttpError(400, 'build must be an object');
      home.build.set_switches(body.build);
    }
    const sessions = hub.sessions_of(target_of(body));
    for (const session of sessions) {
      if (body.perm !== undefined) home.perms[session.username] = body.perm;
      if (body.omit_perm === true) home.omit.add(session.username);
    }
    for (let i = 0; i < (body.grow || 0); i++) home.tick();
    if (body.perm !== undefined) home.broadcast();
    return json(200, { ok: true, sent: sessions.length });
  });

  router.post('/__test/reset', () => {
    faults.clear();
    hub.disconnect_all();
    sessions.reset();
    accounts.reset();
    config.reset();
    records.reset();
    if (ctx.social) ctx.social.reset();
    if (ctx.friends) ctx.friends.reset();
    if (ctx.mail) ctx.mail.reset();
    if (ctx.guilds) ctx.guilds.reset();
    if (ctx.rankings) ctx.rankings.reset();
    if (ctx.feedback) ctx.feedback.reset();
    if (ctx.admin_tools) ctx.admin_tools.reset();
    if (ctx.moderation) ctx.moderation.reset();
    if (ctx.request_log) ctx.request_log.reset();
    if (ctx.daily) ctx.daily.reset();
    if (ctx.forge) ctx.forge.reseed(1);
    if (ctx.market) ctx.market.reset();
    if (ctx.catalogue) ctx.catalogue.reset();
    if (ctx.premium) ctx.premium.reset();
    if (ctx.party) ctx.party.reset();
    if (ctx.world) {
      ctx.world.homestead.reset();
      ctx.world.clocks = {};
    }
    if (ctx.chat) ctx.chat.reset();
    if (ctx.world_map) ctx.world_map.reset();
    if (ctx.live_events) ctx.live_events.list = null;
    if (ctx.admin_gifts) ctx.admin_gifts.reset();
    if (ctx.admin_events) ctx.admin_events.reset();
    return json(200, { ok: true });
  });
}

module.exports = { body_object, install, place_buffers, target_of };
