'use strict';
// The website login as the client sees it: statuses, Location targets, cookies
// and the error banner's exact markup.

const assert = require('node:assert/strict');
const { after, before, beforeEach, describe, test } = require('node:test');

const { Jar, banner_text, control, http, login, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const post_login = (jar, username, password) =>
  http(server.origin, '/login', { method: 'POST', jar, form: { username, password } });

describe('POST /login', () => {
  const cases = [
    { name: 'right password', user: 'tester', pass: 'tester-pass', status: 302, location: '/', session: true },
    { name: 'wrong password', user: 'tester', pass: 'nope', status: 200, banner: 'Invalid username or password.' },
    { name: 'unknown account', user: 'nobody', pass: 'tester-pass', status: 200, banner: 'Invalid username or password.' },
    { name: 'empty form', user: '', pass: '', status: 200, banner: 'Invalid username or password.' },
    { name: 'second step', user: 'tester2fa', pass: 'tester-pass', status: 302, location: '/login/code' },
    { name: 'unverified e-mail', user: 'unverified', pass: 'tester-pass', status: 302, location: '/login?error=unverified_email' },
    { name: 'locked', user: 'locked', pass: 'tester-pass', status: 302, location: '/login?failed=1' },
    { name: 'locked, wrong password', user: 'locked', pass: 'x', status: 200, banner: 'Invalid username or password.' },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const jar = new Jar();
      await http(server.origin, '/login', { jar });
      const answer = await post_login(jar, c.user, c.pass);
      assert.equal(answer.status, c.status);
      if (c.location) assert.equal(answer.headers.get('location'), c.location);
      if (c.banner) assert.equal(banner_text(answer.text), c.banner);
      const cookie = answer.headers.getSetCookie().find((line) => line.startsWith('nadrel_session='));
      assert.equal(Boolean(cookie), Boolean(c.session));
      if (c.session) assert.match(cookie, /HttpOnly/);
    });
  }

  test('the refusal text is HTML-escaped the way the client decodes it', async () => {
    await control(server.origin, 'config', { login_error: "Don't <guess> & \"try\"" });
    const answer = await post_login(new Jar(), 'tester', 'nope');
    assert.equal(banner_text(answer.text), 'Don&#39;t &lt;guess&gt; &amp; &quot;try&quot;');
  });

  test('require_2fa sends every right password through the code step', async () => {
    await control(server.origin, 'config', { require_2fa: true });
    const answer = await post_login(new Jar(), 'tester', 'tester-pass');
    assert.equal(answer.headers.get('location'), '/login/code');
  });

  test('GET /login sets the site cookie once', async () => {
    const jar = new Jar();
    const first = await http(server.origin, '/login', { jar });
    assert.ok(first.headers.getSetCookie().some((line) => line.startsWith('nadrel_site=')));
    const second = await http(server.origin, '/login', { jar });
    assert.deepEqual(second.headers.getSetCookie(), []);
  });
});

describe('second login step', () => {
  async function pending_jar(user = 'tester2fa') {
    const jar = new Jar();
    const answer = await post_login(jar, user, 'tester-pass');
    assert.equal(answer.headers.get('location'), '/login/code');
    return jar;
  }
  const post_code = (jar, form) => http(server.origin, '/login/code', { method: 'POST', jar, form });

  test('the right code logs in and drops the pending cookie', async () => {
    const jar = await pending_jar();
    const answer = await post_code(jar, { code: ' 123456 ' });
    assert.equal(answer.status, 302);
    assert.equal(answer.headers.get('location'), '/');
    assert.ok(answer.headers.getSetCookie().some((line) => /^nadrel_login=;.*Max-Age=0/.test(line)));
    const me = await http(server.origin, '/api/me', { jar });
    assert.equal(me.json.username, 'tester2fa');
  });

  test('a wrong code shows a banner with an apostrophe, a resend is recorded', async () => {
    const jar = await pending_jar();
    const wrong = await post_code(jar, { code: '000000' });
    assert.equal(wrong.status, 200);
    assert.equal(banner_text(wrong.text), 'That code isn&#39;t right. Check the email and try again.');
    const resend = await post_code(jar, { resend: '1' });
    assert.equal(resend.status, 200);
    assert.equal(banner_text(resend.text), null);
    const outcomes = (await control(server.origin, 'received?kind=login')).json.records.map((r) => r.outcome);
    assert.deepEqual(outcomes, ['second_step', 'code_bad', 'code_resend']);
    assert.equal((await post_code(jar, { code: '123456' })).status, 302);
  });

  test('the code can be changed and guessing ends the attempt', async () => {
    await control(server.origin, 'config', { login_code: '999000' });
    const jar = await pending_jar();
    for (let i = 0; i < 5; i++) assert.equal((await post_code(jar, { code: '123456' })).status, 200);
    // The attempt is gone: even the right code no longer works.
    const late = await post_code(jar, { code: '999000' });
    assert.equal(late.status, 200);
    assert.match(banner_text(late.text), /expired/);
  });

  test('a code without a pending attempt is refused', async () => {
    const answer = await post_code(new Jar(), { code: '123456' });
    assert.equal(answer.status, 200);
    assert.match(banner_text(answer.text), /expired/);
    assert.equal(answer.headers.getSetCookie().length, 0);
  });
});

test('logout clears the cookie and the login behind it', async () => {
  const jar = await login(server.origin);
  const stolen = jar.header();
  const answer = await http(server.origin, '/logout', { jar });
  assert.equal(answer.status, 302);
  assert.equal(answer.headers.get('location'), '/login');
  assert.ok(answer.headers.getSetCookie().some((line) => /^nadrel_session=;.*Max-Age=0/.test(line)));
  // An old copy of the cookie is worthless after the log-out.
  const me = await http(server.origin, '/api/me', { headers: { cookie: stolen } });
  assert.equal(me.status, 401);
});

test('passwords and codes never appear in the records', async () => {
  const jar = await login(server.origin);
  await post_login(jar, 'tester', 'secret-guess-1');
  await http(server.origin, '/api/session/new', { method: 'POST', jar, json: { pin: '4711', nested: { new_password: 'pw-9' } } });
  const pending = new Jar();
  await post_login(pending, 'tester2fa', 'tester-pass');
  await http(server.origin, '/login/code', { method: 'POST', jar: pending, form: { code: '123456' } });
  const dump = (await control(server.origin, 'received')).text;
  for (const secret of ['tester-pass', 'secret-guess-1', '4711', 'pw-9', '123456']) {
    assert.ok(!dump.includes(secret), `${secret} leaked into the records`);
  }
  assert.ok(dump.includes('"password":"***"'));
});
