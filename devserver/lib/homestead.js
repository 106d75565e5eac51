'use strict';
// The homestead of the development server: one plot, owned by the account
// "tester", on the map "homestead" (lib/world_art/maps_home.js). The server owns
// it as a game server would: every change goes out as a whole "plot_state"
// (PlotStateMsg: `plot`, `gold`, `perm`, `owner`, and for the player who acted
// `msg`, `at` and `did`) to everyone on the map, and the client only asks.
//
// "world_interact" acts on the tile the hero faces (from the last position and
// facing the server took): refill the can at the well, fell a grown tree, pull a
// weed, harvest, water, plant on tilled soil, plant a sapling or till grass.
// "plot_dig" digs up the faced crop (refused when the `x`, `y` it names is not
// that tile), "plot_untill" rakes the faced soil back to grass, "plot_seed"
// chooses a seed. Every one is recorded as kind "homestead". Rights: the owner
// and builders and helpers farm, a visitor only looks; others get "visitor"
// until POST /__test/homestead gives them a right. A timer grows watered crops
// and saplings and sows weeds every `plot_tick_ms`. Building is lib/homestead_build.js.

const { LEAVE, PLOT_RECT } = require('./world_art/maps_home');
const { HomesteadBuild } = require('./homestead_build');

const MAP = 'homestead';
const OWNER = 'tester';
const OWNER_NAME = 'Aria';
const T = 32;
const REACH = 22;
const CROP_STAGE_S = 9;
const TREE_STAGE_S = 20;
const WEED_EVERY = 4;
const FARMERS = new Set(['owner', 'builder', 'helper']);

const clone = (v) => JSON.parse(JSON.stringify(v));
const key = (x, y) => `${x},${y}`;

// The state a fresh server starts from: every stage of crop and tree, weeds,
// furniture inside and outside a two-room house, and the tools.
function start_state() {
  return {
    rect: [...PLOT_RECT],
    soil: [
      ...[7, 8, 9, 10, 11, 12, 13].map((x) => [x, 12]),
      ...[7, 8, 9, 10, 11, 12, 13].map((x) => [x, 13]),
    ],
    crops: [
      { x: 7, y: 12, k: 'Healroot', st: 0, left: -1, weeds: 0 },
      { x: 8, y: 12, k: 'Moonpetal', st: 1, left: 6, weeds: 0 },
      { x: 9, y: 12, k: 'Sunbloom', st: 2, left: 8, weeds: 0 },
      { x: 10, y: 12, k: 'Healroot', st: 3, left: 0, weeds: 0 },
      { x: 11, y: 12, k: 'Bitterweed', st: 1, left: -1, weeds: 2 },
      { x: 12, y: 12, k: 'Azure Lotus', st: 2, left: -1, weeds: 0 },
      { x: 13, y: 12, k: 'Emberbloom', st: 3, left: 0, weeds: 0 },
      { x: 7, y: 13, k: 'Soulblossom', st: 2, left: 12, weeds: 1 },
    ],
    trees: [
      { x: 7, y: 7, k: 'Pine', st: 0, left: 20, prop: 'pine_small' },
      { x: 9, y: 7, k: 'Pine', st: 1, left: 15, prop: 'pine_small' },
      { x: 11, y: 7, k: 'Ash', st: 2, left: 25, prop: 'tree_round' },
      { x: 13, y: 7, k: 'Pine', st: 3, left: 0, prop: 'pine_a' },
    ],
    house: {
      floor: [
        ...[15, 16, 17, 18].flatMap((x) => [6, 7, 8].map((y) => [x, y, 'planks'])),
        [19, 9, 'carpet'], [20, 9, 'carpet'], [19, 10, 'carpet'], [20, 10, 'carpet'],
      ],
      doors: ['16,9,n', '20,11,n'],
      windows: ['17,6,n', '18,9,n', '21,9,w', '15,7,w'],
      walls: 'timber',
      roof: 'red',
      // Offered in the order the house tools list them (not alphabetical).
      styles: {
        floor: { planks: 'Planks', stone: 'Flagstones', tiles: 'Tiles', carpet: 'Carpet', moss: 'Moss Stone' },
        walls: { timber: 'Timber', stone: 'Stone', brick: 'Brick', logs: 'Logs' },
        roof: { red: 'Red Tiles', blue: 'Blue Tiles', green: 'Green Tiles', slate: 'Slate', thatch: 'Thatch' },
      },
      cost: { floor: 5, door: 40, window: 30 },
    },
    objects: [
      { id: 1, k: 'well', x: 22, y: 13, f: false },
      { id: 2, k: 'fireplace', x: 15, y: 6, f: false },
      { id: 3, k: 'lantern', x: 18, y: 8, f: false },
      { id: 4, k: 'chair', x: 17, y: 7, f: 1 },
      { id: 5, k: 'drawers', x: 20, y: 9, f: false },
      { id: 6, k: 'table', x: 22, y: 16, f: false },
      { id: 7, k: 'forge', x: 10, y: 16, f: false },
      { id: 8, k: 'alchemy', x: 7, y: 16, f: true },
      { id: 9, k: 'candle', x: 16, y: 8, f: false },
    ],
    fur: {
      well: ['Well', 'well'],
      table: ['Crafting Table', 'table'],
      forge: ['Forge', 'forge'],
      alchemy: ['Alchemy Bench', 'alchemy'],
      fireplace: ['Fireplace', 'fireplace'],
      lantern: ['Lantern', 'lantern'],
      candle: ['Candle', 'candle'],
      chair: ['Chair', 'chair'],
      drawers: ['Chest of Drawers', 'drawers'],
      bed: ['Bed', 'bed'],
    },
    store: { chair: 2, candle: 1, bed: 1 },
    tools: ['hoe', 'can', 'axe'],
    seeds: { Healroot: 5, Moonpetal: 3, 'Pine Sapling': 2 },
    sel: 'Healroot',
    well: true,
    water: 6,
    can_max: 10,
  };
}

class Homestead {
  // `world` gives the map entries, travel and the sessions; `props` the prop index (sizes).
  constructor(ctx, world, props) {
    this._ctx = ctx;
    this._world = world;
    this._props = props || {};
    this._timer = null;
    this.build = new HomesteadBuild(this);
    this.reset();
  }

  reset() {
    this.st = start_state();
    this.gold = 1234;
    this.perms = {};
    this.omit = new Set();
    this._ticks = 0;
    if (this.build) this.build.switches = {};
  }

  // The step length is read at every check, so a changed `plot_tick_ms` takes effect at once.
  start() {
    if (this._timer) return;
    this._last_ms = Date.now();
    this._timer = setInterval(() => {
      const every = this._ctx.config ? this._ctx.config.get('plot_tick_ms') : 3000;
      if (Date.now() - this._last_ms < every) return;
      this._last_ms = Date.now();
      this.tick();
    }, 100);
    this._timer.unref();
  }

  stop() {
    if (this._timer) clearInterval(this._timer);
    this._timer = null;
  }

  perm_of(username) {
    if (username === OWNER) return 'owner';
    return this.perms[username] || 'visitor';
  }

  // The PlotStateMsg a player gets; `extra` adds the notice keys.
  message_for(username, extra = {}) {
    const msg = { plot: clone(this.st), gold: this.gold, owner: OWNER_NAME, ...extra };
    if (this.omit.has(username)) this.omit.delete(username);
    else msg.perm = this.perm_of(username);
    return msg;
  }

  // Every live session standing on the homestead map.
  _here() {
    return this._ctx.sessions.all().filter((s) => s.world && s.world.map === MAP);
  }

  _send_to(session, msg) {
    this._ctx.hub.emit_session(session.session_id, 'plot_state', msg);
  }

  // Sends the state to everyone on the map, the notice only to the one who acted.
  broadcast(actor = null, notice = null) {
    for (const s of this._here()) {
      this._send_to(s, this.message_for(s.username, s === actor && notice ? notice : {}));
    }
  }

  // One growth step: watered crops and saplings count down and grow, and now and then a weed
  // comes up. True when anything changed.
  grow(seconds) {
    let changed = false;
    for (const c of this.st.crops) {
      if (c.left < 0 || c.st >= 3) continue;
      c.left = Math.max(0, c.left - seconds);
      changed = true;
      if (c.left > 0) continue;
      c.st += 1;
      // A grown stage wants water again; a ripe crop waits to be harvested.
      c.left = c.st >= 3 ? 0 : -1;
    }
    for (const t of this.st.trees) {
      if (t.st >= 3) continue;
      t.left = Math.max(0, t.left - seconds);
      changed = true;
      if (t.left > 0) continue;
      t.st += 1;
      t.left = t.st >= 3 ? 0 : TREE_STAGE_S;
    }
    this._ticks += 1;
    if (this._ticks % WEED_EVERY === 0) {
      const clean = this.st.crops.filter((c) => c.weeds === 0 && c.st < 3);
      if (clean.length) {
        clean[this._ticks % clean.length].weeds = 1;
        changed = true;
      }
    }
    return changed;
  }

  tick(seconds = null) {
    const s = seconds === null ? (this._ctx.config ? this._ctx.config.get('plot_tick_ms') / 1000 : 3) : seconds;
    if (this.grow(s)) this.broadcast();
  }

  // The tile in front of a hero at (x, y) facing f.
  static faced(x, y, f) {
    const d = { north: [0, -1], south: [0, 1], west: [-1, 0], east: [1, 0] }[f] || [0, 1];
    return [Math.floor((x + REACH * d[0]) / T), Math.floor((y - 4 + REACH * d[1]) / T)];
  }

  _in_plot(x, y) {
    const [rx, ry, rw, rh] = this.st.rect;
    return x >= rx && y >= ry && x < rx + rw && y < ry + rh;
  }

  _on_floor(x, y) {
    return this.st.house.floor.some((e) => e[0] === x && e[1] === y);
  }

  // The well's zone, as the client lays it out from the well's picture.
  _at_well(px, py) {
    const well = this.st.objects.find((o) => o.k === 'well');
    const m = this._props.well;
    if (!well || !m) return false;
    const left = Math.floor(T * well.x + 16 - m.w / 2);
    const ground = T * (well.y + 1);
    const cx = left + m.w / 2;
    // A little reach round the zone, as the client's prompt has.
    return px >= cx - 40 - 24 && px < cx + 40 + 24 && py >= ground - 4 - 24 && py < ground + 24 + 24;
  }

  _object_on(x, y) {
    return this.st.objects.find((o) => o.x === x && o.y === y) || null;
  }

  _record(session, event, data, out) {
    this._ctx.records.add('homestead', {
      session_id: session.session_id, username: session.username, event, data, ...out,
    });
  }

  // One client event on the homestead map; true when it was this module's.
  on_event(session, event, data, send, ack) {
    const place = session.world;
    if (!place || place.map !== MAP) return false;
    if (this.build.on_event(session, event, data, ack)) return true;
    if (!['world_interact', 'plot_dig', 'plot_untill', 'plot_seed'].includes(event)) return false;
    const d = data && typeof data === 'object' && !Array.isArray(data) ? data : {};
    if (ack) ack({ ok: true });
    if (event === 'world_interact' && place.x !== null && this._at_leave(place)) {
      this._record(session, event, d, { did: 'leave' });
      this._world.travel(session, send, 'dungeon_approach', this._world.homestead_return());
      return true;
    }
    const [tx, ty] = Homestead.faced(place.x || 0, place.y || 0, place.f || 'south');
    const perm = this.perm_of(session.username);
    let out;
    if (event === 'plot_seed') {
      out = this._seed(perm, d);
    } else if (!FARMERS.has(perm)) {
      out = { msg: 'You may only look around here.', did: '' };
    } else if (event === 'world_interact') {
      out = this._interact(place, tx, ty);
    } else if (event === 'plot_dig') {
      out = this._dig(tx, ty, d);
    } else {
      out = this._untill(tx, ty);
    }
    const notice = { msg: out.msg, at: [tx, ty], did: out.did || '' };
    this._record(session, event, d, { ...notice, perm });
    if (event === 'plot_seed' && !out.msg) {
      this.broadcast();
      return true;
    }
    this.broadcast(session, notice);
    return true;
  }

  _at_leave(place) {
    return place.x >= LEAVE.x - 24 && place.x < LEAVE.x + LEAVE.w + 24 && place.y >= LEAVE.y - 24 && place.y < LEAVE.y + LEAVE.h + 24;
  }

  _seed(perm, d) {
    if (!FARMERS.has(perm)) return { msg: 'You may only look around here.' };
    const name = typeof d.name === 'string' ? d.name : '';
    if (!(name in this.st.seeds)) return { msg: 'You have no such seeds.' };
    this.st.sel = name;
    return {};
  }

  _interact(place, tx, ty) {
    const st = this.st;
    if (st.well && this._at_well(place.x, place.y)) {
      if (!st.tools.includes('can')) return { msg: 'You have no watering can.' };
      st.water = st.can_max;
      return { msg: 'Can refilled', did: 'refill' };
    }
    if (!this._in_plot(tx, ty)) return { msg: 'That is outside your plot.' };
    const tree = st.trees.find((t) => t.x === tx && t.y === ty);
    if (tree) {
      if (tree.st < 3) return { msg: 'Still growing.' };
      if (!st.tools.includes('axe')) return { msg: 'You need a hatchet.' };
      st.trees = st.trees.filter((t) => t !== tree);
      return { msg: `+2 ${tree.k === 'Ash' ? 'Ashwood' : tree.k} Log`, did: 'fell' };
    }
    const crop = st.crops.find((c) => c.x === tx && c.y === ty);
    if (crop) {
      if (crop.weeds > 0) {
        crop.weeds -= 1;
        return { msg: 'Weed pulled', did: 'weed' };
      }
      if (crop.st >= 3) {
        st.crops = st.crops.filter((c) => c !== crop);
        return { msg: `+1 ${crop.k}`, did: 'harvest' };
      }
      if (crop.left >= 0) return { msg: 'Already watered.' };
      if (!st.tools.includes('can')) return { msg: 'You need a watering can.' };
      if (st.well && st.water <= 0) return { msg: 'The can is empty.' };
      if (st.well) st.water -= 1;
      crop.left = CROP_STAGE_S;
      return { msg: 'Watered', did: 'water' };
    }
    if (this._on_floor(tx, ty)) return { msg: 'Not on the floor of your house.' };
    const tilled = st.soil.some((s) => s[0] === tx && s[1] === ty);
    const sel = st.sel;
    const have = sel && st.seeds[sel] > 0;
    if (tilled) {
      if (!have || sel.endsWith(' Sapling')) return { msg: 'No seeds' };
      st.seeds[sel] -= 1;
      st.crops.push({ x: tx, y: ty, k: sel, st: 0, left: -1, weeds: 0 });
      return { msg: `Planted ${sel}`, did: 'plant' };
    }
    if (this._object_on(tx, ty)) return { msg: 'Something stands there.' };
    if (have && sel.endsWith(' Sapling')) {
      st.seeds[sel] -= 1;
      const kind = sel.slice(0, -' Sapling'.length);
      st.trees.push({ x: tx, y: ty, k: kind, st: 0, left: TREE_STAGE_S, prop: kind === 'Ash' ? 'tree_round' : 'pine_small' });
      return { msg: `Planted a ${sel.toLowerCase()}`, did: 'plant_tree' };
    }
    if (!st.tools.includes('hoe')) return { msg: 'You need a hoe.' };
    st.soil.push([tx, ty]);
    return { msg: 'Tilled', did: 'till' };
  }

  _dig(tx, ty, d) {
    // The client names the tile it confirmed; a crop elsewhere is not dug up.
    const named = Number.isInteger(d.x) && Number.isInteger(d.y);
    if (named && (d.x !== tx || d.y !== ty)) return { msg: 'That crop is not in front of you.' };
    const crop = this.st.crops.find((c) => c.x === tx && c.y === ty);
    if (!crop) return { msg: 'Nothing to dig up.' };
    this.st.crops = this.st.crops.filter((c) => c !== crop);
    return { msg: `Dug up the ${crop.k}`, did: 'dig' };
  }

  _untill(tx, ty) {
    const st = this.st;
    if (!st.soil.some((s) => s[0] === tx && s[1] === ty)) return { msg: 'No tilled soil there.' };
    if (st.crops.some((c) => c.x === tx && c.y === ty)) return { msg: 'Dig the crop up first.' };
    st.soil = st.soil.filter((s) => !(s[0] === tx && s[1] === ty));
    return { msg: 'Raked flat', did: 'rake' };
  }
}

module.exports = { Homestead, MAP, OWNER, OWNER_NAME, start_state };
