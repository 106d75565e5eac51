'use strict';
// Puts the server together: one HTTP server on loopback carries the website, the
// JSON API, the test-control API and Socket.IO. Every request and WebSocket
// upgrade passes one front door, which records it and applies the injected faults
// before the route (or Socket.IO's engine) sees it.

const http = require('node:http');

const admin = require('./admin');
const admin_tools = require('./admin_tools');
const admin_moderation = require('./admin_moderation');
const api = require('./api');
const account_security = require('./account_security');
const client_reports = require('./client_reports');
const control = require('./control');
const site = require('./site');
const static_files = require('./static_files');
const sound_files = require('./sound_files');
const avatar_art = require('./avatar_art');
const monster_art = require('./monster_art');
const item_art = require('./item_art');
const social = require('./social');
const friends = require('./friends');
const mail = require('./mail');
const guild = require('./guild');
const rankings = require('./rankings');
const feedback = require('./feedback');
const daily = require('./daily');
const blacksmith = require('./blacksmith');
const broker = require('./broker');
const craft = require('./craft');
const premium = require('./premium');
const admin_catalogue = require('./admin_catalogue');
const admin_shop = require('./admin_shop');
const party = require('./party');
const stash = require('./stash');
const chat = require('./chat');
const update = require('./update');
const { Accounts } = require('./accounts');
const { Config } = require('./config');
const { FaultTable } = require('./faults');
const { Answer, HttpError, Request, Router, json, parse_cookies, read_body, text } = require('./http');
const { Recorder } = require('./records');
const { GameSessions } = require('./session');
const { TextMenu } = require('./menu');
const { SocketHub } = require('./sockets');
const { World } = require('./world');
const showcase = require('./showcase');
const heroes = require('./heroes');
const quests = require('./quests');
const world_shows = require('./world_shows');
const world_map = require('./world_map');
const live_events = require('./live_events');
const admin_gifts = require('./admin_gifts');
const admin_events = require('./admin_events');

const HOST = '127.0.0.1';
const SOCKET_PREFIX = '/socket.io/';
const CONTROL_PREFIX = '/__test/';
const UNRECORDED = new Set(['/healthz', '/favicon.ico']);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function send(res, answer) {
  if (res.destroyed || res.headersSent) return;
  res.writeHead(answer.status, { ...answer.headers, 'content-length': answer.body.length });
  res.end(answer.body);
}

// Declares the whole length, sends part of it and cuts the connection, so the
// client sees a transfer that ends early.
function send_truncated(res, answer, bytes) {
  if (res.destroyed || res.headersSent) return;
  const full = answer.body.length;
  const claimed = full > 0 ? full : 16;
  const keep = Math.min(bytes === undefined ? Math.floor(full / 2) : bytes, Math.max(claimed - 1, 0), full);
  res.writeHead(answer.status, { ...answer.headers, 'content-length': claimed, connection: 'close' });
  res.write(answer.body.subarray(0, keep), () => res.socket && res.socket.destroy());
}

function fault_answer(fault) {
  const body = fault.body;
  const headers = { ...(fault.headers || {}) };
  if (typeof body === 'string') {
    headers['content-type'] = fault.content_type || 'text/plain; charset=utf-8';
    return new Answer(fault.status, headers, body);
  }
  const answer = json(fault.status, body, headers);
  if (fault.content_type) answer.headers['content-type'] = fault.content_type;
  return answer;
}

function raw_status(socket, fault) {
  const answer = fault_answer(fault);
  const lines = [`HTTP/1.1 ${answer.status} ${http.STATUS_CODES[answer.status] || 'Status'}`];
  for (const [name, value] of Object.entries(answer.headers)) lines.push(`${name}: ${value}`);
  lines.push(`content-length: ${answer.body.length}`, 'connection: close', '', '');
  socket.end(Buffer.concat([Buffer.from(lines.join('\r\n'), 'latin1'), answer.body]));
}

function parse_url(raw) {
  try {
    return new URL(raw, `http://${HOST}`);
  } catch {
    return null;
  }
}

// `log` takes the request lines of --verbose; `error` takes faults of the server
// itself and goes to standard error unless a caller routes it elsewhere.
function create_app({
  config: start_config = {},
  world_root = undefined,
  log = () => {},
  error = (line) => process.stderr.write(`${line}\n`),
} = {}) {
  const config = new Config(start_config);
  const ctx = {
    config,
    records: new Recorder(),
    faults: new FaultTable(),
    accounts: new Accounts(),
    sessions: new GameSessions(),
    hub: null,
    menu: null,
    world: null,
    log,
    error,
  };
  ctx.hub = new SocketHub(ctx);
  ctx.menu = new TextMenu(ctx);
  ctx.social = new social.Social();
  ctx.friends = new friends.FriendBook(ctx);
  ctx.mail = new mail.MailBook(ctx);
  ctx.guilds = new guild.GuildBook(ctx);
  ctx.rankings = new rankings.Rankings(ctx);
  ctx.feedback = new feedback.FeedbackBook();
  ctx.daily = new daily.Daily();
  ctx.forge = new blacksmith.Forge();
  ctx.party = new party.PartyBook(ctx);
  ctx.stash = new stash.StashBook(ctx);
  ctx.market = new broker.Market(ctx);
  ctx.catalogue = new admin_catalogue.Catalogue();
  ctx.premium = new premium.PremiumShop(ctx);
  ctx.chat = new chat.ChatBook(ctx);
  ctx.admin_gifts = new admin_gifts.AdminGifts(ctx);
  ctx.admin_events = new admin_events.AdminEvents(ctx);
  ctx.admin = new admin.AdminRoutes(ctx);
  ctx.admin_tools = new admin_tools.AdminTools(ctx);
  ctx.request_log = new admin_tools.RequestLog();
  ctx.moderation = new admin_moderation.Moderation(ctx);
  if (config.get('chat_sim')) ctx.chat.set_sim(true);
  config.on_change((values) => ctx.chat.set_sim(values.chat_sim));

  const routes = new Router();
  ctx.router = routes;
  routes.get('/healthz', () => text(200, 'ok'));
  site.install(routes, ctx);
  api.install(routes, ctx);
  account_security.install(routes, ctx);
  client_reports.install(routes, ctx);
  update.install(routes, ctx);
  avatar_art.install(routes, ctx);
  monster_art.install(routes, ctx);
  item_art.install(routes, ctx);
  social.install(routes, ctx);
  friends.install(routes, ctx);
  mail.install(routes, ctx);
  guild.install(routes, ctx);
  rankings.install(routes, ctx);
  feedback.install(routes, ctx);
  daily.install(routes, ctx);
  party.install(routes, ctx);
  stash.install(routes, ctx);
  broker.install(routes, ctx);
  premium.install(routes, ctx);
  admin_catalogue.install(routes, ctx);
  admin_shop.install(routes, ctx);
  chat.install(routes, ctx);
  world_map.install(routes, ctx);
  live_events.install(routes, ctx);
  admin_gifts.install(ctx);
  admin_events.install(ctx);
  admin.install(routes, ctx);
  admin_tools.install(ctx);
  admin_moderation.install(ctx);
  static_files.install(routes, ctx);
  sound_files.install(ctx);
  ctx.world = new World(ctx, { root: world_root });
  ctx.showcase = new showcase.Showcase(ctx);
  ctx.heroes = new heroes.Heroes(ctx);
  ctx.quests = new quests.Quests(ctx);
  ctx.shows = new world_shows.WorldShows(ctx);
  ctx.world.start();
  const control_routes = new Router();
  control.install(control_routes, ctx);
  showcase.install(control_routes, ctx);
  heroes.install(control_routes, ctx);
  quests.install(control_routes, ctx);
  world_shows.install(control_routes, ctx);
  static_files.install_control(control_routes, ctx);
  update.install_control(control_routes, ctx);
  party.install_control(control_routes, ctx);
  daily.install_control(control_routes, ctx);
  blacksmith.install_control(control_routes, ctx);
  craft.install_control(control_routes, ctx);
  premium.install_control(control_routes, ctx);
  chat.install_control(control_routes, ctx);
  mail.install_control(control_routes, ctx);
  world_map.install_control(control_routes, ctx);
  live_events.install_control(control_routes, ctx);

  const server = http.createServer();
  ctx.hub.attach(server);
  // Socket.IO put its own listeners on the server; the front door calls the
  // engine itself, after recording and faults.
  server.removeAllListeners('request');
  server.removeAllListeners('upgrade');

  const shard_of = (request_cookies) => {
    const name = config.get('shard_cookie');
    return request_cookies.has(name) ? request_cookies.get(name) : undefined;
  };

  async function answer_of(router, request) {
    try {
      return await router.dispatch(request);
    } catch (err) {
      if (err instanceof HttpError) return json(err.status, { error: err.message });
      error(`[devserver] error on ${request.method} ${request.path}: ${err && err.stack ? err.stack : err}`);
      return json(500, { error: 'internal error' });
    }
  }

  // Applies a delay or hang; gives false when the request must not go on.
  async function before_route(fault, req, release) {
    if (!fault) return true;
    if (fault.kind === 'delay') {
      await sleep(fault.ms);
      return true;
    }
    if (fault.kind === 'hang') {
      const unhold = ctx.faults.hold(release);
      req.socket.once('close', unhold);
      return false;
    }
    return true;
  }

  async function on_request(req, res) {
    res.on('error', () => {});
    const url = parse_url(req.url);
    if (!url) {
      send(res, json(400, { error: 'bad request line' }));
      return;
    }
    const path = url.pathname;
    if (path.startsWith(SOCKET_PREFIX)) {
      ctx.request_log.add({ kind: 'socket', method: req.method, path });
      const fault = ctx.faults.take_http(req.method, path);
      if (!(await before_route(fault, req, () => req.socket.destroy()))) return;
      if (fault && fault.kind === 'status') send(res, fault_answer(fault));
      else if (fault && fault.kind === 'truncate') req.socket.destroy();
      else ctx.hub.engine.handleRequest(req, res);
      return;
    }
    let raw;
    try {
      raw = await read_body(req);
    } catch (err) {
      send(res, json(err instanceof HttpError ? err.status : 400, { error: err.message || 'bad body' }));
      return;
    }
    let request;
    try {
      request = new Request(req, url, raw);
    } catch (err) {
      send(res, json(err instanceof HttpError ? err.status : 400, { error: err.message }));
      return;
    }
    if (path.startsWith(CONTROL_PREFIX)) {
      send(res, await answer_of(control_routes, request));
      return;
    }
    const fault = ctx.faults.take_http(req.method, path);
    if (!UNRECORDED.has(path)) {
      ctx.records.add('http', {
        method: req.method,
        path,
        query: request.query,
        body: request.json !== undefined ? request.json : request.form !== undefined ? request.form : null,
        content_type: req.headers['content-type'] || '',
        user_agent: req.headers['user-agent'] || '',
        cookie_names: [...request.cookies.keys()],
        shard: shard_of(request.cookies),
        fault: fault ? fault.kind : undefined,
      });
    }
    if (!(await before_route(fault, req, () => req.socket.destroy()))) return;
    if (fault && fault.kind === 'status') {
      send(res, fault_answer(fault));
      return;
    }
    const started = Date.now();
    const answer = await answer_of(routes, request);
    log(`[devserver] ${req.method} ${path} -> ${answer.status}`);
    if (!UNRECORDED.has(path)) {
      ctx.request_log.add({
        kind: 'http', method: req.method, path, status: answer.status, ms: Date.now() - started, bytes: answer.body.length,
        agent: String(req.headers['user-agent'] || '-').slice(0, 80),
      });
    }
    if (fault && fault.kind === 'truncate') send_truncated(res, answer, fault.bytes);
    else send(res, answer);
  }

  async function on_upgrade(req, socket, head) {
    socket.on('error', () => {});
    const url = parse_url(req.url);
    if (!url || !url.pathname.startsWith(SOCKET_PREFIX)) {
      socket.destroy();
      return;
    }
    const fault = ctx.faults.take_http(req.method, url.pathname);
    const cookies = parse_cookies(req.headers.cookie);
    ctx.request_log.add({ kind: 'upgrade', method: req.method, path: url.pathname });
    ctx.records.add('upgrade', {
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      user_agent: req.headers['user-agent'] || '',
      cookie_names: [...cookies.keys()],
      shard: shard_of(cookies),
      fault: fault ? fault.kind : undefined,
    });
    if (!(await before_route(fault, req, () => socket.destroy()))) return;
    if (socket.destroyed) return;
    if (fault && fault.kind === 'status') raw_status(socket, fault);
    else if (fault && fault.kind === 'truncate') socket.destroy();
    else ctx.hub.engine.handleUpgrade(req, socket, head);
  }

  server.on('request', (req, res) => {
    on_request(req, res).catch((err) => {
      error(`[devserver] request failed: ${err && err.stack ? err.stack : err}`);
      if (!res.headersSent) send(res, json(500, { error: 'internal error' }));
    });
  });
  server.on('upgrade', (req, socket, head) => {
    on_upgrade(req, socket, head).catch(() => socket.destroy());
  });

  return {
    ctx,
    server,
    // Resolves with the port actually bound (port 0 picks a free one).
    listen(port) {
      return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, HOST, () => {
          server.off('error', reject);
          resolve(server.address().port);
        });
      });
    },
    close() {
      ctx.world.stop();
      ctx.chat.stop();
      ctx.faults.clear();
      ctx.static_files.remove();
      return new Promise((resolve) => {
        ctx.hub.io.close(() => resolve());
        server.closeAllConnections();
      });
    },
  };
}

module.exports = { HOST, create_app };
