'use strict';
// The website pages the client logs in through: the login form, the second step
// with the e-mailed code, log-out and a home page. The client tells the outcomes
// apart by status, Location and the error banner's markup, so those stay exactly
// as they are here; the rest of the pages is plain and may change.

const crypto = require('node:crypto');

const { same_text } = require('./accounts');
const { clear_cookie, escape_html, html, redirect, set_cookie } = require('./http');

const SESSION_COOKIE = 'nadrel_session';
const SITE_COOKIE = 'nadrel_site';
const PENDING_COOKIE = 'nadrel_login';
const MAX_CODE_TRIES = 5;

// The logged-in account of a request or socket handshake (a Map of cookies), or null.
function account_of(ctx, cookies) {
  return ctx.accounts.account_for_token(cookies.get(SESSION_COOKIE));
}

function page(title, body) {
  return `<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>${escape_html(title)} · Nadrel</title></head>
<body>
<main>
<h1>${escape_html(title)}</h1>
${body}
</main>
</body>
</html>
`;
}

function banner(kind, message) {
  return message ? `<div class="banner-${kind}">${escape_html(message)}</div>\n` : '';
}

function login_page(error) {
  return page('Log in', `${banner('error', error)}<form method="post" action="/login">
<label>Username <input name="username" autocomplete="username"></label>
<label>Password <input name="password" type="password" autocomplete="current-password"></label>
<button type="submit">Log in</button>
</form>`);
}

function code_page(error, info) {
  return page('Check your e-mail', `${banner('error', error)}${banner('info', info)}<p>We emailed you a 6-digit login code.</p>
<form method="post" action="/login/code">
<label>Code <input name="code" inputmode="numeric" autocomplete="one-time-code"></label>
<button type="submit">Verify</button>
</form>
<form method="post" action="/login/code"><input type="hidden" name="resend" value="1"><button type="submit">Send a new code</button></form>`);
}

function session_cookie(token) {
  return set_cookie(SESSION_COOKIE, token);
}

function install(router, ctx) {
  const { accounts, config, records } = ctx;
  const note = (username, outcome) => records.add('login', { username, outcome });

  router.get('/', (req) => {
    const account = account_of(ctx, req.cookies);
    const body = account
      ? `<p>Logged in as ${escape_html(account.username)}.</p><p><a href="/logout">Log out</a></p>`
      : '<p><a href="/login">Log in</a></p>';
    return html(200, page('Nadrel', body));
  });

  router.get('/login', (req) => {
    let error = '';
    if (req.query.error === 'unverified_email') error = 'Verify your email first.';
    else if (req.query.failed) error = 'Login failed.';
    const answer = html(200, login_page(error));
    if (!req.cookies.has(SITE_COOKIE)) {
      answer.with_cookies([set_cookie(SITE_COOKIE, crypto.randomBytes(12).toString('hex'))]);
    }
    return answer;
  });

  router.post('/login', (req) => {
    const fields = req.fields();
    const username = typeof fields.username === 'string' ? fields.username.trim() : '';
    const account = accounts.check_password(username, fields.password);
    if (!account) {
      note(username, 'bad_password');
      return html(200, login_page(config.get('login_error')));
    }
    if (account.state === 'unverified') {
      note(username, 'unverified');
      return redirect('/login?error=unverified_email');
    }
    if (account.state === 'locked') {
      note(username, 'locked');
      return redirect('/login?failed=1');
    }
    if (accounts.second_step(account) || config.get('require_2fa')) {
      note(username, 'second_step');
      return redirect('/login/code', [set_cookie(PENDING_COOKIE, accounts.start_pending(account))]);
    }
    note(username, 'ok');
    return redirect('/', [session_cookie(accounts.start_login(account))]);
  });

  router.get('/login/code', (req) => {
    if (!accounts.pending(req.cookies.get(PENDING_COOKIE))) return redirect('/login');
    return html(200, code_page(''));
  });

  router.post('/login/code', (req) => {
    const token = req.cookies.get(PENDING_COOKIE);
    const pending = accounts.pending(token);
    if (!pending) {
      note('', 'code_expired');
      return html(200, code_page('Your login attempt has expired. Please log in again.'));
    }
    const fields = req.fields();
    if (fields.resend === '1') {
      pending.resends += 1;
      note(pending.username, 'code_resend');
      return html(200, code_page('', 'A new code is on its way.'));
    }
    const code = typeof fields.code === 'string' ? fields.code.trim() : '';
    const right = code.length > 0 && same_text(code, config.get('login_code'));
    if (!right) {
      pending.tries = (pending.tries || 0) + 1;
      // A guessed code must not stay open to guessing: after a few misses the
      // whole attempt ends and the password is needed again.
      if (pending.tries >= MAX_CODE_TRIES) {
        accounts.end_pending(token);
        note(pending.username, 'code_locked');
        return html(200, code_page('Too many wrong codes. Please log in again.'))
          .with_cookies([clear_cookie(PENDING_COOKIE)]);
      }
      note(pending.username, 'code_bad');
      return html(200, code_page("That code isn't right. Check the email and try again."));
    }
    accounts.end_pending(token);
    const account = accounts.find(pending.username);
    note(pending.username, 'ok');
    return redirect('/', [session_cookie(accounts.start_login(account)), clear_cookie(PENDING_COOKIE)]);
  });

  router.get('/logout', (req) => {
    const token = req.cookies.get(SESSION_COOKIE);
    const account = account_of(ctx, req.cookies);
    if (token) accounts.end_login(token);
    note(account ? account.username : '', 'logout');
    return redirect('/login', [clear_cookie(SESSION_COOKIE)]);
  });
}

module.exports = { PENDING_COOKIE, SESSION_COOKIE, SITE_COOKIE, account_of, install };
