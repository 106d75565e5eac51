'use strict';
// The JSON API under /api/ that the session controller uses: who am I, open or
// resume a game session, answer its prompt, go back to the character select. Every route needs the website's
// session cookie and answers 401 without one.

const { json } = require('./http');
const { account_of } = require('./site');
const { note_choice } = require('./social');
const inn = require('./inn');

// The party records the inn shows for a session's account.
function inn_party(ctx, session, username) {
  return ctx.party.party_records(ctx.party.model_of(username), ctx.menu ? ctx.menu.hero_of(session) : null);
}

// An answer to the open inn: a rest, a refusal or leaving; true when the inn took it.
function inn_choice(ctx, session, username, choice) {
  if (!ctx.party) return false;
  const model = ctx.party.model_of(username);
  const party = inn_party(ctx, session, username);
  const gold_before = model.gold;
  const out = inn.choose(model, party, choice);
  if (!out.handled) return false;
  ctx.records.add('inn', { username, choice, outcome: out.outcome, gold_before, gold: model.gold });
  if (out.reply) setImmediate(() => ctx.hub.session_sender(session.session_id)('open_inn', out.reply));
  return true;
}

function install(router, ctx) {
  const { config, records, sessions } = ctx;

  // Wraps a handler so it runs only for a logged-in player.
  const logged_in = (handler) => (req) => {
    const account = account_of(ctx, req.cookies);
    if (!account) return json(401, { error: 'not logged in' });
    return handler(req, account);
  };

  router.get('/api/me', logged_in((req, account) => json(200, ctx.accounts.record(account))));

  router.post('/api/session/new', logged_in((req, account) => {
    const fields = req.fields();
    const resume = fields.resume === true;
    const rich = fields.rich !== false;
    const { session, resumed, retired_id } = sessions.open(account.username, { resume });
    if (retired_id) ctx.hub.retire(retired_id);
    return json(200, { session_id: session.session_id, resumed, rich });
  }));

  router.post('/api/session/input', logged_in((req, account) => {
    const fields = req.fields();
    if (typeof fields.session_id !== 'string' || !fields.session_id) {
      return json(400, { error: 'session_id missing' });
    }
    if (typeof fields.choice !== 'string') return json(400, { error: 'choice must be a text' });
    const found = sessions.lookup(fields.session_id, account.username);
    if (found.status === 'retired') return json(409, { error: 'session retired' });
    if (found.status !== 'live') return json(404, { error: 'session not found' });
    found.session.choices.push(fields.choice);
    records.add('choice', { session_id: fields.session_id, username: account.username, choice: fields.choice });
    note_choice(ctx, account.username, fields.choice);
    if (inn_choice(ctx, found.session, account.username, fields.choice)) return json(200, { ok: true });
    if (config.get('auto_prompt')) setImmediate(() => ctx.hub.send_prompt(found.session.session_id));
    return json(200, { ok: true });
  }));

  // Back to the character select, keeping the hero: the title comes over the socket.
  router.post('/api/session/switch-character', logged_in((req, account) => {
    const fields = req.fields();
    if (typeof fields.session_id !== 'string' || !fields.session_id) {
      return json(400, { error: 'No game session to leave.' });
    }
    const found = sessions.lookup(fields.session_id, account.username);
    if (found.status === 'retired') return json(409, { error: "You're playing on another device or tab now." });
    if (found.status !== 'live') return json(404, { error: 'That game session has ended.' });
    if (!config.get('text_menu')) return json(409, { error: 'This server has no character select.' });
    const error = ctx.menu.switch_character(found.session, ctx.hub.session_sender(found.session.session_id));
    records.add('switch_character', {
      session_id: fields.session_id, username: account.username, outcome: error ? 'refused' : 'ok',
    });
    if (error) return json(409, { error });
    return json(200, { ok: true });
  }));
}

module.exports = { inn_party, install };
