'use strict';
// Building on the development server's homestead: "plot_place" puts a piece from the
// store on a tile or moves a placed one (`oid`), "plot_pickup" puts a placed piece back
// into the store, "plot_discard" throws a placed piece (`oid`) or one stored piece
// ({k, qty: 1}) away, and "plot_house" lays or takes up floor, sets doors and windows
// and restyles walls and roof. Owners and builders build; only the owner throws away.
// Every request is recorded (kind "homestead") and answered as a game server would:
// plot_place with {ok, msg, plot?}, plot_pickup and plot_house with {ok, msg?},
// plot_discard with nothing; each change is followed by "plot_state" to everyone here.
//
// Test switches (POST /__test/homestead {build: {...}}), each used up by the next build
// request: `delay` answers 300 ms late, `withhold` never answers (the change is still
// made), `drop_discard` ignores the next discard, `cut` closes the player's connection
// instead of handling the request.

const EVENTS = new Set(['plot_place', 'plot_pickup', 'plot_discard', 'plot_house']);
const BUILDERS = new Set(['owner', 'builder']);
const MAX_TILES = 400;
const DELAY_MS = 300;
const SIDES = new Set(['n', 's', 'w', 'e']);

const clone = (v) => JSON.parse(JSON.stringify(v));
const whole = (v) => Number.isInteger(v) && Math.abs(v) <= 1e6;

// The canonical key of an edge: "s" and "e" name the neighbour's "n" and "w".
function edge_key(x, y, side) {
  if (side === 's') return `${x},${y + 1},n`;
  if (side === 'e') return `${x + 1},${y},w`;
  return `${x},${y},${side}`;
}

class HomesteadBuild {
  constructor(home) {
    this.home = home;
    this.switches = {};
  }

  set_switches(s) {
    for (const k of ['delay', 'withhold', 'drop_discard', 'cut']) {
      if (s[k] !== undefined) this.switches[k] = s[k] === true;
    }
  }

  _take(name) {
    const on = this.switches[name] === true;
    this.switches[name] = false;
    return on;
  }

  // One client event; true when it was a build request.
  on_event(session, event, data, ack) {
    if (!EVENTS.has(event)) return false;
    const home = this.home;
    const d = data && typeof data === 'object' && !Array.isArray(data) ? data : {};
    const perm = home.perm_of(session.username);
    if (this._take('cut')) {
      home._record(session, event, d, { perm, cut: true });
      if (home._ctx.hub && home._ctx.hub.disconnect) home._ctx.hub.disconnect(session.username, 'server');
      return true;
    }
    if (event === 'plot_discard') {
      if (this._take('drop_discard')) {
        home._record(session, event, d, { perm, dropped: true });
        return true;
      }
      const out = this._discard(perm, d);
      home._record(session, event, d, { perm, ok: out.ok, msg: out.msg || '' });
      if (out.ok) home.broadcast();
      return true;
    }
    let out;
    if (!BUILDERS.has(perm)) out = { ok: false };
    else if (event === 'plot_place') out = this._place(d);
    else if (event === 'plot_pickup') out = this._pickup(d);
    else out = this._house(d);
    const changed = out.ok === true;
    const reply = { ok: out.ok === true };
    if (out.msg) reply.msg = out.msg;
    if (event === 'plot_place' && (out.plot || changed)) reply.plot = clone(home.st);
    home._record(session, event, d, { perm, ok: reply.ok, msg: reply.msg || '' });
    if (changed) home.broadcast();
    if (this._take('withhold') || !ack) return true;
    if (this._take('delay')) setTimeout(() => ack(reply), DELAY_MS);
    else ack(reply);
    return true;
  }

  // The tiles an object at (x, y) takes: its own tile (the devserver does not lay feet out).
  _free(x, y, ignore) {
    const st = this.home.st;
    if (!this.home._in_plot(x, y)) return false;
    if (st.soil.some((s) => s[0] === x && s[1] === y)) return false;
    if (st.crops.some((c) => c.x === x && c.y === y)) return false;
    if (st.trees.some((t) => t.x === x && t.y === y)) return false;
    return !st.objects.some((o) => o.id !== ignore && o.x === x && o.y === y);
  }

  _place(d) {
    const st = this.home.st;
    if (!whole(d.x) || !whole(d.y)) return { ok: false, msg: 'Pick a tile to place it on.' };
    const f = d.f === true;
    if (d.oid !== undefined) {
      const obj = st.objects.find((o) => o.id === d.oid);
      if (!obj) return { ok: false, msg: 'That piece is gone.', plot: true };
      if (!this._free(d.x, d.y, obj.id)) return { ok: false, msg: 'No room there.', plot: true };
      Object.assign(obj, { x: d.x, y: d.y, f });
      return { ok: true, msg: `Moved ${this._name(obj.k)}.` };
    }
    const k = typeof d.k === 'string' ? d.k : '';
    if (!(st.store[k] > 0)) return { ok: false, msg: 'You have none of those in store.' };
    if (!this._free(d.x, d.y, -1)) return { ok: false, msg: 'No room there.', plot: true };
    st.store[k] -= 1;
    if (st.store[k] <= 0) delete st.store[k];
    const id = st.objects.reduce((m, o) => Math.max(m, o.id), 0) + 1;
    st.objects.push({ id, k, x: d.x, y: d.y, f });
    return { ok: true, msg: `Placed ${this._name(k)}.` };
  }

  _name(k) {
    const fur = this.home.st.fur || {};
    return Array.isArray(fur[k]) && typeof fur[k][0] === 'string' ? fur[k][0] : k;
  }

  _pickup(d) {
    const st = this.home.st;
    const obj = st.objects.find((o) => o.id === d.oid);
    if (!obj) return { ok: false, msg: 'That piece is gone.' };
    st.objects = st.objects.filter((o) => o !== obj);
    st.store[obj.k] = (st.store[obj.k] || 0) + 1;
    return { ok: true };
  }

  _discard(perm, d) {
    const st = this.home.st;
    if (perm !== 'owner') return { ok: false, msg: 'Only the owner throws things away.' };
    if (d.oid !== undefined) {
      const obj = st.objects.find((o) => o.id === d.oid);
      if (!obj) return { ok: false, msg: 'That piece is gone.' };
      st.objects = st.objects.filter((o) => o !== obj);
      return { ok: true };
    }
    const k = typeof d.k === 'string' ? d.k : '';
    if (d.qty !== 1 || !(st.store[k] > 0)) return { ok: false, msg: 'Nothing like that in store.' };
    st.store[k] -= 1;
    if (st.store[k] <= 0) delete st.store[k];
    return { ok: true };
  }

  _house(d) {
    const home = this.home;
    const h = home.st.house;
    const cost = { floor: 5, door: 40, window: 30, ...(h.cost || {}) };
    const on_floor = (x, y) => h.floor.some((e) => e[0] === x && e[1] === y);
    // A wall stands on an edge with floor on exactly one side.
    const is_wall = (key) => {
      const [x, y, side] = key.split(',');
      const a = on_floor(+x, +y);
      const b = side === 'n' ? on_floor(+x, +y - 1) : on_floor(+x - 1, +y);
      return a !== b;
    };
    if (d.op === 'floor' || d.op === 'erase') {
      if (!Array.isArray(d.tiles) || d.tiles.length === 0) return { ok: false, msg: 'Drag a box first.' };
      if (d.tiles.length > MAX_TILES) return { ok: false, msg: 'That\'s too big for one go.' };
      const tiles = [];
      for (const t of d.tiles) {
        if (!Array.isArray(t) || !whole(t[0]) || !whole(t[1])) return { ok: false, msg: 'Those are no tiles.' };
        if (!home._in_plot(t[0], t[1])) return { ok: false, msg: 'That is outside your plot.' };
        tiles.push([t[0], t[1]]);
      }
      if (d.op === 'erase') {
        const gone = new Set(tiles.map(([x, y]) => `${x},${y}`));
        const before = h.floor.length;
        h.floor = h.floor.filter((e) => !gone.has(`${e[0]},${e[1]}`));
        if (h.floor.length === before) return { ok: false, msg: 'There is no floor there.' };
      } else {
        const style = d.style;
        if (!h.styles || !h.styles.floor || !(style in h.styles.floor)) return { ok: false, msg: 'No such floor.' };
        const fresh = tiles.filter(([x, y]) => !on_floor(x, y));
        const price = fresh.length * cost.floor;
        if (price > home.gold) return { ok: false, msg: `That needs ${price} g.` };
        home.gold -= price;
        const at = new Set(tiles.map(([x, y]) => `${x},${y}`));
        h.floor = h.floor.filter((e) => !at.has(`${e[0]},${e[1]}`));
        for (const [x, y] of tiles) h.floor.push([x, y, style]);
      }
      h.doors = h.doors.filter(is_wall);
      h.windows = h.windows.filter(is_wall);
      return { ok: true };
    }
    if (d.op === 'door' || d.op === 'window' || d.op === 'clear') {
      if (!whole(d.x) || !whole(d.y) || !SIDES.has(d.side)) return { ok: false, msg: 'Click a wall.' };
      const key = edge_key(d.x, d.y, d.side);
      if (d.op === 'clear') {
        if (!h.doors.includes(key) && !h.windows.includes(key)) return { ok: false };
        h.doors = h.doors.filter((k) => k !== key);
        h.windows = h.windows.filter((k) => k !== key);
        return { ok: true };
      }
      if (!is_wall(key)) return { ok: false, msg: 'There is no wall there.' };
      const price = cost[d.op];
      if (price > home.gold) return { ok: false, msg: `That needs ${price} g.` };
      home.gold -= price;
      h.doors = h.doors.filter((k) => k !== key);
      h.windows = h.windows.filter((k) => k !== key);
      (d.op === 'door' ? h.doors : h.windows).push(key);
      return { ok: true };
    }
    if (d.op === 'style') {
      const styles = h.styles || {};
      const walls = typeof d.walls === 'string' && styles.walls && d.walls in styles.walls;
      const roof = typeof d.roof === 'string' && styles.roof && d.roof in styles.roof;
      if (!walls && !roof) return { ok: false, msg: 'No such style.' };
      if (walls) h.walls = d.walls;
      if (roof) h.roof = d.roof;
      return { ok: true };
    }
    return { ok: false, msg: 'Unknown house change.' };
  }
}

// A build request from a map without a homestead: refused (no answer to a discard) and recorded.
function refuse_elsewhere(ctx, socket, event, data, ack) {
  const reply = { ok: false, msg: 'There is nothing to build here.' };
  ctx.records.add('homestead', {
    session_id: socket.data.session_id, username: socket.data.username, event, data, elsewhere: true, ok: false, msg: reply.msg,
  });
  if (ack && event !== 'plot_discard') ack(reply);
}

module.exports = { HomesteadBuild, MAX_TILES, edge_key, refuse_elsewhere };
