'use strict';
// The server's behaviour switches: the start values come from the command line,
// POST /__test/config changes them while it runs, POST /__test/reset restores the
// start values. Every key is checked, so a mistyped key in a test fails loudly
// instead of being ignored.

const DEFAULTS = Object.freeze({
  // Engine.IO heartbeat: the server pings every interval and drops a client that
  // does not answer within the time-out. Tests shorten both.
  ping_interval_ms: 25000,
  ping_timeout_ms: 20000,
  // Every account with a right password must pass the e-mailed code step.
  require_2fa: false,
  // The one code the second login step accepts.
  login_code: '123456',
  // The banner text of a refused password.
  login_error: 'Invalid username or password.',
  // After join_session and after every answer, send the session's prompt.
  auto_prompt: true,
  prompt: Object.freeze({
    prompt: 'Welcome to the Nadrel development server.',
    valid_options: Object.freeze(['1', '2']),
    hint: '1 = continue, 2 = quit',
  }),
  // The text menu (title screen, hero slots, creator, scroll, channels) answers
  // joins and answers; off, the fixed `prompt` is asked every time.
  text_menu: true,
  // Each session leaves out its next "title_menu" once (for the client's retry).
  drop_first_title_menu: false,
  // "play:N" shows the story scroll before the channel picker, and a new hero's
  // scroll leads to the picker; off, "play:N" goes straight to the picker and a
  // new hero's scroll straight into the world on the recommended channel.
  scroll_on_play: false,
  // Entering the game (and rejoining it) sends the hero's map as "world_enter".
  world: true,
  // Snapshots go out as "world_snap2" with the snapshot as JSON text, not as
  // "world_snap" with an object.
  snap_text: false,
  // A socket joining a session retires the other sockets joined to it.
  single_socket_per_session: true,
  // Name of the cookie that pins a client to a server shard.
  shard_cookie: 'nadrel_shard',
  // How long POST /__test/ack_request waits for the client's acknowledgement.
  ack_timeout_ms: 2000,
  // The daily chest and the login reward are offered, each once per player until
  // the server is reset. Off by default, so the windows do not stand over a test's world.
  daily_rewards: false,
  // Seconds a gathered node takes to grow back.
  node_regrow_s: 30,
  // How long five wrong stash PINs in a row block further PIN checks.
  pin_block_ms: 60000,
  // Milliseconds between the homestead's growth steps (watered crops and saplings grow, weeds come up).
  plot_tick_ms: 3000,
  // Simulated players talk on the world channel every few seconds (off, so tests read only their own lines).
  chat_sim: false,
  // Seconds a party invitation waits for its answer.
  party_invite_s: 120,
  // The field's hunters go for monsters; off, they walk their beats and leave the monsters alone.
  field_hunters: true,
  // Two boss guards stand on the town's outskirts and throw attack warnings at heroes near them.
  // Off by default, so they stand over no test's town.
  town_bosses: false,
});

const is_bool = (value) => typeof value === 'boolean';
const is_ms = (value) => Number.isInteger(value) && value >= 1 && value <= 3600 * 1000;
const is_name = (value) => typeof value === 'string' && /^[A-Za-z0-9_.-]{1,64}$/.test(value);

function is_prompt(value) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return false;
  if (typeof value.prompt !== 'string') return false;
  if (!Array.isArray(value.valid_options) || !value.valid_options.every((option) => typeof option === 'string')) {
    return false;
  }
  return value.hint === undefined || typeof value.hint === 'string';
}

const CHECKS = {
  ping_interval_ms: [is_ms, 'a whole number of milliseconds, 1 to 3600000'],
  ping_timeout_ms: [is_ms, 'a whole number of milliseconds, 1 to 3600000'],
  require_2fa: [is_bool, 'true or false'],
  login_code: [(value) => typeof value === 'string' && /^[0-9A-Za-z]{1,32}$/.test(value), '1 to 32 letters or digits'],
  login_error: [(value) => typeof value === 'string' && value.length > 0 && value.length <= 500, 'a non-empty text'],
  auto_prompt: [is_bool, 'true or false'],
  prompt: [is_prompt, 'an object {prompt, valid_options: [strings], hint?}'],
  text_menu: [is_bool, 'true or false'],
  drop_first_title_menu: [is_bool, 'true or false'],
  scroll_on_play: [is_bool, 'true or false'],
  world: [is_bool, 'true or false'],
  snap_text: [is_bool, 'true or false'],
  single_socket_per_session: [is_bool, 'true or false'],
  shard_cookie: [is_name, 'a cookie name'],
  ack_timeout_ms: [is_ms, 'a whole number of milliseconds, 1 to 3600000'],
  daily_rewards: [is_bool, 'true or false'],
  node_regrow_s: [(value) => Number.isInteger(value) && value >= 1 && value <= 3600, 'a whole number of seconds, 1 to 3600'],
  pin_block_ms: [is_ms, 'a whole number of milliseconds, 1 to 3600000'],
  plot_tick_ms: [(value) => Number.isInteger(value) && value >= 100 && value <= 3600 * 1000, 'a whole number of milliseconds, 100 to 3600000'],
  chat_sim: [is_bool, 'true or false'],
  party_invite_s: [(value) => Number.isInteger(value) && value >= 0 && value <= 3600, 'a whole number of seconds, 0 to 3600'],
  field_hunters: [is_bool, 'true or false'],
  town_bosses: [is_bool, 'true or false'],
};

class Config {
  constructor(start = {}) {
    const checked = Config.check(start);
    if (checked.error) throw new Error(checked.error);
    this._start = { ...DEFAULTS, ...checked.values };
    this._values = { ...this._start };
    this._listeners = [];
  }

  // Validates a partial config; gives {values} or {error} and changes nothing.
  static check(changes) {
    if (!changes || typeof changes !== 'object' || Array.isArray(changes)) return { error: 'config must be an object' };
    const values = {};
    for (const [key, value] of Object.entries(changes)) {
      const check = CHECKS[key];
      if (!check) return { error: `unknown config key: ${key}` };
      if (!check[0](value)) return { error: `${key} must be ${check[1]}` };
      values[key] = value;
    }
    return { values };
  }

  get(key) {
    return this._values[key];
  }

  all() {
    return JSON.parse(JSON.stringify(this._values));
  }

  // All or nothing: one bad key leaves every value as it was.
  update(changes) {
    const checked = Config.check(changes);
    if (checked.error) return checked;
    Object.assign(this._values, checked.values);
    this._notify();
    return { values: this.all() };
  }

  reset() {
    this._values = { ...this._start };
    this._notify();
  }

  on_change(listener) {
    this._listeners.push(listener);
  }

  _notify() {
    for (const listener of this._listeners) listener(this._values);
  }
}

module.exports = { Config, DEFAULTS };
