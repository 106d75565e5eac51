'use strict';
// The Socket.IO side: who may connect (the website's session cookie), what the
// server does with the events clients send, and the pushes that the game and the
// test-control API make. Every connection, event and disconnection is recorded.

const { Server } = require('socket.io');

const { parse_cookies } = require('./http');
const { account_of } = require('./site');
const { note_event } = require('./social');
const { on_socket_event: on_party_event } = require('./party');
const { refuse_elsewhere } = require('./homestead_build');
const { on_socket_event: on_chat_event } = require('./chat');

const BUILD_EVENTS = new Set(['plot_place', 'plot_pickup', 'plot_discard', 'plot_house']);

const room_of = (session_id) => `session:${session_id}`;

// The parser hands binary events over as plain ones with Buffers filled in, so
// "binary" is read off the data itself.
function holds_buffer(value, depth = 0) {
  if (Buffer.isBuffer(value) || value instanceof ArrayBuffer || ArrayBuffer.isView(value)) return true;
  if (depth > 32 || !value || typeof value !== 'object') return false;
  return Object.values(value).some((item) => holds_buffer(item, depth + 1));
}
const DISCONNECT_MODES = new Set(['server', 'namespace', 'engine_close', 'close', 'abort']);
const ENGINE_CLOSE_GRACE_MS = 1000;

const { QUEST_EVENTS } = require('./quests');

// Client events of the hero's actions in the world (world_play.js answers them).
const WORLD_ACTIONS = new Set(['plot_dig', 'plot_untill', 'plot_seed', 'world_cast', 'world_use', 'world_interact', 'world_waystone', 'world_unstuck',
  'world_channels', 'world_channel']);

class SocketHub {
  constructor(ctx) {
    this._ctx = ctx;
    this.io = null;
  }

  // Binds Socket.IO to the HTTP server. The caller routes /socket.io/ requests
  // and upgrades to `engine` itself, so faults can sit in front of them.
  attach(http_server) {
    const { config } = this._ctx;
    this.io = new Server(http_server, {
      path: '/socket.io/',
      transports: ['websocket'],
      serveClient: false,
      allowEIO3: false,
      pingInterval: config.get('ping_interval_ms'),
      pingTimeout: config.get('ping_timeout_ms'),
      maxHttpBufferSize: 8 << 20,
    });
    config.on_change((values) => {
      this.io.engine.opts.pingInterval = values.ping_interval_ms;
      this.io.engine.opts.pingTimeout = values.ping_timeout_ms;
    });
    this.io.use((socket, next) => this._admit(socket, next));
    this.io.on('connection', (socket) => this._on_connection(socket));
    return this.io;
  }

  get engine() {
    return this.io.engine;
  }

  _admit(socket, next) {
    const { config, records } = this._ctx;
    const headers = socket.request.headers;
    const cookies = parse_cookies(headers.cookie);
    const shard = cookies.has(config.get('shard_cookie')) ? cookies.get(config.get('shard_cookie')) : null;
    const account = account_of(this._ctx, cookies);
    if (!account) {
      records.add('connect_refused', { reason: 'not logged in', shard, cookie_names: [...cookies.keys()] });
      next(new Error('not logged in'));
      return;
    }
    Object.assign(socket.data, { username: account.username, pid: account.pid, shard, session_id: null });
    records.add('connect', {
      socket_id: socket.id,
      username: account.username,
      shard,
      user_agent: headers['user-agent'] || '',
      cookie_names: [...cookies.keys()],
    });
    next();
  }

  _on_connection(socket) {
    const { records } = this._ctx;
    this._watch_events(socket);
    this._watch_pings(socket.conn);
    socket.onAny((event, ...args) => {
      // A throw here would travel up into the engine and end the process.
      try {
        this._on_event(socket, event, args);
      } catch (err) {
        this._ctx.error(`[devserver] event ${event} failed: ${err && err.stack ? err.stack : err}`);
      }
    });
    socket.on('disconnect', (reason) => {
      records.add('disconnect', { socket_id: socket.id, username: socket.data.username, reason });
      if (this._ctx.chat) this._ctx.chat.on_disconnect(socket.data.username);
    });
  }

  // Records each event as it arrives, with its acknowledgement id: the id is on
  // the decoded packet only, not among the arguments handlers get.
  _watch_events(socket) {
    const { records } = this._ctx;
    const original = socket.onevent;
    socket.onevent = function (packet) {
      const args = Array.isArray(packet.data) ? packet.data : [];
      const record = {
        socket_id: socket.id,
        username: socket.data.username,
        event: String(args[0]),
        data: args.length > 1 ? args[1] : null,
        ack: packet.id === undefined || packet.id === null ? null : packet.id,
        binary: holds_buffer(args),
      };
      if (args.length > 2) record.extra = args.slice(2);
      records.add('socket', record);
      return original.call(this, packet);
    };
  }

  // While a "drop_socket_pings" fault lasts the server neither sends its ping nor
  // arms the wait for the answer: the client sees a silent but open connection.
  _watch_pings(conn) {
    const { faults, records } = this._ctx;
    let dropped = false;
    const send = conn.sendPacket;
    conn.sendPacket = function (type, ...rest) {
      if (type === 'ping' && faults.take_socket_ping()) {
        dropped = true;
        records.add('ping_dropped', { engine_id: conn.id });
        return;
      }
      return send.call(this, type, ...rest);
    };
    const reset = conn.resetPingTimeout;
    conn.resetPingTimeout = function (...args) {
      if (dropped) {
        dropped = false;
        if (this.pingIntervalTimer) this.pingIntervalTimer.refresh();
        return;
      }
      return reset.apply(this, args);
    };
  }

  _on_event(socket, event, args) {
    const ack = args.length > 0 && typeof args[args.length - 1] === 'function' ? args.pop() : null;
    const data = args.length > 0 ? args[0] : null;
    note_event(this._ctx, socket.data.username, event, args);
    if (event === 'join_session') {
      this._join(socket, data, ack);
      return;
    }
    if (event === 'heartbeat') {
      if (ack) ack({ ok: true });
      return;
    }
    if (['world_ready', 'world_move', 'world_bind', 'world_bind_swap', 'world_item'].includes(event)) {
      this._world_event(socket, event, data);
      if (ack) ack({ ok: true });
      return;
    }
    if (on_party_event(this._ctx, socket, event, data, ack)) return;
    // The homestead's model answers building there; elsewhere there is nothing to build on.
    if (BUILD_EVENTS.has(event)) {
      if (!this._world_event(socket, event, data, ack)) refuse_elsewhere(this._ctx, socket, event, data, ack);
      return;
    }
    if (on_chat_event(this._ctx, socket, event, data)) {
      if (ack) ack({ ok: true });
      return;
    }
    if (QUEST_EVENTS.has(event)) {
      const session = socket.data.session_id ? this._ctx.sessions.get(socket.data.session_id) : null;
      if (session && this._ctx.quests) {
        this._ctx.quests.on_event(session, event, data, (name, payload) => this.emit_session(session.session_id, name, payload));
      }
      if (ack) ack({ ok: true });
      return;
    }
    // The hero's actions; the world answers their acknowledgements itself.
    if (WORLD_ACTIONS.has(event)) {
      if (!this._world_event(socket, event, data, ack) && ack) ack({ ok: true });
      return;
    }
    // Everything else is a test event as far as this server knows: an ack gets
    // the data back, Buffers included (so binary acknowledgements can be tried).
    if (ack) ack({ ok: true, echo: data });
  }

  _join(socket, data, ack) {
    const { config, sessions } = this._ctx;
    const session_id = data && typeof data === 'object' && typeof data.session_id === 'string' ? data.session_id : '';
    const found = sessions.lookup(session_id, socket.data.username);
    if (found.status !== 'live') {
      socket.emit('session_not_found', { session_id, replaced: found.status === 'retired' });
      if (ack) ack({ ok: false, error: 'session not found' });
      return;
    }
    const room = room_of(session_id);
    if (config.get('single_socket_per_session')) {
      for (const other of [...(this.io.sockets.adapter.rooms.get(room) || [])]) {
        const peer = this.io.sockets.sockets.get(other);
        if (!peer || peer.id === socket.id) continue;
        peer.emit('session_retired', { session_id });
        peer.leave(room);
        peer.data.session_id = null;
      }
    }
    if (socket.data.session_id && socket.data.session_id !== session_id) socket.leave(room_of(socket.data.session_id));
    socket.join(room);
    socket.data.session_id = session_id;
    if (ack) ack({ ok: true, session_id });
    if (!config.get('auto_prompt')) return;
    if (config.get('text_menu')) {
      const reconnect = Boolean(data && data.reconnect === true);
      this._ctx.menu.on_join(found.session, (name, payload) => socket.emit(name, payload), { reconnect });
    } else {
      socket.emit('input_request', config.get('prompt'));
    }
  }

  // Hands a world event to the world; true when it took the acknowledgement.
  _world_event(socket, event, data, ack = null) {
    const { menu, sessions, world } = this._ctx;
    const session = socket.data.session_id ? sessions.get(socket.data.session_id) : null;
    if (!session || !world) return false;
    return world.on_event(session, event, data, (name, payload) => this.emit_session(session.session_id, name, payload),
      menu.hero_of(session), ack) === true;
  }

  // Pushes an event to every socket joined to the session.
  emit_session(session_id, event, payload) {
    this.io.to(room_of(session_id)).emit(event, payload);
  }

  // The live sessions of the sockets a push goes to, each once.
  sessions_of(to) {
    const seen = new Map();
    for (const socket of this.targets(to)) {
      const session = socket.data.session_id ? this._ctx.sessions.get(socket.data.session_id) : null;
      if (session) seen.set(session.session_id, session);
    }
    return [...seen.values()];
  }

  // Tells every socket of a session that replaced it and takes them out of it.
  retire(session_id) {
    const room = room_of(session_id);
    for (const id of [...(this.io.sockets.adapter.rooms.get(room) || [])]) {
      const socket = this.io.sockets.sockets.get(id);
      if (!socket) continue;
      socket.emit('session_retired', { session_id });
      socket.leave(room);
      socket.data.session_id = null;
    }
  }

  // Sends one event to every socket joined to a session.
  session_sender(session_id) {
    const room = this.io.to(room_of(session_id));
    return (name, payload) => room.emit(name, payload);
  }

  // Called after each accepted answer: the text menu reads it and moves on, or
  // the fixed prompt is asked again.
  send_prompt(session_id) {
    const { config, menu, sessions } = this._ctx;
    const room = this.io.to(room_of(session_id));
    if (!config.get('text_menu')) {
      room.emit('input_request', config.get('prompt'));
      return;
    }
    const session = sessions.get(session_id);
    if (!session) return;
    // This runs from a timer: a throw would end the process.
    try {
      menu.take_answers(session, (name, payload) => room.emit(name, payload));
    } catch (err) {
      this._ctx.error(`[devserver] menu failed: ${err && err.stack ? err.stack : err}`);
    }
  }

  // The sockets a push goes to: all of them; the one with that id; or every socket
  // of the player with that name or pid.
  targets(to) {
    const all = [...this.io.sockets.sockets.values()];
    if (to === undefined || to === null || to === '') return all;
    const by_id = this.io.sockets.sockets.get(to);
    if (by_id) return [by_id];
    return all.filter((socket) => socket.data.username === to || socket.data.pid === to);
  }

  emit(to, event, args) {
    const sockets = this.targets(to);
    for (const socket of sockets) socket.emit(event, ...args);
    return sockets.length;
  }

  // Writes one Socket.IO packet as raw text (and raw binary frames) to each target,
  // for tests of how a client copes with packets no well-behaved server sends.
  emit_raw(to, packet_text, frames) {
    const sockets = this.targets(to);
    for (const socket of sockets) {
      socket.conn.write(packet_text);
      for (const frame of frames) socket.conn.write(frame);
    }
    return sockets.length;
  }

  // Emits with an acknowledgement to each target and waits for every reply or
  // time-out. Gives [{socket_id, reply} | {socket_id, error}].
  ack_request(to, event, args, timeout_ms) {
    const { records } = this._ctx;
    const waits = this.targets(to).map((socket) => new Promise((resolve) => {
      socket.timeout(timeout_ms).emit(event, ...args, (err, ...reply) => {
        const outcome = err
          ? { socket_id: socket.id, error: 'timeout' }
          : { socket_id: socket.id, reply: reply.length === 1 ? reply[0] : reply };
        records.add('ack_reply', { event, username: socket.data.username, ...outcome });
        resolve(outcome);
      });
    }));
    return Promise.all(waits);
  }

  disconnect(to, mode) {
    const sockets = this.targets(to);
    for (const socket of sockets) {
      if (mode === 'namespace') {
        socket.disconnect(false);
      } else if (mode === 'engine_close') {
        const conn = socket.conn;
        conn.sendPacket('close');
        setTimeout(() => conn.close(), ENGINE_CLOSE_GRACE_MS).unref();
      } else if (mode === 'close') {
        socket.conn.close();
      } else if (mode === 'abort') {
        socket.request.socket.destroy();
      } else {
        socket.disconnect(true);
      }
    }
    return sockets.length;
  }

  list() {
    return [...this.io.sockets.sockets.values()].map((socket) => ({
      socket_id: socket.id,
      username: socket.data.username,
      pid: socket.data.pid,
      session_id: socket.data.session_id,
      shard: socket.data.shard,
    }));
  }

  disconnect_all() {
    this.io.disconnectSockets(true);
  }
}

module.exports = { DISCONNECT_MODES, SocketHub };
