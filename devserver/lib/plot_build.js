'use strict';
// Acknowledgements of the homestead's building events, so that a client can place pieces and
// lay out a house against this server. Nothing is drawn or stored beyond what the answers need:
// per socket, the tiles that hold a placed piece. Each answer is `{ok, msg}`:
//
// - "plot_place" `{k, x, y, f}`: ok with "Placed <k>." for a piece name of letters, digits and
//   "_" on a free tile of whole numbers; refused with "Something is already there." on a tile
//   already taken, "Unknown piece." or "Bad spot." otherwise.
// - "plot_house" `{op: "floor", tiles, style}`: ok with "Floor laid (<n> tiles)." for 1 to 400
//   tiles of [x, y] whole numbers; an edge op ("wall", "door", "window", "erase") with `x`, `y`
//   and `side` "n", "e", "s" or "w": ok with "<op> set."; `op: "style"` with texts `walls` and
//   `roof`: ok with "Style set."; anything else is refused with "Can't build that.".

const PIECE = /^[A-Za-z0-9_]{1,40}$/;
const EDGE_OPS = new Set(['wall', 'door', 'window', 'erase']);
const SIDES = new Set(['n', 'e', 's', 'w']);
const MAX_FLOOR = 400;

function whole(v) {
  return Number.isInteger(v) && Math.abs(v) <= 100000;
}

function place(socket, data) {
  const d = data && typeof data === 'object' ? data : {};
  if (typeof d.k !== 'string' || !PIECE.test(d.k)) return { ok: false, msg: 'Unknown piece.' };
  if (!whole(d.x) || !whole(d.y)) return { ok: false, msg: 'Bad spot.' };
  const taken = socket.data.plot_taken || (socket.data.plot_taken = new Set());
  const key = `${d.x},${d.y}`;
  if (taken.has(key)) return { ok: false, msg: 'Something is already there.' };
  taken.add(key);
  return { ok: true, msg: `Placed ${d.k}.` };
}

function house(data) {
  const d = data && typeof data === 'object' ? data : {};
  const refused = { ok: false, msg: "Can't build that." };
  if (d.op === 'floor') {
    const tiles = Array.isArray(d.tiles) ? d.tiles : [];
    const good = tiles.length > 0 && tiles.length <= MAX_FLOOR &&
      tiles.every((t) => Array.isArray(t) && t.length === 2 && whole(t[0]) && whole(t[1]));
    return good && typeof d.style === 'string' ? { ok: true, msg: `Floor laid (${tiles.length} tiles).` } : refused;
  }
  if (EDGE_OPS.has(d.op)) {
    return whole(d.x) && whole(d.y) && SIDES.has(d.side) ? { ok: true, msg: `${d.op} set.` } : refused;
  }
  if (d.op === 'style') {
    return typeof d.walls === 'string' && typeof d.roof === 'string' ? { ok: true, msg: 'Style set.' } : refused;
  }
  return refused;
}

// True when the event was one of these (and answered).
function on_plot_build(ctx, socket, event, data, ack) {
  if (event !== 'plot_place' && event !== 'plot_house') return false;
  const reply = event === 'plot_place' ? place(socket, data) : house(data);
  ctx.records.add('plot_build', { username: socket.data.username, event, data, reply });
  if (ack) ack(reply);
  return true;
}

module.exports = { on_plot_build };
