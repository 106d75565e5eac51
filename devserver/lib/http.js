'use strict';
// The small HTTP layer every route module builds on: a method+path router, body
// reading with a size cap, cookie parsing and the answer helpers. Handlers never
// write to the response themselves; they return an Answer, so the front door can
// still bend it (a "truncate" fault cuts the body it was going to send).

const querystring = require('node:querystring');

const MAX_BODY_BYTES = 1 << 20;

class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

// What a handler gives back: status, headers (a plain object; "set-cookie" may be
// an array) and a body that is always a Buffer by the time it is sent.
class Answer {
  constructor(status, headers, body) {
    this.status = status;
    this.headers = headers || {};
    this.body = Buffer.isBuffer(body) ? body : Buffer.from(body == null ? '' : String(body), 'utf8');
  }

  with_cookies(cookies) {
    const list = [].concat(this.headers['set-cookie'] || [], cookies);
    this.headers['set-cookie'] = list;
    return this;
  }
}

function json(status, value, headers) {
  return new Answer(status, { 'content-type': 'application/json; charset=utf-8', ...headers },
    JSON.stringify(value));
}

function text(status, body, headers) {
  return new Answer(status, { 'content-type': 'text/plain; charset=utf-8', ...headers }, body);
}

function html(status, body, headers) {
  return new Answer(status, { 'content-type': 'text/html; charset=utf-8', ...headers }, body);
}

function redirect(location, cookies) {
  const answer = new Answer(302, { location, 'content-type': 'text/html; charset=utf-8' },
    `<a href="${escape_html(location)}">Found</a>`);
  return cookies ? answer.with_cookies(cookies) : answer;
}

function escape_html(value) {
  return String(value)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

// Cookie header -> Map of name to value. Malformed pairs are skipped, never fatal.
function parse_cookies(header) {
  const out = new Map();
  if (typeof header !== 'string') return out;
  for (const part of header.split(';')) {
    const eq = part.indexOf('=');
    if (eq <= 0) continue;
    const name = part.slice(0, eq).trim();
    if (!name) continue;
    let value = part.slice(eq + 1).trim();
    try {
      value = decodeURIComponent(value);
    } catch {
      // keep the raw text: a stray "%" must not turn a request into an error
    }
    if (!out.has(name)) out.set(name, value);
  }
  return out;
}

function set_cookie(name, value, { http_only = true, max_age_s } = {}) {
  let line = `${name}=${encodeURIComponent(value)}; Path=/; SameSite=Lax`;
  if (http_only) line += '; HttpOnly';
  if (max_age_s !== undefined) line += `; Max-Age=${max_age_s}`;
  return line;
}

function clear_cookie(name) {
  return `${name}=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax`;
}

function read_body(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    let failed = false;
    req.on('data', (chunk) => {
      if (failed) return;
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        failed = true;
        reject(new HttpError(413, 'body too large'));
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => {
      if (!failed) resolve(Buffer.concat(chunks));
    });
    req.on('error', (err) => {
      if (!failed) {
        failed = true;
        reject(err);
      }
    });
  });
}

// Turns the raw body into {json} or {form} by content type. A JSON body that does
// not parse is the caller's mistake: 400, never a crash.
function decode_body(content_type, raw) {
  const type = String(content_type || '').toLowerCase();
  if (raw.length === 0) return { json: undefined, form: undefined };
  if (type.includes('json')) {
    try {
      return { json: JSON.parse(raw.toString('utf8')), form: undefined };
    } catch {
      throw new HttpError(400, 'body is not valid JSON');
    }
  }
  if (type.includes('application/x-www-form-urlencoded')) {
    const parsed = querystring.parse(raw.toString('utf8'));
    const form = {};
    for (const [key, value] of Object.entries(parsed)) form[key] = Array.isArray(value) ? value[0] : value;
    return { json: undefined, form };
  }
  return { json: undefined, form: undefined };
}

// Context handed to every handler.
class Request {
  constructor(req, url, raw_body) {
    this.req = req;
    this.method = req.method;
    this.url = url;
    this.path = url.pathname;
    this.query = Object.fromEntries(url.searchParams);
    this.cookies = parse_cookies(req.headers.cookie);
    this.raw_body = raw_body;
    const decoded = decode_body(req.headers['content-type'], raw_body);
    this.json = decoded.json;
    this.form = decoded.form;
  }

  // The body as an object whichever way it came, {} when there is none.
  fields() {
    const value = this.json !== undefined ? this.json : this.form;
    return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  }
}

class Router {
  constructor() {
    this._exact = new Map();
    this._prefix = [];
  }

  // A path ending in "*" matches by prefix; anything else must match exactly.
  on(method, path, handler) {
    if (path.endsWith('*')) this._prefix.push({ method, prefix: path.slice(0, -1), handler });
    else this._exact.set(`${method} ${path}`, handler);
    return this;
  }

  get(path, handler) {
    return this.on('GET', path, handler);
  }

  post(path, handler) {
    return this.on('POST', path, handler);
  }

  // The handler for a request, or null; `allowed` tells 404 from 405.
  find(method, path) {
    const hit = this._exact.get(`${method} ${path}`);
    if (hit) return { handler: hit };
    for (const entry of this._prefix) {
      if (entry.method === method && path.startsWith(entry.prefix)) return { handler: entry.handler };
    }
    const other_method = [...this._exact.keys()].some((key) => key.slice(key.indexOf(' ') + 1) === path);
    return { handler: null, allowed: other_method };
  }

  async dispatch(request) {
    const { handler, allowed } = this.find(request.method, request.path);
    if (!handler) {
      return allowed ? json(405, { error: 'method not allowed' }) : json(404, { error: 'not found' });
    }
    return handler(request);
  }
}

module.exports = {
  Answer,
  HttpError,
  MAX_BODY_BYTES,
  Request,
  Router,
  clear_cookie,
  escape_html,
  html,
  json,
  parse_cookies,
  read_body,
  redirect,
  set_cookie,
  text,
};
