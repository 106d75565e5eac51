'use strict';
// The innkeeper of the inn window: a server prompt on the per-account model of
// party.js.
//
// "open_inn" (pushed by POST /__test/emit {event: "open_inn"} without data)
// opens the inn for each target's account and carries its payload: `title`,
// `town`, `greeting`, `party` (the party's members with `look`, `hp`,
// `max_hp`, `mp`, `max_mp`, `alive`), `options` (the rests with `id`, `icon`,
// `name`, `cost`, `desc`), `rested`, `gold`, and after a choice `result` with
// ANSI colour codes. While the inn is open, answers through /api/session/input
// choose: a rest's id spends its gold and heals, then a new "open_inn" follows;
// a rest the player cannot afford, or an unknown id, is refused the same way
// with a red `result`; "3" or "" leaves. POST /__test/emit {event:
// "close_inn"} closes it from the server side. Each step is recorded as "inn".

const RESTS = Object.freeze([
  Object.freeze({ id: '1', icon: '\u{1F372}', name: 'Hot Meal', cost: 40, desc: 'Restores half of everyone\'s HP and MP.', part: 0.5 }),
  Object.freeze({ id: '2', icon: '\u{1F6CF}', name: 'Night\'s Rest', cost: 120, desc: 'Restores everything and raises the fallen.', part: 1 }),
]);
const LEAVE = '3';

function state_of(model) {
  if (!model.inn) {
    model.inn = {
      open: false,
      points: [
        { hp: 52, max_hp: 140, mp: 12, max_mp: 40 },
        { hp: 95, max_hp: 130, mp: 20, max_mp: 40 },
        { hp: 0, max_hp: 120, mp: 0, max_mp: 60 },
      ],
    };
  }
  return model.inn;
}

const rested_now = (st) => st.points.every((p) => p.hp >= p.max_hp && p.mp >= p.max_mp);

function payload(model, party, result) {
  const st = state_of(model);
  const members = party.map((m, i) => {
    const p = st.points[i] || { hp: 1, max_hp: 1, mp: 0, max_mp: 1 };
    const out = { name: m.name, level: m.level, class: m.class, ...p, alive: p.hp > 0 };
    if (m.look) out.look = m.look;
    return out;
  });
  const out = {
    title: 'The Sleeping Fox', town: 'Brightwater',
    greeting: 'Welcome, traveller! A warm bed and a hot meal, and you\'ll be right as rain.',
    party: members,
    options: RESTS.map(({ part, ...r }) => ({ ...r })),
    rested: rested_now(st),
    gold: model.gold,
  };
  if (result) out.result = result;
  return out;
}

// Opens the inn for an account; gives the payload to send.
function open(model, party) {
  state_of(model).open = true;
  return payload(model, party);
}

function close(model) {
  state_of(model).open = false;
}

// An answer while the inn is open. Gives {handled, reply?: payload to send as "open_inn"}.
function choose(model, party, choice) {
  const st = state_of(model);
  if (!st.open) return { handled: false };
  if (choice === LEAVE || choice === '') {
    st.open = false;
    return { handled: true, outcome: 'left' };
  }
  const rest = RESTS.find((r) => r.id === choice);
  if (!rest) return { handled: true, outcome: 'unknown', reply: payload(model, party, '\x1b[31mThe innkeeper doesn\'t follow.\x1b[0m') };
  if (rested_now(st)) return { handled: true, outcome: 'rested', reply: payload(model, party, '\x1b[33mEveryone is already well rested.\x1b[0m') };
  if (model.gold < rest.cost) {
    return { handled: true, outcome: 'poor', reply: payload(model, party, `\x1b[31mYou need ${rest.cost} gold for that.\x1b[0m`) };
  }
  model.gold -= rest.cost;
  for (const p of st.points) {
    if (p.hp <= 0 && rest.part < 1) continue;
    p.hp = Math.min(p.max_hp, p.hp + Math.ceil(p.max_hp * rest.part));
    p.mp = Math.min(p.max_mp, p.mp + Math.ceil(p.max_mp * rest.part));
  }
  return {
    handled: true, outcome: 'rest', cost: rest.cost,
    reply: payload(model, party, `\x1b[32mYou enjoy the ${rest.name.toLowerCase()} (\u2212${rest.cost} gold).\x1b[0m`),
  };
}

module.exports = { LEAVE, RESTS, choose, close, open, payload };
