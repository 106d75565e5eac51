'use strict';
// The daily chest and the login streak: offered while switched on until
// claimed, claims that pay and then refuse, errors set by the test control, the
// streak's week wrapping, and a new day bringing both back.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { control, http, login, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const post = (p, jar, json = {}) => http(server.origin, p, { method: 'POST', jar, json });
const get = (p, jar) => http(server.origin, p, { jar });

test('the chest and the login reward: claims, errors, the week and a new day', async () => {
  const jar = await login(server.origin);
  assert.equal((await get('/api/daily-chest', jar)).json.available, false, 'off by default');
  assert.equal((await get('/api/daily-chest')).status, 401);
  await control(server.origin, 'config', { daily_rewards: true });
  assert.equal((await get('/api/daily-chest', jar)).json.available, true);
  assert.equal((await get('/api/daily-chest', jar)).json.available, true, 'offered until opened');

  await control(server.origin, 'daily', { chest_error: 'The lock is stuck.' });
  assert.equal((await post('/api/daily-chest/open', jar)).json.error, 'The lock is stuck.');
  assert.deepEqual((await post('/api/daily-chest/open', jar)).json.reward, { type: 'gold', amount: 250 });
  assert.match((await post('/api/daily-chest/open', jar)).json.error, /already/);
  assert.equal((await get('/api/daily-chest', jar)).json.available, false);

  let status = (await get('/api/login-reward', jar)).json;
  assert.deepEqual(status, { available: true, streak: 3, next_day: 4, reward: { gold: 250, item: 'Health Potion' } });
  await control(server.origin, 'daily', { claim_error: 'Try later.' });
  assert.equal((await post('/api/login-reward/claim', jar)).json.error, 'Try later.');
  const claim = (await post('/api/login-reward/claim', jar)).json;
  assert.equal(claim.day, 4);
  assert.equal(claim.reward.gold, 250);
  assert.equal((await post('/api/login-reward/claim', jar)).json.error, 'Come back tomorrow.');

  await control(server.origin, 'daily', { reset: true, chest: 'mythic', streak: 6, next_day: 7 });
  assert.equal((await post('/api/daily-chest/open', jar)).json.reward.tier, 'mythic');
  assert.equal((await post('/api/login-reward/claim', jar)).json.day, 7);
  await control(server.origin, 'daily', { reset: true });
  status = (await get('/api/login-reward', jar)).json;
  assert.equal(status.next_day, 1, 'a new week');
  assert.equal(status.streak, 7);
  assert.equal((await control(server.origin, 'daily', { chest: 'junk' })).status, 400);
  const records = (await http(server.origin, '/__test/received?kind=daily')).json.records;
  assert.equal(records.length, 8);
});
