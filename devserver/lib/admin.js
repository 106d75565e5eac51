'use strict';
// The administrators' endpoints share one gate: every path under /api/admin/
// answers 401 without a login and 403 {error} to an account whose admin mode is
// off (the player may have switched it off in the options), whatever the client
// shows. Libraries do not put admin routes on the router themselves; they add
// them to the one AdminRoutes of the server (ctx.admin):
//
//   ctx.admin.get('/api/admin/bans', (req, account) => json(200, { bans }));
//   ctx.admin.post('/api/admin/bug/:id/status', (req, account, params) => ...);
//   ctx.admin.del('/api/admin/user/:username', ...);   // also .put
//
// A ":name" segment matches one path segment and arrives percent-decoded in
// `params` (a segment that does not decode is a 400). A handler runs only for an
// administrator and gets the request, the account and the params. A path that
// no route matches is a 404, one that matches under another method a 405; both
// only after the gate, so nothing is told to others. `list()` gives every route
// with a sample path, for tests that walk them all.
//
// Recorded: each refusal by the gate as kind "admin_refused" (method, path,
// username, status).

const { json } = require('./http');
const { account_of } = require('./site');

const PREFIX = '/api/admin/';
const METHODS = ['GET', 'POST', 'PUT', 'DELETE'];
const REFUSED = 'Admin mode is off.';

class AdminRoutes {
  constructor(ctx) {
    this._ctx = ctx;
    this._routes = [];
  }

  on(method, pattern, handler) {
    const parts = pattern.split('/');
    this._routes.push({ method, pattern, parts, handler });
    return this;
  }

  get(pattern, handler) {
    return this.on('GET', pattern, handler);
  }

  post(pattern, handler) {
    return this.on('POST', pattern, handler);
  }

  put(pattern, handler) {
    return this.on('PUT', pattern, handler);
  }

  del(pattern, handler) {
    return this.on('DELETE', pattern, handler);
  }

  // Every admin route as {method, pattern, path}, `path` a sample with each
  // ":name" filled in (digits for ids, a word otherwise): those added here and
  // those that libraries put on the server's router under /api/admin/ (a
  // prefix route's sample ends in "1").
  list() {
    const out = this._routes.map(({ method, pattern, parts }) => ({
      method,
      pattern,
      path: parts.map((p) => (p.startsWith(':') ? (/id$/.test(p) ? '1' : 'x') : p)).join('/'),
    }));
    const router = this._ctx.router;
    if (router) {
      for (const key of router._exact.keys()) {
        const [method, path] = [key.slice(0, key.indexOf(' ')), key.slice(key.indexOf(' ') + 1)];
        if (path.startsWith(PREFIX)) out.push({ method, pattern: path, path });
      }
      for (const { method, prefix } of router._prefix) {
        if (prefix.startsWith(PREFIX) && prefix !== PREFIX) out.push({ method, pattern: `${prefix}*`, path: `${prefix}1` });
      }
    }
    return out;
  }

  // {route, params} for a request, {bad: true} for a segment that does not
  // decode, {other_method: true} when only another method matches, or null.
  match(method, path) {
    const segs = path.split('/');
    let other = false;
    for (const route of this._routes) {
      if (route.parts.length !== segs.length) continue;
      const params = {};
      let hit = true;
      for (let i = 0; i < segs.length && hit; i += 1) {
        const want = route.parts[i];
        if (want.startsWith(':')) {
          if (!segs[i]) hit = false;
          else {
            try {
              params[want.slice(1)] = decodeURIComponent(segs[i]);
            } catch {
              return { bad: true };
            }
          }
        } else if (want !== segs[i]) hit = false;
      }
      if (!hit) continue;
      if (route.method === method) return { route, params };
      other = true;
    }
    return other ? { other_method: true } : null;
  }

  async dispatch(req) {
    const ctx = this._ctx;
    const account = account_of(ctx, req.cookies);
    if (!account) return json(401, { error: 'not logged in' });
    if (!ctx.accounts.is_admin(account)) {
      ctx.records.add('admin_refused', { method: req.method, path: req.path, username: account.username, status: 403 });
      return json(403, { error: REFUSED });
    }
    const found = this.match(req.method, req.path);
    if (!found) return json(404, { error: 'not found' });
    if (found.bad) return json(400, { error: 'A part of the path does not read.' });
    if (found.other_method) return json(405, { error: 'method not allowed' });
    return found.route.handler(req, account, found.params);
  }
}

function install(router, ctx) {
  for (const method of METHODS) router.on(method, `${PREFIX}*`, (req) => ctx.admin.dispatch(req));
}

module.exports = { AdminRoutes, PREFIX, REFUSED, install };
