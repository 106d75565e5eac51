'use strict';
// Bug reports and feature requests, as the client's feedback window reads and
// files them.
//
// A fresh server lists bugs in every status and severity, one with a status
// and one with a severity the client does not know, one without a severity and
// one whose title holds markup brackets; and feature requests with votes, one
// of them already voted for by tester.
//
// Routes (logged in): GET /api/bug/bugs {bugs}, GET /api/bug/features
// {features}; POST /api/bug/report {title, description, report_type,
// severity} (a title of 1 to 200 characters after trimming, a description of
// at most 2000, report_type "bug" or "feature", severity low, medium, high or
// critical; a refusal is a 400 with `error`); POST /api/bug/<id>/upvote toggles
// this account's vote on a feature request {success, upvotes, voted}. Recorded
// as "bug_report" and "bug_upvote".
//
// The book lives for the server's life and is cleared by /__test/reset.

const { json } = require('./http');
const { account_of } = require('./site');

const SEVERITIES = new Set(['low', 'medium', 'high', 'critical']);
const TYPES = new Set(['bug', 'feature']);
const TITLE_MAX = 200;
const DESCRIPTION_MAX = 2000;

function seed() {
  const bug = (id, title, status, severity, description = '') => ({
    id, title, description, status, severity, report_type: 'bug', submitted_by: 'Bob', submitted_at: '2026-12-2' + (id % 9), votes: new Set(),
  });
  const feature = (id, title, voters, description = '') => ({
    id, title, description, status: 'open', severity: 'medium', report_type: 'feature', submitted_by: 'Elira', submitted_at: '2026-12-1' + (id % 9),
    votes: new Set(voters),
  });
  return [
    bug(1, 'Fountain water flickers at night', 'open', 'low', 'Near the town square, only after dusk.'),
    bug(2, 'Shop sells for 0 gold sometimes', 'in_progress', 'high'),
    bug(3, 'Crash when opening the map in a cave', 'resolved', 'critical', 'Fixed in the last patch.'),
    bug(4, 'Typo in the inn menu', 'wont_fix', 'medium'),
    bug(5, 'Title shows [b]bold[/b] tags', 'triaged', 'cosmetic', 'Status and severity the client does not know.'),
    bug(6, 'No severity here', 'open', ''),
    feature(20, 'A fishing minigame', ['tester', 'tester2', 'bob']),
    feature(21, 'Guild banners over the hall', ['tester2'], 'Let guilds pick a banner colour.'),
  ];
}

class FeedbackBook {
  constructor() {
    this.reset();
  }

  reset() {
    this._reports = seed();
    this._next_id = 100;
  }

  row(report, username) {
    const { votes, ...rest } = report;
    return { ...rest, upvotes: votes.size, i_upvoted: votes.has(username) };
  }
}

function install(router, ctx) {
  const { records } = ctx;
  const book = ctx.feedback;
  const logged_in = (handler) => (req) => {
    const account = account_of(ctx, req.cookies);
    if (!account) return json(401, { error: 'not logged in' });
    return handler(req, account);
  };
  const list = (type, username) => book._reports.filter((r) => r.report_type === type).map((r) => book.row(r, username));

  router.get('/api/bug/bugs', logged_in((req, account) => json(200, { bugs: list('bug', account.username) })));
  router.get('/api/bug/features', logged_in((req, account) => json(200, { features: list('feature', account.username) })));

  router.post('/api/bug/report', logged_in((req, account) => {
    const f = req.fields();
    const title = typeof f.title === 'string' ? f.title.trim() : '';
    const refuse = (error) => {
      records.add('bug_report', { username: account.username, title, accepted: false, error });
      return json(400, { error });
    };
    if (!title || [...title].length > TITLE_MAX) return refuse(`A title is 1 to ${TITLE_MAX} characters.`);
    if (typeof f.description !== 'string' || [...f.description].length > DESCRIPTION_MAX) return refuse(`A description is at most ${DESCRIPTION_MAX} characters.`);
    if (!TYPES.has(f.report_type)) return refuse('Choose a bug or a feature.');
    if (!SEVERITIES.has(f.severity)) return refuse('Choose a severity.');
    const report = {
      id: book._next_id++, title, description: f.description.trim(), status: 'open', severity: f.severity, report_type: f.report_type,
      submitted_by: ctx.chat ? ctx.chat.name_of(account.username) : account.username, submitted_at: new Date().toISOString().slice(0, 10),
      votes: new Set(),
    };
    book._reports.unshift(report);
    records.add('bug_report', { username: account.username, title, report_type: f.report_type, severity: f.severity, accepted: true });
    return json(200, { ok: true, id: report.id });
  }));

  router.post('/api/bug/*', logged_in((req, account) => {
    const match = /^\/api\/bug\/(\d+)\/upvote$/.exec(req.path);
    if (!match) return json(404, { error: 'not found' });
    const report = book._reports.find((r) => r.id === Number(match[1]) && r.report_type === 'feature');
    if (!report) return json(404, { error: 'No such request.' });
    const voted = !report.votes.has(account.username);
    if (voted) report.votes.add(account.username);
    else report.votes.delete(account.username);
    records.add('bug_upvote', { username: account.username, id: report.id, voted });
    return json(200, { success: true, upvotes: report.votes.size, voted });
  }));
}

module.exports = { FeedbackBook, install };
