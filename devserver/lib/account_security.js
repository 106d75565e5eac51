'use strict';
// What a player changes about their own account from the options window: the
// name tags (hiding one's title or guild from others), admin mode for accounts
// that may switch it, the password, and two-step login (a code e-mailed at every
// login). The fixed accounts of accounts.js stay as they are; the changes live
// here, in memory, until /__test/reset or a restart.
//
// Every request is recorded as kind `account` (`op`, `username`, the fields and
// `outcome`); passwords and codes are masked by the recorder.

const { json } = require('./http');
const { AccountChanges } = require('./accounts');
const { account_of } = require('./site');

const MIN_PASSWORD = 8;
const MAX_TEXT = 128;

const is_text = (value) => typeof value === 'string' && value.length <= MAX_TEXT;

function install(router, ctx) {
  const { accounts, config, records } = ctx;
  const changes = accounts.changes;
  const note = (op, username, fields, outcome) => records.add('account', { op, username, ...fields, outcome });

  const logged_in = (handler) => (req) => {
    const account = account_of(ctx, req.cookies);
    if (!account) return json(401, { error: 'not logged in' });
    return handler(req, account);
  };
  const fields_of = (req) => {
    const f = req.fields();
    return f && typeof f === 'object' && !Array.isArray(f) ? f : {};
  };

  router.get('/api/account/name-tags', logged_in((req, account) => json(200, changes.tags_of(account.username))));

  router.post('/api/account/name-tags', logged_in((req, account) => {
    const f = fields_of(req);
    if (typeof f.hide_title !== 'boolean' || typeof f.hide_guild !== 'boolean') {
      note('name_tags', account.username, { hide_title: f.hide_title, hide_guild: f.hide_guild }, 'refused');
      return json(400, { error: 'hide_title and hide_guild must be true or false.' });
    }
    changes.set_tags(account.username, f);
    note('name_tags', account.username, { hide_title: f.hide_title, hide_guild: f.hide_guild }, 'ok');
    if (ctx.chat) ctx.chat.broadcast_list();
    return json(200, { ok: true });
  }));

  router.post('/api/account/admin-mode', logged_in((req, account) => {
    const f = fields_of(req);
    if (!account.can_admin) {
      note('admin_mode', account.username, { on: f.on }, 'forbidden');
      return json(403, { error: 'This account has no admin rights.' });
    }
    if (typeof f.on !== 'boolean') {
      note('admin_mode', account.username, { on: f.on }, 'refused');
      return json(400, { error: 'on must be true or false.' });
    }
    changes.set_admin(account, f.on);
    note('admin_mode', account.username, { on: f.on }, 'ok');
    return json(200, { ok: true, is_admin: f.on });
  }));

  router.post('/api/account/change-password', logged_in((req, account) => {
    const f = fields_of(req);
    const refuse = (status, error, outcome) => {
      note('change_password', account.username, { current_password: f.current_password, new_password: f.new_password }, outcome);
      return json(status, { error });
    };
    if (!is_text(f.current_password) || !is_text(f.new_password) || !is_text(f.confirm_password)) {
      return refuse(400, 'Fill in every field.', 'refused');
    }
    if (!accounts.check_password(account.username, f.current_password)) {
      return refuse(403, 'Your current password is wrong.', 'bad_password');
    }
    if ([...f.new_password].length < MIN_PASSWORD) {
      return refuse(400, `The new password needs at least ${MIN_PASSWORD} characters.`, 'too_short');
    }
    if (f.new_password !== f.confirm_password) return refuse(400, "The new passwords don't match.", 'mismatch');
    changes.set_password(account, f.new_password);
    note('change_password', account.username, { current_password: f.current_password, new_password: f.new_password }, 'ok');
    return json(200, { ok: true });
  }));

  router.get('/api/account/2fa', logged_in((req, account) =>
    json(200, { enabled: changes.twofa_on(account), email: AccountChanges.email_of(account) })));

  router.post('/api/account/2fa/start', logged_in((req, account) => {
    const f = fields_of(req);
    if (!is_text(f.password) || !accounts.check_password(account.username, f.password)) {
      note('2fa_start', account.username, { password: f.password }, 'bad_password');
      return json(403, { error: 'Wrong password.' });
    }
    changes.start_twofa(account);
    note('2fa_start', account.username, { password: f.password }, 'ok');
    return json(200, { ok: true, email: AccountChanges.email_of(account) });
  }));

  router.post('/api/account/2fa/enable', logged_in((req, account) => {
    const f = fields_of(req);
    if (!changes.twofa_started(account)) {
      note('2fa_enable', account.username, { code: f.code }, 'not_started');
      return json(409, { error: 'Start again: confirm with your password first.' });
    }
    const code = typeof f.code === 'string' ? f.code.trim() : '';
    if (!code || code !== config.get('login_code')) {
      note('2fa_enable', account.username, { code: f.code }, 'code_bad');
      return json(400, { error: "That code isn't right. Check the email and try again." });
    }
    changes.set_twofa(account, true);
    note('2fa_enable', account.username, { code: f.code }, 'ok');
    return json(200, { ok: true });
  }));

  router.post('/api/account/2fa/disable', logged_in((req, account) => {
    const f = fields_of(req);
    if (!is_text(f.password) || !accounts.check_password(account.username, f.password)) {
      note('2fa_disable', account.username, { password: f.password }, 'bad_password');
      return json(403, { error: 'Wrong password.' });
    }
    changes.set_twofa(account, false);
    note('2fa_disable', account.username, { password: f.password }, 'ok');
    return json(200, { ok: true });
  }));
}

module.exports = { MIN_PASSWORD, install };
