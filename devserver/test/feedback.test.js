'use strict';
// Feedback: the seeded lists, filing reports with their refusals, and
// up-votes toggled per account.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { control, http, login, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

test('the lists: every status and severity, unknown ones, brackets in a title, votes per account', async () => {
  const jar = await login(server.origin);
  const { bugs } = (await http(server.origin, '/api/bug/bugs', { jar })).json;
  const statuses = new Set(bugs.map((b) => b.status));
  for (const s of ['open', 'in_progress', 'resolved', 'wont_fix', 'triaged']) assert.ok(statuses.has(s), s);
  const sevs = new Set(bugs.map((b) => b.severity));
  for (const s of ['low', 'medium', 'high', 'critical', 'cosmetic', '']) assert.ok(sevs.has(s), s);
  assert.ok(bugs.some((b) => b.title.includes('[b]')));
  const { features } = (await http(server.origin, '/api/bug/features', { jar })).json;
  assert.deepEqual(features.map((f) => [f.id, f.upvotes, f.i_upvoted]), [[20, 3, true], [21, 1, false]]);
});

test('reports are filed newest first; up-votes toggle for this account only', async () => {
  const jar = await login(server.origin);
  const post = (p, json) => http(server.origin, p, { method: 'POST', jar, json });
  const ok = await post('/api/bug/report', { title: ' Door sticks ', description: 'In the inn.', report_type: 'bug', severity: 'low' });
  assert.equal(ok.status, 200);
  assert.equal((await http(server.origin, '/api/bug/bugs', { jar })).json.bugs[0].title, 'Door sticks');
  const refusals = [
    [{ title: '  ', description: '', report_type: 'bug', severity: 'low' }, 'A title is 1 to 200 characters.'],
    [{ title: 'x', description: 'y'.repeat(2001), report_type: 'bug', severity: 'low' }, 'A description is at most 2000 characters.'],
    [{ title: 'x', description: '', report_type: 'idea', severity: 'low' }, 'Choose a bug or a feature.'],
    [{ title: 'x', description: '', report_type: 'feature', severity: 'huge' }, 'Choose a severity.'],
  ];
  for (const [body, error] of refusals) assert.deepEqual([(await post('/api/bug/report', body)).status, (await post('/api/bug/report', body)).json.error], [400, error]);
  assert.deepEqual((await post('/api/bug/21/upvote', {})).json, { success: true, upvotes: 2, voted: true });
  assert.deepEqual((await post('/api/bug/21/upvote', {})).json, { success: true, upvotes: 1, voted: false });
  assert.equal((await post('/api/bug/1/upvote', {})).status, 404, 'bugs take no votes');
  const jar2 = await login(server.origin, 'tester2');
  const theirs = (await http(server.origin, '/api/bug/features', { jar: jar2 })).json.features.find((f) => f.id === 21);
  assert.equal(theirs.i_upvoted, true);
  const votes = (await control(server.origin, 'received?kind=bug_upvote')).json.records;
  assert.deepEqual(votes.map((v) => v.voted), [true, false]);
});
