'use strict';
// Shared pieces of the devserver's own tests: an in-process server on a free
// port, a fetch with a cookie jar that never follows redirects (the client does
// not either), and a bare Engine.IO/Socket.IO peer over `ws` that shows every
// frame as it came, so the tests see the wire and not a library's view of it.

const WebSocket = require('ws');

const { create_app } = require('../lib/app');

async function start_app(config = {}) {
  const app = create_app({ config });
  const port = await app.listen(0);
  const origin = `http://127.0.0.1:${port}`;
  return { app, ctx: app.ctx, origin, port, close: () => app.close() };
}

class Jar {
  constructor() {
    this.cookies = new Map();
  }

  header() {
    return [...this.cookies].map(([name, value]) => `${name}=${value}`).join('; ');
  }

  take(response) {
    for (const line of response.headers.getSetCookie()) {
      const pair = line.split(';')[0];
      const eq = pair.indexOf('=');
      const name = pair.slice(0, eq).trim();
      const value = pair.slice(eq + 1).trim();
      if (!value || /max-age=0/i.test(line)) this.cookies.delete(name);
      else this.cookies.set(name, value);
    }
  }
}

// fetch that keeps cookies in `jar` and gives {status, headers, text, json}.
async function http(origin, path, { method = 'GET', jar, json, form, headers = {} } = {}) {
  const init = { method, redirect: 'manual', headers: { ...headers } };
  if (jar && jar.cookies.size) init.headers.cookie = jar.header();
  if (json !== undefined) {
    init.headers['content-type'] = 'application/json';
    init.body = typeof json === 'string' ? json : JSON.stringify(json);
  } else if (form !== undefined) {
    init.headers['content-type'] = 'application/x-www-form-urlencoded';
    init.body = new URLSearchParams(form).toString();
  }
  const response = await fetch(origin + path, init);
  if (jar) jar.take(response);
  const text = await response.text();
  let parsed = null;
  try {
    parsed = JSON.parse(text);
  } catch {
    parsed = null;
  }
  return { status: response.status, headers: response.headers, text, json: parsed };
}

const control = (origin, path, body) => http(origin, `/__test/${path}`, body === undefined ? {} : { method: 'POST', json: body });

async function login(origin, username = 'tester', password = 'tester-pass') {
  const jar = new Jar();
  await http(origin, '/login', { jar });
  const answer = await http(origin, '/login', { method: 'POST', jar, form: { username, password } });
  if (answer.status !== 302 || answer.headers.get('location') !== '/') {
    throw new Error(`login of ${username} failed with ${answer.status}`);
  }
  return jar;
}

// The banner text exactly as the client finds it: after `banner-error">`, up to
// the next "<"; null when there is none.
// A server for one test file: started before its tests, reset before each, closed after them.
// `origin` is its address once started; `as(name)` logs a test account in (the administrator
// with its own password) and gives the jar and its calls: get, post (an empty object by default),
// put and del.
function served_app() {
  const { after, before, beforeEach } = require('node:test');
  let app = null;
  const served = {
    get origin() { return app.origin; },
    async as(name) {
      const jar = await login(app.origin, name, name === 'admin' ? 'admin-pass' : 'tester-pass');
      const call = (method, path, json) => http(app.origin, path, { method, jar, json });
      return {
        jar,
        get: (path) => call('GET', path),
        post: (path, body = {}) => call('POST', path, body),
        put: (path, body) => call('PUT', path, body),
        del: (path) => call('DELETE', path),
      };
    },
  };
  before(async () => { app = await start_app(); });
  after(() => app.close());
  beforeEach(() => control(app.origin, 'reset', {}));
  return served;
}

function banner_text(body) {
  const at = body.indexOf('banner-error">');
  if (at < 0) return null;
  const start = at + 'banner-error">'.length;
  const end = body.indexOf('<', start);
  return end < 0 ? null : body.slice(start, end);
}

// A raw peer: collects text frames (strings) and binary frames (Buffers) in order.
class WirePeer {
  constructor(ws) {
    this.ws = ws;
    this.frames = [];
    this.closed = null;
    this.auto_pong = true;
    this._waiters = [];
    ws.on('message', (data, is_binary) => {
      const frame = is_binary ? Buffer.from(data) : data.toString('utf8');
      if (this.auto_pong && frame === '2') this.ws.send('3');
      this.frames.push(frame);
      this._wake();
    });
    ws.on('close', (code, reason) => {
      this.closed = { code, reason: reason.toString() };
      this._wake();
    });
    ws.on('error', () => {});
  }

  // Opens a WebSocket to the Socket.IO endpoint; resolves after the Engine.IO
  // open packet (and, when `connect` holds, after sending "40").
  static open(origin, { cookie = '', connect = true, headers = {} } = {}) {
    const url = `${origin.replace(/^http/, 'ws')}/socket.io/?EIO=4&transport=websocket`;
    const ws = new WebSocket(url, { headers: { cookie, ...headers } });
    const peer = new WirePeer(ws);
    return new Promise((resolve, reject) => {
      ws.once('unexpected-response', (req, res) => reject(Object.assign(new Error('refused'), { status: res.statusCode })));
      ws.once('error', reject);
      ws.once('open', async () => {
        try {
          const open = await peer.next((frame) => typeof frame === 'string' && frame.startsWith('0'));
          peer.open_packet = JSON.parse(open.slice(1));
          if (connect) ws.send('40');
          resolve(peer);
        } catch (err) {
          reject(err);
        }
      });
    });
  }

  _wake() {
    for (const waiter of [...this._waiters]) waiter();
  }

  // The first frame (from `from` on) that satisfies pred; removes nothing.
  next(pred, { timeout_ms = 3000, from = 0 } = {}) {
    return new Promise((resolve, reject) => {
      const check = () => {
        for (let i = from; i < this.frames.length; i++) {
          if (pred(this.frames[i], i)) {
            done();
            resolve(this.frames[i]);
            return true;
          }
        }
        if (this.closed) {
          done();
          reject(new Error(`closed (${this.closed.code}) while waiting`));
          return true;
        }
        return false;
      };
      const done = () => {
        clearTimeout(timer);
        this._waiters = this._waiters.filter((waiter) => waiter !== check);
      };
      const timer = setTimeout(() => {
        done();
        reject(new Error('timed out waiting for a frame'));
      }, timeout_ms);
      if (!check()) this._waiters.push(check);
    });
  }

  // Index just past the frame satisfying pred; for reading binary frames after it.
  async next_index(pred, options) {
    const frame = await this.next(pred, options);
    return this.frames.indexOf(frame) + 1;
  }

  // The next Socket.IO event with that name after the one this call found last,
  // as [name, data].
  async event(name, options = {}) {
    const from = options.from === undefined ? this._event_cursor || 0 : options.from;
    const frame = await this.next((f) => typeof f === 'string' && /^42\d*\[/.test(f) &&
      JSON.parse(f.replace(/^42\d*/, ''))[0] === name, { ...options, from });
    this._event_cursor = this.frames.indexOf(frame, from) + 1;
    return JSON.parse(frame.replace(/^42\d*/, ''));
  }

  wait_closed(timeout_ms = 3000) {
    return new Promise((resolve, reject) => {
      if (this.closed) return resolve(this.closed);
      const timer = setTimeout(() => reject(new Error('still open')), timeout_ms);
      this.ws.once('close', () => {
        clearTimeout(timer);
        resolve(this.closed);
      });
    });
  }

  send(frame) {
    this.ws.send(frame);
  }

  emit(name, data, ack_id = '') {
    this.ws.send(`42${ack_id}${JSON.stringify(data === undefined ? [name] : [name, data])}`);
  }

  close() {
    this.ws.terminate();
  }
}

// A logged-in player's socket joined to a fresh game session, and `next_enter(n)`, which waits
// for the session's n-th "world_enter" (counting from 1) and gives its data.
async function world_peer(origin, username = 'tester') {
  const jar = await login(origin, username);
  const session_id = (await http(origin, '/api/session/new', { method: 'POST', jar, json: { resume: true, rich: true } })).json.session_id;
  const peer = await WirePeer.open(origin, { cookie: jar.header() });
  await peer.next((f) => typeof f === 'string' && f.startsWith('40'));
  peer.emit('join_session', { session_id });
  const enters = () => peer.frames.filter((f) => typeof f === 'string' && f.startsWith('42["world_enter"'))
    .map((f) => JSON.parse(f.slice(2))[1]);
  const next_enter = async (count) => {
    await peer.next(() => enters().length >= count, { timeout_ms: 3000 });
    return enters()[count - 1];
  };
  return { peer, next_enter };
}

// Waits until a record matching the query also satisfies pred.
async function wait_record(origin, query, pred = () => true, timeout_ms = 3000) {
  const deadline = Date.now() + timeout_ms;
  let since = 0;
  for (;;) {
    const answer = await http(origin, `/__test/received?${query}&since=${since}&wait_ms=200`);
    for (const record of answer.json.records) {
      if (pred(record)) return record;
      since = Math.max(since, record.seq);
    }
    if (Date.now() > deadline) throw new Error(`no record for ${query}`);
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const is_event = (frame) => typeof frame === 'string' && /^42\d*\[/.test(frame);
const parse_event = (frame) => JSON.parse(frame.replace(/^42\d*/, ''));
// The chat's pushes on a game start (lib/chat.js) are not part of the menu's or the world's screens.
const CHAT_EVENTS = new Set(['chat_history', 'player_list']);
const game_event = (frame) => is_event(frame) && !CHAT_EVENTS.has(parse_event(frame)[0]);

// A logged-in player on a game session, reading events one at a time.
class GamePlayer {
  constructor(origin) {
    this.origin = origin;
  }

  static async join(origin, user = 'tester', { resume = true } = {}) {
    const player = new GamePlayer(origin);
    player.jar = await login(origin, user);
    await player.new_session({ resume });
    await player.connect();
    return player;
  }

  async new_session({ resume = true } = {}) {
    this.session_id = (await http(this.origin, '/api/session/new', {
      method: 'POST', jar: this.jar, json: { resume, rich: true },
    })).json.session_id;
  }

  async connect(reconnect = false) {
    this.peer = await WirePeer.open(this.origin, { cookie: this.jar.header() });
    await this.peer.next((f) => typeof f === 'string' && f.startsWith('40'));
    this.cursor = 0;
    this.peer.emit('join_session', reconnect ? { session_id: this.session_id, reconnect: true } : { session_id: this.session_id });
  }

  async rejoin() {
    this.peer.close();
    await this.connect(true);
  }

  // The next event (as [name, data]) and every event before it since the last call.
  async until(name, timeout_ms = 3000) {
    let end = -1;
    await this.peer.next((frame, i) => {
      if (is_event(frame) && parse_event(frame)[0] === name) {
        end = i;
        return true;
      }
      return false;
    }, { from: this.cursor, timeout_ms });
    const events = this.peer.frames.slice(this.cursor, end + 1).filter(game_event).map(parse_event);
    this.cursor = end + 1;
    return events;
  }

  async post(choice) {
    const reply = await http(this.origin, '/api/session/input', {
      method: 'POST', jar: this.jar, json: { session_id: this.session_id, choice },
    });
    if (reply.status !== 200) throw new Error(`input ${choice} answered ${reply.status}`);
  }

  // Plays slot 0 on the recommended channel and gives the "world_enter" data.
  async play() {
    await this.until('input_request');
    await this.post('play:0');
    await this.until('input_request');
    await this.post('auto');
    const events = await this.until('world_enter');
    return events[events.length - 1][1];
  }

  close() {
    this.peer.close();
  }
}

module.exports = {
  CHAT_EVENTS, game_event, GamePlayer, Jar, WirePeer, banner_text, control, http, is_event, login, parse_event, served_app,
  sleep, start_app, wait_record, world_peer,
};
