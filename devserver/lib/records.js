'use strict';
// What the clients sent, in arrival order, for tests to read back through
// GET /__test/received. Every record gets a sequence number and a time since the
// last reset. Secrets are masked on the way in, so no test output, log or dump of
// the records can ever show a password or a PIN in clear.

const SECRET_KEY = /(^|_)(password|passwd|pass|pin|code|token)$/i;
const MASK = '***';
const MAX_RECORDS = 20000;

// Copies a value into plain JSON: Buffers become {"$binary": base64}, secret keys
// are masked, cycles and odd types cannot escape into the JSON answer.
function recordable(value, depth = 0) {
  if (depth > 32) return '[too deep]';
  if (Buffer.isBuffer(value) || value instanceof Uint8Array) {
    return { $binary: Buffer.from(value).toString('base64') };
  }
  if (value instanceof ArrayBuffer) return { $binary: Buffer.from(value).toString('base64') };
  if (Array.isArray(value)) return value.map((item) => recordable(item, depth + 1));
  if (value && typeof value === 'object') {
    const out = {};
    for (const [key, item] of Object.entries(value)) {
      out[key] = SECRET_KEY.test(key) && item !== undefined && item !== null && item !== '' ? MASK : recordable(item, depth + 1);
    }
    return out;
  }
  if (typeof value === 'function' || typeof value === 'symbol') return undefined;
  if (typeof value === 'bigint') return String(value);
  return value;
}

// Does a record satisfy the query filters of GET /__test/received?
function matches(record, filter) {
  if (filter.since !== undefined && !(record.seq > filter.since)) return false;
  for (const key of ['kind', 'event', 'path', 'method', 'socket_id', 'username']) {
    if (filter[key] !== undefined && record[key] !== filter[key]) return false;
  }
  return true;
}

class Recorder {
  constructor(clock = () => Date.now()) {
    this._clock = clock;
    this._records = [];
    this._seq = 0;
    this._epoch = clock();
    this._waiters = new Set();
  }

  add(kind, fields) {
    const record = { seq: ++this._seq, t_ms: this._clock() - this._epoch, kind, ...recordable(fields) };
    this._records.push(record);
    if (this._records.length > MAX_RECORDS) this._records.splice(0, this._records.length - MAX_RECORDS);
    for (const waiter of [...this._waiters]) {
      if (matches(record, waiter.filter)) waiter.wake();
    }
    return record;
  }

  list(filter = {}) {
    return this._records.filter((record) => matches(record, filter));
  }

  // Resolves with the matching records as soon as there is at least one, or with
  // [] after timeout_ms. Lets tests wait for the client instead of sleeping.
  wait(filter, timeout_ms) {
    const now = this.list(filter);
    if (now.length > 0 || !(timeout_ms > 0)) return Promise.resolve(now);
    return new Promise((resolve) => {
      const waiter = {
        filter,
        wake: () => {
          clearTimeout(waiter.timer);
          this._waiters.delete(waiter);
          resolve(this.list(filter));
        },
      };
      waiter.timer = setTimeout(waiter.wake, timeout_ms);
      this._waiters.add(waiter);
    });
  }

  reset() {
    this._records = [];
    this._epoch = this._clock();
    // Sequence numbers keep rising across resets, so a test's "since" from before a
    // reset can never match an older record again.
    for (const waiter of [...this._waiters]) waiter.wake();
  }
}

module.exports = { MASK, Recorder, recordable };
