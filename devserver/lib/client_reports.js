'use strict';
// The client's crash and network reports: POST /api/client/crash with a JSON
// object ({log, build, os, model}, plus kind "net" for a network report). Each is
// kept as a record of kind "crash" (with the player's name when the request
// carries a login) so tests can read exactly what the client uploaded.

const { HttpError, json } = require('./http');
const { account_of } = require('./site');

const REPORT_PATH = '/api/client/crash';

function install(router, ctx) {
  router.post(REPORT_PATH, (req) => {
    const body = req.json;
    if (!body || typeof body !== 'object' || Array.isArray(body)) {
      throw new HttpError(400, 'a report is a JSON object');
    }
    const account = account_of(ctx, req.cookies);
    ctx.records.add('crash', { username: account ? account.username : null, report: body });
    return json(200, { ok: true });
  });
}

module.exports = { REPORT_PATH, install };
