'use strict';
// Faults that tests inject on purpose: slow, hanging, failing or cut-off answers on
// a path, and Engine.IO pings that never go out. Each fault may be limited to a
// number of uses; a used-up fault disappears. Faults are checked in the order they
// were added and the first one that matches is the one used.

const HTTP_KINDS = new Set(['delay', 'hang', 'status', 'truncate']);
const SOCKET_KINDS = new Set(['drop_socket_pings']);
const MAX_DELAY_MS = 10 * 60 * 1000;

function path_matches(pattern, path) {
  if (pattern === '*') return true;
  if (pattern.endsWith('*')) return path.startsWith(pattern.slice(0, -1));
  return pattern === path;
}

// Checks a fault description from POST /__test/fault; returns {fault} or {error}.
function validate(wanted) {
  if (!wanted || typeof wanted !== 'object' || Array.isArray(wanted)) return { error: 'fault must be an object' };
  const kind = wanted.kind;
  if (!HTTP_KINDS.has(kind) && !SOCKET_KINDS.has(kind)) {
    return { error: `unknown fault kind: ${JSON.stringify(kind)}` };
  }
  let path = wanted.path;
  if (SOCKET_KINDS.has(kind) && path === undefined) path = '/socket.io/*';
  if (typeof path !== 'string' || !(path === '*' || path.startsWith('/'))) {
    return { error: 'path must be "*" or begin with "/"' };
  }
  const fault = { kind, path };
  if (wanted.method !== undefined) {
    if (typeof wanted.method !== 'string') return { error: 'method must be a string' };
    fault.method = wanted.method.toUpperCase();
  }
  if (wanted.count !== undefined && wanted.count !== null) {
    if (!Number.isInteger(wanted.count) || wanted.count < 1) return { error: 'count must be a positive integer' };
    fault.remaining = wanted.count;
  } else {
    fault.remaining = null;
  }
  if (kind === 'delay') {
    if (!Number.isFinite(wanted.ms) || wanted.ms < 0 || wanted.ms > MAX_DELAY_MS) {
      return { error: `delay needs ms between 0 and ${MAX_DELAY_MS}` };
    }
    fault.ms = wanted.ms;
  }
  if (kind === 'status') {
    if (!Number.isInteger(wanted.status) || wanted.status < 100 || wanted.status > 599) {
      return { error: 'status needs an HTTP status between 100 and 599' };
    }
    fault.status = wanted.status;
    fault.body = wanted.body === undefined ? { error: 'injected fault' } : wanted.body;
    if (wanted.content_type !== undefined && typeof wanted.content_type !== 'string') {
      return { error: 'content_type must be a string' };
    }
    fault.content_type = wanted.content_type;
    if (wanted.headers !== undefined) {
      if (!wanted.headers || typeof wanted.headers !== 'object' || Array.isArray(wanted.headers)) {
        return { error: 'headers must be an object' };
      }
      for (const [name, value] of Object.entries(wanted.headers)) {
        if (typeof value !== 'string' || /[\r\n]/.test(value) || !/^[A-Za-z0-9-]+$/.test(name)) {
          return { error: `bad header ${JSON.stringify(name)}` };
        }
      }
      fault.headers = { ...wanted.headers };
    }
  }
  if (kind === 'truncate' && wanted.bytes !== undefined) {
    if (!Number.isInteger(wanted.bytes) || wanted.bytes < 0) return { error: 'bytes must be a whole number' };
    fault.bytes = wanted.bytes;
  }
  return { fault };
}

class FaultTable {
  constructor() {
    this._faults = [];
    this._next_id = 1;
    this._hung = new Set();
  }

  add(wanted) {
    const checked = validate(wanted);
    if (checked.error) return checked;
    const fault = { id: this._next_id++, ...checked.fault };
    this._faults.push(fault);
    return { fault };
  }

  // Takes one use of the first fault that matches an HTTP request, or null.
  take_http(method, path) {
    return this._take((fault) => HTTP_KINDS.has(fault.kind) && (!fault.method || fault.method === method) &&
      path_matches(fault.path, path));
  }

  // Takes one use of a ping-dropping fault; true when this ping must not be sent.
  take_socket_ping() {
    return this._take((fault) => fault.kind === 'drop_socket_pings') !== null;
  }

  _take(pred) {
    const index = this._faults.findIndex(pred);
    if (index < 0) return null;
    const fault = this._faults[index];
    if (fault.remaining !== null) {
      fault.remaining -= 1;
      if (fault.remaining <= 0) this._faults.splice(index, 1);
    }
    return { ...fault };
  }

  list() {
    return this._faults.map((fault) => ({ ...fault }));
  }

  // A hung request is held until the faults are cleared (or the server stops);
  // then its connection is cut, so nothing waits on it for ever.
  hold(release) {
    this._hung.add(release);
    return () => this._hung.delete(release);
  }

  clear() {
    this._faults = [];
    const hung = [...this._hung];
    this._hung.clear();
    for (const release of hung) release();
  }
}

module.exports = { FaultTable, path_matches, validate };
