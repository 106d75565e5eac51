'use strict';
// The daily chest and the login-streak reward that greet a player after a game
// starts, per account, while the config switch `daily_rewards` is on.
//
// GET /api/daily-chest gives {available} (true until today's chest is opened);
// POST /api/daily-chest/open opens it: {reward} (gold {type, amount} or an item
// {name, tier, description}, as the test control chose), or {error} when it is
// opened already. GET /api/login-reward gives {available, streak, next_day,
// reward: {gold, item?}}; POST /api/login-reward/claim pays today's reward:
// {day, reward}, or {error} when claimed already. The streak starts at day 3 of
// 7, so the circles show days done, today and days to come; claiming day 7
// starts a new week.
//
// POST /__test/daily {reset?, chest?: "gold"|"item"|"mythic", chest_error?,
// claim_error?, streak?, next_day?}: `reset` makes it a new day (both offers
// come back), `chest` picks the chest's reward, `chest_error` and `claim_error`
// make the next open or claim fail with that text, `streak` and `next_day` set
// the streak. Opens and claims are recorded as "daily" (`offer` "chest" or "login", `reply`).

const { HttpError, json } = require('./http');
const { account_of } = require('./site');

const DAY_REWARDS = Object.freeze([
  { gold: 100 }, { gold: 150 }, { gold: 200 }, { gold: 250, item: 'Health Potion' },
  { gold: 300 }, { gold: 400 }, { gold: 1000, item: 'Epic Gem' },
].map(Object.freeze));
const CHESTS = Object.freeze({
  gold: { type: 'gold', amount: 250 },
  item: { name: 'Moonsilver Ring', tier: 'epic', description: '+4 SPD' },
  mythic: { name: 'Ashen Crown', tier: 'mythic', description: 'Forged in the last fire.' },
});

class Daily {
  constructor() {
    this.reset();
  }

  reset() {
    this._of = new Map();
    this.chest = 'gold';
    this.chest_error = null;
    this.claim_error = null;
  }

  state_of(username) {
    if (!this._of.has(username)) this._of.set(username, { chest_open: false, claimed: false, streak: 3, next_day: 4 });
    return this._of.get(username);
  }

  // Every chest can be opened again; the login streak stays as it is.
  reset_chests() {
    for (const st of this._of.values()) st.chest_open = false;
  }

  new_day() {
    for (const st of this._of.values()) {
      st.chest_open = false;
      st.claimed = false;
    }
  }
}

function install(router, ctx) {
  const { config, records } = ctx;
  const daily = ctx.daily;
  const logged_in = (handler) => (req) => {
    const account = account_of(ctx, req.cookies);
    if (!account) return json(401, { error: 'not logged in' });
    return handler(req, account);
  };
  const on = () => config.get('daily_rewards');

  router.get('/api/daily-chest', logged_in((req, account) => {
    const st = daily.state_of(account.username);
    return json(200, { available: on() && !st.chest_open });
  }));

  router.post('/api/daily-chest/open', logged_in((req, account) => {
    const st = daily.state_of(account.username);
    let reply;
    if (!on() || st.chest_open) {
      reply = { error: "You've already opened today's chest." };
    } else if (daily.chest_error) {
      reply = { error: daily.chest_error };
      daily.chest_error = null;
    } else {
      st.chest_open = true;
      reply = { ok: true, reward: { ...CHESTS[daily.chest] } };
    }
    records.add('daily', { username: account.username, offer: 'chest', reply });
    return json(200, reply);
  }));

  router.get('/api/login-reward', logged_in((req, account) => {
    const st = daily.state_of(account.username);
    return json(200, {
      available: on() && !st.claimed, streak: st.streak, next_day: st.next_day,
      reward: { ...DAY_REWARDS[st.next_day - 1] },
    });
  }));

  router.post('/api/login-reward/claim', logged_in((req, account) => {
    const st = daily.state_of(account.username);
    let reply;
    if (!on() || st.claimed) {
      reply = { error: 'Come back tomorrow.' };
    } else if (daily.claim_error) {
      reply = { error: daily.claim_error };
      daily.claim_error = null;
    } else {
      const day = st.next_day;
      st.claimed = true;
      st.streak = day;
      st.next_day = day % 7 + 1;
      reply = { ok: true, day, reward: { ...DAY_REWARDS[day - 1] } };
    }
    records.add('daily', { username: account.username, offer: 'login', reply });
    return json(200, reply);
  }));
}

function install_control(router, ctx) {
  router.post('/__test/daily', (req) => {
    const body = req.fields();
    const daily = ctx.daily;
    if (body.chest !== undefined && !Object.prototype.hasOwnProperty.call(CHESTS, body.chest)) {
      throw new HttpError(400, 'chest must be gold, item or mythic');
    }
    for (const key of ['streak', 'next_day']) {
      const v = body[key];
      if (v !== undefined && (!Number.isInteger(v) || v < (key === 'streak' ? 0 : 1) || v > 7)) {
        throw new HttpError(400, `${key} must be a whole number up to 7`);
      }
    }
    if (body.reset === true) daily.new_day();
    if (body.chest !== undefined) daily.chest = body.chest;
    if (typeof body.chest_error === 'string') daily.chest_error = body.chest_error;
    if (typeof body.claim_error === 'string') daily.claim_error = body.claim_error;
    if (body.streak !== undefined || body.next_day !== undefined) {
      const to = typeof body.to === 'string' ? body.to : 'tester';
      const st = daily.state_of(to);
      if (body.streak !== undefined) st.streak = body.streak;
      if (body.next_day !== undefined) st.next_day = body.next_day;
    }
    return json(200, { ok: true });
  });
}

module.exports = { CHESTS, DAY_REWARDS, Daily, install, install_control };
