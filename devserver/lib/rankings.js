'use strict';
// Achievements with their titles, and the leaderboards, as the client's
// achievements and leaderboard windows read them.
//
// GET /api/achievements {definitions, unlocked, stats, active_title}: a
// definition in every category, one legacy one, counters part of the way (one
// past its target), and an unlock whose definition is gone. POST
// /api/achievements/set-title {title} shows an unlocked achievement's title, or
// none for ""; a title not earned (or unknown) is refused with status 200 and
// `error`. Recorded as "title" (`username`, `title`, `ok`).
//
// GET /api/leaderboard {level, gold, playtime, pvp}: each board ranked, the
// player's own row marked `me`, one row without a character name, the PvP board
// with draws (and one player with draws only).
//
// The titles chosen live for the server's life and are cleared by /__test/reset.

const { json } = require('./http');
const { account_of } = require('./site');

const def = (name, category, order, desc, extra = {}) => ({ name, category, order, desc, ...extra });

const DEFINITIONS = Object.freeze({
  first_blood: def('First Blood', 'Combat', 1, 'Defeat your first monster.', { icon: '⚔', title: 'the Bold', stat: 'kills', target: 1 }),
  slayer: def('Slayer', 'Combat', 2, 'Defeat 500 monsters.', { icon: '💀', title: 'Slayer', stat: 'kills', target: 500 }),
  delver: def('Into the Dark', 'Dungeons', 1, 'Clear a dungeon.', { icon: '🕯', stat: 'dungeons', target: 1 }),
  deep_delve: def('Deep Delver', 'Delves', 1, 'Reach the tenth floor of a delve.', { stat: 'delve_floor', target: 10 }),
  boss: def('Giant Slayer', 'World Boss', 1, 'Help defeat a world boss.', { icon: '🐉', title: 'Giantsbane', stat: 'bosses', target: 1 }),
  smith: def('Apprentice Smith', 'Crafting', 1, 'Craft 25 items.', { icon: '🔨', stat: 'crafted', target: 25 }),
  duelist: def('Duelist', 'PVP', 1, 'Win 5 duels.', { icon: '🤺', title: 'Duelist', stat: 'duel_wins', target: 5 }),
  collector: def('Collector', 'Collection', 1, 'Own 10 legendary items.', { icon: '💎', stat: 'legendaries', target: 0 }),
  tourist: def('Tourist', 'Misc', 1, 'Visit every town.', { icon: '🗺', title: 'Wanderer', stat: 'towns', target: 4 }),
  founder: def('Founder', 'Legacy', 1, 'Played during the first season.', { icon: '🏛', title: 'the Founder', legacy: true }),
});
const UNLOCKED = Object.freeze({
  first_blood: '2026-11-02T10:20:00Z', founder: '2026-09-01T08:00:00Z', boss: '2026-12-24T21:00:00Z',
  retired_quest: '2026-10-10T10:10:00Z',
});
const STATS = Object.freeze({ kills: 137, dungeons: 0, delve_floor: 4, crafted: 30, duel_wins: 2, towns: 3 });

const BOARDS = Object.freeze({
  level: [
    { char_name: 'Elira', username: 'elira', value: 48 },
    { char_name: 'Brannoc', username: 'bran', account: 'bran', value: 41 },
    { username: 'nameless_one', value: 39 },
    { char_name: 'Wren', username: 'wren', value: 30 },
  ],
  gold: [
    { char_name: 'Bob', username: 'bob_the_bold', value: 1234567 },
    { char_name: 'Elira', username: 'elira', value: 904000 },
  ],
  playtime: [
    { char_name: 'Wren', username: 'wren', value: 720000, value_fmt: '200h 0m' },
    { char_name: 'Bob', username: 'bob_the_bold', value: 360000, value_fmt: '100h 0m' },
  ],
  pvp: [
    { char_name: 'Elira', username: 'elira', wins: 31, losses: 4, draws: 2 },
    { char_name: 'BOB', username: 'loud_bob', wins: 2, losses: 1, draws: 5 },
    { char_name: 'Wren', username: 'wren', wins: 1, losses: 7, draws: 0 },
    { char_name: 'Pacifist', username: 'calm', wins: 0, losses: 0, draws: 3 },
  ],
});

class Rankings {
  constructor(ctx) {
    this._ctx = ctx;
    this.reset();
  }

  reset() {
    this._titles = new Map([['tester', 'the Bold']]);
  }

  own_row(account, board) {
    const name = this._ctx.chat ? this._ctx.chat.name_of(account.username) : account.username;
    const row = { char_name: name, username: account.username, account: account.username, me: true };
    const model = this._ctx.party.model_of(account.username);
    if (board === 'level') return { ...row, value: 12 };
    if (board === 'gold') return { ...row, value: model.gold };
    if (board === 'playtime') return { ...row, value: 5400, value_fmt: '1h 30m' };
    return { ...row, wins: 3, losses: 2, draws: 1 };
  }
}

function install(router, ctx) {
  const { records } = ctx;
  const book = ctx.rankings;
  const logged_in = (handler) => (req) => {
    const account = account_of(ctx, req.cookies);
    if (!account) return json(401, { error: 'not logged in' });
    return handler(req, account);
  };

  router.get('/api/achievements', logged_in((req, account) => json(200, {
    definitions: DEFINITIONS, unlocked: UNLOCKED, stats: STATS, active_title: book._titles.get(account.username) ?? null,
  })));

  router.post('/api/achievements/set-title', logged_in((req, account) => {
    const title = req.fields().title;
    const refuse = (error) => {
      records.add('title', { username: account.username, title: title ?? null, ok: false });
      return json(200, { error, active_title: book._titles.get(account.username) ?? null });
    };
    if (typeof title !== 'string') return refuse('Choose a title.');
    if (title !== '') {
      const id = Object.keys(DEFINITIONS).find((k) => DEFINITIONS[k].title === title);
      if (!id) return refuse('No such title.');
      if (!(id in UNLOCKED)) return refuse('You have not earned that title yet.');
    }
    if (title) book._titles.set(account.username, title);
    else book._titles.delete(account.username);
    records.add('title', { username: account.username, title, ok: true });
    return json(200, { ok: true, active_title: title || null });
  }));

  router.get('/api/leaderboard', logged_in((req, account) => {
    const out = {};
    for (const [board, rows] of Object.entries(BOARDS)) out[board] = [...rows.map((r) => ({ ...r })), book.own_row(account, board)];
    return json(200, out);
  }));
}

module.exports = { BOARDS, DEFINITIONS, Rankings, install };
