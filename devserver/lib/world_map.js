'use strict';
// The world map: the seven regions of the journey, the world boss that is out, travel between
// regions at a waystone, and the painted picture of the world.
//
//   GET  /api/session/map?session_id=ID   {regions: [{name, current, unlocked, cleared, town,
//        dungeon}], world_boss: {name, region, time_remaining} | null}; a session that is not the
//        caller's answers {error}.
//   POST /api/session/warp {session_id, region_index}   {ok: true} and the hero travels to the
//        region's map (world_pause, world_enter, world_resume); a locked, current or unknown
//        region answers {ok: false, error}.
//   GET  /images/worldmap.png and /images/worldmap.svg   the picture, both drawn from one list of
//        shapes (SHAPES), so the same code gives the same bytes on every run.
//
// Test control: POST /__test/map {open_waystone, unlocked, cleared, boss, warp_error, map_error,
// to}: `open_waystone` true sends "open_waystone" to the player's sessions; `unlocked` (0 to 7)
// how many regions are open, `cleared` a list of region numbers, `boss` a world boss record or
// null, `warp_error` / `map_error` a text (empty: none) that the next warps / map loads answer
// with (a warp error is sent with ok false, a map error alone).

const { body_object, target_of } = require('./control');
const { account_of } = require('./site');
const { Answer, HttpError, json } = require('./http');
const { encode_png } = require('./world_art/png');
const { Picture } = require('./world_art/raster');

const REGIONS = [
  { name: 'Greenhollow', town: 'Brightwater', dungeon: 'Mossy Barrow', map: 'brightwater' },
  { name: 'Ashkar Plains', town: 'Ashkar', dungeon: 'Sunken Vault', map: 'forest_edge' },
  { name: 'Frostmere Pass', town: 'Frostmere', dungeon: 'Ice Crypt', map: 'frostmere' },
  { name: 'Drowned Coast', town: 'Saltmoor', dungeon: 'Tidal Ruin', map: 'misty_hollow' },
  { name: 'Cinder Waste', town: 'Emberfall', dungeon: 'Magma Forge', map: 'cinder_waste' },
  { name: 'Gloam Marsh', town: 'Mirewatch', dungeon: 'Bone Fen', map: 'gloam_marsh' },
  { name: 'Vadudadoz', town: 'Vadudadoz', dungeon: 'Nadrel Heart', map: 'vadudadoz' },
];
const DEFAULT_BOSS = { name: 'Frostwyrm Specter', region: 2, time_remaining: 1500 };
const WIDTH = 960;
const HEIGHT = 640;

// The picture as shapes: [kind, fill, ...geometry] with kind "rect" (x, y, w, h), "ellipse"
// (cx, cy, rx, ry) or "polygon" (flat x, y list).
const SHAPES = [
  ['rect', '#2d5468', 0, 0, WIDTH, HEIGHT],
  ['polygon', '#d8c79c', 140, 70, 420, 40, 700, 60, 880, 150, 900, 330, 860, 560, 620, 610, 320, 600, 110, 520, 70, 300],
  ['polygon', '#cdb98a', 170, 110, 430, 80, 680, 100, 840, 180, 860, 340, 820, 530, 610, 570, 330, 560, 140, 480, 110, 300],
  ['ellipse', '#9fbf7a', 500, 190, 120, 70],
  ['ellipse', '#e4c37a', 400, 520, 150, 60],
  ['ellipse', '#e6eef2', 260, 220, 100, 90],
  ['polygon', '#f5fbff', 200, 250, 240, 170, 280, 250],
  ['polygon', '#f5fbff', 260, 260, 300, 190, 340, 260],
  ['ellipse', '#8aa0a0', 230, 430, 90, 70],
  ['ellipse', '#8a4a36', 750, 250, 110, 80],
  ['polygon', '#5a2e22', 720, 280, 750, 220, 780, 280],
  ['ellipse', '#6f7a5a', 720, 500, 110, 70],
  ['ellipse', '#6a4c8a', 510, 335, 70, 50],
  ['ellipse', '#2d5468', 930, 600, 90, 60],
];

function to_svg() {
  const parts = SHAPES.map(([kind, fill, ...g]) => {
    if (kind === 'rect') return `<rect x="${g[0]}" y="${g[1]}" width="${g[2]}" height="${g[3]}" fill="${fill}"/>`;
    if (kind === 'ellipse') return `<ellipse cx="${g[0]}" cy="${g[1]}" rx="${g[2]}" ry="${g[3]}" fill="${fill}"/>`;
    return `<polygon points="${g.join(' ')}" fill="${fill}"/>`;
  });
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${WIDTH}" height="${HEIGHT}" viewBox="0 0 ${WIDTH} ${HEIGHT}">${parts.join('')}</svg>`;
}

function colour_of(hex) {
  const n = parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255, 255];
}

let png_cache = null;
function to_png() {
  if (png_cache) return png_cache;
  const p = new Picture(WIDTH, HEIGHT);
  for (const [kind, fill, ...g] of SHAPES) {
    const c = colour_of(fill);
    if (kind === 'rect') p.rect(g[0], g[1], g[2], g[3], c);
    else if (kind === 'ellipse') p.ellipse(g[0], g[1], g[2], g[3], c);
    else {
      const pts = [];
      for (let i = 0; i < g.length; i += 2) pts.push([g[i], g[i + 1]]);
      p.polygon(pts, c);
    }
  }
  // Parchment grain, the same on every run.
  for (let y = 0; y < HEIGHT; y++) {
    for (let x = 0; x < WIDTH; x++) {
      const i = (y * WIDTH + x) * 4;
      const n = ((x * 73856093) ^ (y * 19349663)) & 15;
      for (let k = 0; k < 3; k++) p.data[i + k] = Math.max(0, p.data[i + k] - n);
    }
  }
  png_cache = encode_png(WIDTH, HEIGHT, p.data);
  return png_cache;
}

class WorldMap {
  constructor(ctx) {
    this._ctx = ctx;
    this.reset();
  }

  reset() {
    this.unlocked = 5;
    this.cleared = [0, 1];
    this.boss = { ...DEFAULT_BOSS };
    this.warp_error = '';
    this.map_error = '';
  }

  // The region the session's hero is in now, or -1.
  current_of(session) {
    const map = session && session.world ? session.world.map : null;
    return REGIONS.findIndex((r) => r.map === map);
  }

  data_for(session) {
    const current = this.current_of(session);
    const regions = REGIONS.map((r, i) => ({
      name: r.name, current: i === current, unlocked: i < this.unlocked, cleared: this.cleared.includes(i),
      town: r.town, dungeon: r.dungeon,
    }));
    return { regions, world_boss: this.boss };
  }

  // The refusal text of a warp, or '' when it may go.
  refusal(session, index) {
    if (this.warp_error) return this.warp_error;
    if (!Number.isInteger(index) || index < 0 || index >= REGIONS.length) return 'There is no such region.';
    if (index >= this.unlocked) return `Clear ${REGIONS[index - 1].dungeon} to open the road.`;
    if (index === this.current_of(session)) return 'You are already here.';
    return '';
  }
}

function install(router, ctx) {
  ctx.world_map = new WorldMap(ctx);
  const session_of = (req, id) => {
    const account = account_of(ctx, req.cookies);
    if (!account) return { answer: json(401, { error: 'Please log in again.' }) };
    const found = typeof id === 'string' && id ? ctx.sessions.lookup(id, account.username) : { status: 'unknown' };
    if (found.status !== 'live') return { answer: json(200, { error: 'That game session has ended.' }) };
    return { account, session: found.session };
  };

  router.get('/api/session/map', (req) => {
    const { answer, account, session } = session_of(req, req.query.session_id);
    ctx.records.add('world_map', { username: account ? account.username : '', outcome: answer ? 'refused' : 'ok' });
    if (answer) return answer;
    if (ctx.world_map.map_error) return json(200, { error: ctx.world_map.map_error });
    return json(200, ctx.world_map.data_for(session));
  });

  router.post('/api/session/warp', (req) => {
    const fields = req.fields();
    const { answer, account, session } = session_of(req, fields.session_id);
    if (answer) return answer;
    const index = fields.region_index;
    const error = ctx.world_map.refusal(session, index);
    ctx.records.add('warp', { username: account.username, region_index: index, outcome: error ? 'refused' : 'ok' });
    if (error) return json(200, { ok: false, error });
    const send = (name, payload) => ctx.hub.emit_session(session.session_id, name, payload);
    if (ctx.heroes && session.world) setImmediate(() => ctx.heroes.waystone(session, send, { map: REGIONS[index].map }));
    return json(200, { ok: true });
  });

  router.get('/images/worldmap.png', () => new Answer(200, { 'content-type': 'image/png', 'cache-control': 'no-cache' }, to_png()));
  router.get('/images/worldmap.svg', () => new Answer(200, { 'content-type': 'image/svg+xml' }, to_svg()));
}

function install_control(router, ctx) {
  router.post('/__test/map', (req) => {
    const body = body_object(req);
    const m = ctx.world_map;
    if (body.unlocked !== undefined) {
      if (!Number.isInteger(body.unlocked) || body.unlocked < 0 || body.unlocked > REGIONS.length) {
        throw new HttpError(400, `unlocked must be 0 to ${REGIONS.length}`);
      }
      m.unlocked = body.unlocked;
    }
    if (body.cleared !== undefined) {
      if (!Array.isArray(body.cleared) || !body.cleared.every(Number.isInteger)) throw new HttpError(400, 'cleared must be a list of region numbers');
      m.cleared = body.cleared;
    }
    if (body.boss !== undefined) m.boss = body.boss && typeof body.boss === 'object' ? body.boss : null;
    if (typeof body.warp_error === 'string') m.warp_error = body.warp_error;
    if (typeof body.map_error === 'string') m.map_error = body.map_error;
    let sent = 0;
    if (body.open_waystone === true) {
      for (const s of ctx.hub.sessions_of(target_of(body))) {
        ctx.hub.emit_session(s.session_id, 'open_waystone', {});
        sent++;
      }
    }
    return json(200, { ok: true, sent });
  });
}

module.exports = { DEFAULT_BOSS, REGIONS, WorldMap, install, install_control, to_png, to_svg };
