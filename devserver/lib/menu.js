'use strict';
// The text menu a game server shows before the world: a title screen with the
// player's hero slots, a delete confirmation, the hero creator's payload and its
// JSON answer, and the way into the game through a story scroll and the channel
// picker. It talks like a terminal game: "output" chunks with ANSI colours and
// box frames, then one "input_request" naming the answers it takes.
//
// A session's place in the menu lives on the session object, so resuming a
// session resumes the menu; the heroes belong to the player and outlive fresh
// sessions until the server is reset. Every answer is read once, in order, from
// the session's list of choices, and what the menu made of it is recorded.

const ESC = '\x1b';
const CLEAR = `${ESC}[2J${ESC}[H`;
const TITLE_MARK = '\0NADREL_TITLE\0';
const RESET = `${ESC}[0m`;
const paint = (code, text) => `${ESC}[${code}m${text}${RESET}`;
const visible_length = (text) => text.replace(/\x1b\[[0-9;]*[A-Za-z]/g, '').length;

const FRAME_INNER = 52;
const SLOT_COUNT = 3;
const REGION = 'Brightwater';
const CHANNEL_CAP = 70;
const NAME_MAX = 20;
const POINTS = 10;
// Longest answer the creator step parses; a hero description is a few hundred bytes.
const MAX_CREATE_ANSWER = 4096;
// How much of an unknown answer is said back to the player.
const ECHO_MAX = 32;

// A framed block: a top rule with the title in it, body lines padded to the
// frame, a bottom rule. Lines may carry colour codes; padding counts only what
// shows.
function frame(title, lines, colour = '93') {
  const label = ` ${title} `;
  const left = Math.floor((FRAME_INNER - label.length) / 2);
  const right = FRAME_INNER - label.length - left;
  const out = [paint(colour, `╔${'═'.repeat(left)}${label}${'═'.repeat(right)}╗`)];
  for (const line of lines) {
    const pad = Math.max(0, FRAME_INNER - 2 - visible_length(line));
    out.push(`${paint(colour, '║')} ${line}${' '.repeat(pad)} ${paint(colour, '║')}`);
  }
  out.push(paint(colour, `╚${'═'.repeat(FRAME_INNER)}╝`));
  return out.join('\n');
}

// Player text said back in a terminal line: no control characters (so no
// colour codes or markers of its own), and not too long.
function echo(text) {
  const plain = String(text).replace(/[\x00-\x1f\x7f]/g, '');
  return plain.length > ECHO_MAX ? `${plain.slice(0, ECHO_MAX)}…` : plain;
}

const look = (body, hair, torso, weapon) => ({
  body, head: body, eyes: 'brown', hair, torso, legs: 'pants_brown', feet: 'boots_brown', weapon,
});

// The classes the creator offers, in the order shown. Every class gets the same
// gains per point, its main attribute a bonus on top.
const skill = (name, lvl, mp, desc) => ({ name, lvl, mp, desc });
const CLASSES = [
  {
    key: 'warrior', name: 'Warrior', desc: 'A shield wall in one person: heavy armour, heavy blows.', main: 'str',
    look: look('male', 'short_brown', 'plate_iron', 'longsword'),
    base: { hp: 140, mp: 30, atk: 14, def: 12, spd: 8, int: 4 },
    gear: ['iron_longsword', 'plate_vest'],
    skills: [
      skill('Cleave', 1, 6, 'Strike every foe in front of you.'), skill('Shield Bash', 3, 10, 'Stun a foe for a moment.'),
    ],
  },
  {
    key: 'mage', name: 'Mage', desc: 'Fire and frost from a safe distance.', main: 'spi',
    look: look('female', 'long_black', 'robe_blue', 'staff'),
    base: { hp: 80, mp: 120, atk: 6, def: 4, spd: 9, int: 16 },
    gear: ['oak_staff', 'apprentice_robe'],
    skills: [skill('Fire Bolt', 1, 8, 'A bolt of fire.'), skill('Frost Nova', 4, 18, 'Freeze everything around you.')],
  },
  {
    key: 'healer', name: 'Healer', desc: 'Keeps the party standing.', main: 'spi',
    look: look('female', 'bun_blonde', 'robe_white', 'wand'),
    base: { hp: 95, mp: 110, atk: 5, def: 6, spd: 9, int: 14 },
    gear: ['willow_wand'],
    skills: [skill('Heal', 1, 10, 'Mend a friend.'), skill('Holy Light', 3, 14, 'Smite the undead.')],
  },
  {
    key: 'rogue', name: 'Rogue', desc: 'Quick blades, quicker feet.', main: 'dex',
    look: look('male', 'mohawk_red', 'leather_black', 'dagger'),
    base: { hp: 100, mp: 50, atk: 11, def: 7, spd: 14, int: 6 },
    gear: ['twin_daggers'],
    skills: [skill('Quick Strike', 1, 5, 'Two fast cuts.'), skill('Poison Blade', 3, 12, 'Poison a foe.')],
  },
  {
    key: 'archer', name: 'Archer', desc: 'Death from across the field.', main: 'dex',
    look: look('female', 'braid_brown', 'leather_green', 'bow'),
    base: { hp: 95, mp: 55, atk: 12, def: 6, spd: 13, int: 6 },
    gear: ['hunting_bow', 'quiver'],
    skills: [skill('Arrow Shot', 1, 4, 'A steady shot.'), skill('Double Shot', 3, 10, 'Two arrows at once.')],
  },
];
const BASE_GAIN = { str: { atk: 2 }, dex: { spd: 2 }, spi: { max_mp: 8 } };
const MAIN_BONUS = { str: { max_hp: 6, defense: 1 }, dex: { atk: 1 }, spi: { intel: 2 } };
const LOOK_CHOICES = {
  body: ['male', 'female'],
  head: ['male', 'female', 'elder'],
  eyes: ['brown', 'blue', 'green', 'grey'],
  hair: ['short_brown', 'long_black', 'bun_blonde', 'mohawk_red', 'braid_brown', 'bob', 'bald'],
};
const LOOK_LAYERS = Object.keys(LOOK_CHOICES);

// The class record for a class name as the heroes carry it ("Warrior").
const class_named = (name) => CLASSES.find((entry) => entry.name === name) || null;

function creator_payload() {
  const classes = CLASSES.map((entry) => {
    const per_point = {};
    for (const attr of ['str', 'dex', 'spi']) {
      per_point[attr] = { ...BASE_GAIN[attr] };
      if (attr !== entry.main) continue;
      for (const [stat, amount] of Object.entries(MAIN_BONUS[attr])) {
        per_point[attr][stat] = (per_point[attr][stat] || 0) + amount;
      }
    }
    return { ...JSON.parse(JSON.stringify(entry)), per_point };
  });
  return {
    classes,
    labels: { str: 'Strength', dex: 'Dexterity', spi: 'Spirit' },
    looks: JSON.parse(JSON.stringify(LOOK_CHOICES)),
    name_max: NAME_MAX,
    points: POINTS,
    haste_per_spd: 0.005,
  };
}

// The heroes a player starts with: two saves and one empty slot. Aria's
// enhanced gear and Corvin's aura show as halos round their portraits.
function default_heroes() {
  return {
    active: 0,
    slots: [
      {
        name: 'Aria', level: 12, cls: 'Warrior', region: REGION, gold: 12450,
        look: { ...CLASSES[0].look, body: 'female', head: 'female', hair: 'braid_brown', gw: { w: [10, 'mythic'], a: [8, 'legendary'] } },
      },
      {
        name: 'Corvin', level: 3, cls: 'Mage', region: 'Thornwood', gold: 310,
        look: { ...CLASSES[1].look, body: 'male', head: 'male', hair: 'short_brown', aura: 'frost' },
      },
      null,
    ].slice(0, SLOT_COUNT),
  };
}

const CHANNELS = [
  { ch: 1, players: 64, full: false, party: false },
  { ch: 2, players: 12, full: false, party: true },
  { ch: 3, players: CHANNEL_CAP, full: true, party: false },
];
const RECOMMENDED_CHANNEL = 2;

// Reads a creator answer; gives {hero} or {error} with the text the player sees.
function read_creation(text, heroes) {
  if (typeof text !== 'string' || text.length > MAX_CREATE_ANSWER) {
    return { error: 'That hero description is too long.' };
  }
  let answer;
  try {
    answer = JSON.parse(text);
  } catch {
    return { error: 'That hero description could not be read.' };
  }
  if (!answer || typeof answer !== 'object' || Array.isArray(answer)) {
    return { error: 'That hero description could not be read.' };
  }
  const entry = CLASSES.find((candidate) => candidate.key === answer.class);
  if (!entry) return { error: 'Choose one of the classes on offer.' };
  const class_name = entry.name;
  const class_look = entry.look;
  const raw_name = answer.name === undefined ? '' : answer.name;
  if (typeof raw_name !== 'string') return { error: 'Names use letters, numbers, spaces, \' _ and - only.' };
  const name = raw_name.trim();
  if (!/^[A-Za-z0-9 _'-]*$/.test(name)) return { error: 'Names use letters, numbers, spaces, \' _ and - only.' };
  if ([...name].length > NAME_MAX) return { error: `Names are at most ${NAME_MAX} characters long.` };
  const hero_name = name || class_name;
  const taken = heroes.slots.some((save) => save && save.name.toLowerCase() === hero_name.toLowerCase());
  if (taken) return { error: `You already have a hero called ${hero_name}.` };
  const chosen = answer.look;
  if (!chosen || typeof chosen !== 'object' || Array.isArray(chosen)) return { error: 'Choose how your hero looks.' };
  const hero_look = { ...class_look };
  for (const layer of LOOK_LAYERS) {
    const value = chosen[layer] === undefined ? '' : chosen[layer];
    const allowed = value === '' || value === class_look[layer] || LOOK_CHOICES[layer].includes(value);
    if (typeof value !== 'string' || !allowed) return { error: `That ${layer} is not on offer.` };
    if (value === '') delete hero_look[layer];
    else hero_look[layer] = value;
  }
  const alloc = answer.alloc;
  if (!alloc || typeof alloc !== 'object' || Array.isArray(alloc)) return { error: 'Spend your attribute points first.' };
  let spent = 0;
  for (const attr of ['str', 'dex', 'spi']) {
    const points = alloc[attr] === undefined ? 0 : alloc[attr];
    if (!Number.isInteger(points) || points < 0) return { error: 'Attribute points are whole numbers of 0 or more.' };
    spent += points;
  }
  if (spent > POINTS) return { error: `You have only ${POINTS} points to spend.` };
  return { hero: { name: hero_name, level: 1, cls: class_name, region: REGION, gold: 0, look: hero_look } };
}

const slot_verbs = () => {
  const options = [];
  for (let slot = 0; slot < SLOT_COUNT; slot++) options.push(`play:${slot}`, `new:${slot}`, `del:${slot}`);
  return options;
};

class TextMenu {
  // Uses `config` (the switches), `records` and `sessions` (for the player's heroes) of ctx.
  constructor(ctx) {
    this._ctx = ctx;
  }

  // A socket joined the session: show it where the session stands. A reconnect
  // marks the output as earlier output sent again, so the client starts afresh.
  on_join(session, send, { reconnect = false } = {}) {
    const state = this._state(session);
    this._show(session, state, send, { history: reconnect });
  }

  // Reads every answer not read yet, in order, and moves the menu on.
  take_answers(session, send) {
    if (!session.menu) {
      // The menu was off when this session joined: what was answered then was not
      // for any screen of it, so it starts by showing the title.
      this._show(session, this._state(session), send);
      return;
    }
    const state = session.menu;
    while (state.read < session.choices.length) {
      const choice = session.choices[state.read];
      state.read += 1;
      this._answer(session, state, choice, send);
    }
  }

  _state(session) {
    if (!session.menu) {
      session.menu = { screen: 'title', slot: null, read: session.choices.length, dropped: false, notice: '' };
    }
    return session.menu;
  }

  _heroes(session) {
    return this._ctx.sessions.heroes_of(session.username, default_heroes);
  }

  _record(session, state, choice, outcome, note = '') {
    this._ctx.records.add('menu', {
      session_id: session.session_id, username: session.username, screen: state.screen, choice, outcome, note,
    });
  }

  _answer(session, state, choice, send) {
    const screen = state.screen;
    const refuse = (note) => {
      this._record(session, state, choice, 'refused', note);
      state.notice = note;
      this._show(session, state, send);
    };
    const accept = (note = '') => this._record(session, state, choice, 'accepted', note);
    const heroes = this._heroes(session);

    if (screen === 'title') {
      const match = /^(play|new|del):([0-9]+)$/.exec(choice);
      const slot = match ? Number(match[2]) : -1;
      if (!match || slot >= SLOT_COUNT) return refuse(`"${echo(choice)}" is not a choice here.`);
      const save = heroes.slots[slot];
      const verb = match[1];
      if (verb === 'play' && !save) return refuse(`Slot ${slot + 1} is empty.`);
      if (verb === 'del' && !save) return refuse(`Slot ${slot + 1} is already empty.`);
      if (verb === 'new' && save) return refuse(`Slot ${slot + 1} already holds ${save.name}.`);
      accept();
      state.slot = slot;
      // Playing goes to the channel picker; the story scroll first only when asked for.
      const play_to = this._ctx.config.get('scroll_on_play') ? 'scroll' : 'channel';
      state.screen = verb === 'play' ? play_to : verb === 'new' ? 'create' : 'confirm_delete';
      if (verb === 'play') heroes.active = slot;
      if (verb !== 'del' && this._ctx.world) this._ctx.world.forget(session);
      return this._show(session, state, send);
    }

    if (screen === 'confirm_delete') {
      const save = heroes.slots[state.slot];
      const answer = choice.trim().toLowerCase();
      if (answer !== 'y' && answer !== 'n') return refuse('Answer y or n.');
      accept(answer === 'y' ? 'deleted' : 'kept');
      if (answer === 'y' && save) {
        heroes.slots[state.slot] = null;
        if (heroes.active === state.slot) {
          const next = heroes.slots.findIndex(Boolean);
          heroes.active = next < 0 ? 0 : next;
        }
        state.notice = `${save.name} has been deleted.`;
      }
      state.screen = 'title';
      state.slot = null;
      return this._show(session, state, send);
    }

    if (screen === 'create') {
      const made = read_creation(choice, heroes);
      if (made.error) {
        this._record(session, state, choice, 'refused', made.error);
        send('char_create_error', { msg: made.error });
        send('input_request', this._create_prompt());
        return undefined;
      }
      if (heroes.slots[state.slot]) {
        // The slot was filled meanwhile (another tab of the same player): back to the title.
        this._record(session, state, choice, 'refused', 'slot taken');
        send('char_create_done', {});
        state.screen = 'title';
        state.notice = `Slot ${state.slot + 1} is no longer empty.`;
        return this._show(session, state, send);
      }
      heroes.slots[state.slot] = made.hero;
      heroes.active = state.slot;
      accept(`created ${made.hero.name}`);
      send('char_create_done', {});
      state.screen = 'scroll';
      return this._show(session, state, send);
    }

    if (screen === 'scroll') {
      if (choice.trim().toLowerCase() !== 'ok') return refuse('Answer ok when you have read the scroll.');
      if (this._ctx.config.get('scroll_on_play')) {
        accept();
        state.screen = 'channel';
        return this._show(session, state, send);
      }
      // A new hero's scroll leads straight into the world, on the channel the server picks.
      accept(`channel ${RECOMMENDED_CHANNEL}`);
      state.screen = 'playing';
      state.channel = RECOMMENDED_CHANNEL;
      return this._show(session, state, send);
    }

    if (screen === 'channel') {
      const answer = choice.trim().toLowerCase();
      const channel = answer === 'auto' ? RECOMMENDED_CHANNEL : /^[0-9]+$/.test(answer) ? Number(answer) : 0;
      const found = CHANNELS.find((entry) => entry.ch === channel);
      if (!found) return refuse(`There is no channel "${echo(choice)}".`);
      if (found.full) return refuse(`Channel ${channel} is full.`);
      accept(`channel ${channel}`);
      state.screen = 'playing';
      state.channel = channel;
      return this._show(session, state, send);
    }

    // In the game the world answers for itself (a question it asked); the menu only keeps the record.
    if (this._ctx.quests && this._ctx.quests.answer(session, choice, send)) {
      this._record(session, state, choice, 'accepted', 'quest answer');
      return undefined;
    }
    if (this._ctx.heroes && this._ctx.heroes.answer(session, choice, send)) {
      this._record(session, state, choice, 'accepted', 'world question');
      return undefined;
    }
    this._record(session, state, choice, 'ignored');
    return undefined;
  }

  // Sends the screen the session is on, then its prompt.
  _show(session, state, send, { history = false } = {}) {
    const heroes = this._heroes(session);
    const notice = state.notice;
    state.notice = '';
    const output = (text) => send('output', history ? { text, is_history: true } : { text });

    if (state.screen === 'title') {
      output(this._title_text(heroes, notice));
      const { config, records } = this._ctx;
      if (config.get('drop_first_title_menu') && !state.dropped) {
        state.dropped = true;
        records.add('menu_drop', { session_id: session.session_id, username: session.username, event: 'title_menu' });
      } else {
        send('title_menu', {
          slots: heroes.slots.map((save, slot) => ({
            slot, active: slot === heroes.active, save: save ? JSON.parse(JSON.stringify(save)) : null,
          })),
        });
      }
      send('input_request', { prompt: 'Choose your hero', valid_options: slot_verbs(), hint: 'play:N, new:N or del:N' });
      return;
    }

    const save = state.slot === null ? null : heroes.slots[state.slot];
    if (state.screen === 'confirm_delete') {
      const name = save ? save.name : 'this hero';
      const lines = [
        `Delete ${paint('97', name)}${save ? ` (Level ${save.level} ${save.cls})` : ''} for good?`,
        paint('90', 'This cannot be undone.'),
        '',
        `[y] Yes, delete ${name}`,
        `[n] No, keep ${name}`,
      ];
      output(`${CLEAR}${frame('Delete hero', lines, '31')}\n`);
      send('input_request', { prompt: `Delete ${name}? (y/n)`, valid_options: ['y', 'n'], hint: 'y = delete, n = keep' });
      return;
    }

    if (state.screen === 'create') {
      send('char_create', creator_payload());
      send('input_request', this._create_prompt());
      return;
    }

    if (state.screen === 'scroll') {
      const name = save ? save.name : 'traveller';
      send('scroll_display', {
        title: paint('93', `The Road to ${REGION}`),
        text: [
          `The cart stops at the gate, and ${paint('97', name)} climbs down into the dust.`,
          '',
          `${paint('36', REGION)} has not seen a quiet season in years. The well is poisoned, the`,
          `miners are missing, and the old watchtower burns a ${paint('31', 'red')} light every night.`,
          '',
          paint('90', '— from the journal of the gatekeeper'),
        ].join('\n'),
        vo: '',
        vo_by: '',
      });
      send('input_request', { prompt: '__scroll_ack__', valid_options: ['ok'] });
      return;
    }

    if (state.screen === 'channel') {
      if (notice) output(`${paint('33', notice)}\n`);
      send('channel_select', {
        region: REGION,
        cap: CHANNEL_CAP,
        recommended: RECOMMENDED_CHANNEL,
        channels: CHANNELS.map((entry) => ({ ...entry })),
      });
      const numbers = CHANNELS.map((entry) => String(entry.ch));
      send('input_request', { prompt: '__channel__', valid_options: ['auto', ...numbers] });
      return;
    }

    // playing
    send('game_started', { slot: state.slot, name: save ? save.name : '', channel: state.channel });
    if (this._ctx.chat) this._ctx.chat.on_game_started(session.username);
    send('input_request', { prompt: '__world__', valid_options: [] });
    const { config, world } = this._ctx;
    if (world && config.get('world')) world.enter_current(session, send, save);
  }

  // The hero the session plays (or would play): the chosen slot, else the active one.
  hero_of(session) {
    const heroes = this._heroes(session);
    const state = session.menu;
    const slot = state && Number.isInteger(state.slot) ? state.slot : heroes.active;
    return heroes.slots[slot] || null;
  }

  _title_text(heroes, notice) {
    const lines = [paint('97', 'Choose your hero'), ''];
    heroes.slots.forEach((save, slot) => {
      if (save) {
        const rank = paint('36', `Level ${save.level} ${save.cls}`);
        lines.push(`[${slot + 1}] ${paint('97', save.name.padEnd(NAME_MAX))}  ${rank}`);
      } else {
        lines.push(`[${slot + 1}] ${paint('90', '— empty slot —')}`);
      }
    });
    let text = `${CLEAR}${TITLE_MARK}${frame('NADREL ONLINE', lines)}\n`;
    text += `${paint('90', 'play:N plays a hero · new:N creates one · del:N deletes one')}\n`;
    if (notice) text += `${paint('33', notice)}\n`;
    return text;
  }

  _create_prompt() {
    return { prompt: '__create__', valid_options: [], hint: 'Describe your hero' };
  }

  // "Switch character": a player who has picked a hero goes back to the title
  // (their hero is kept). Gives an error text when there is nothing to leave.
  switch_character(session, send) {
    const state = this._state(session);
    if (!['scroll', 'channel', 'playing'].includes(state.screen)) return 'You are not playing a hero.';
    const was_playing = state.screen === 'playing';
    this._record(session, state, '', 'switched');
    state.screen = 'title';
    state.slot = null;
    state.channel = undefined;
    state.read = session.choices.length;
    if (was_playing) {
      send('game_stopped', {});
      if (this._ctx.chat) this._ctx.chat.on_game_stopped(session.username);
    }
    this._show(session, state, send);
    return null;
  }
}

module.exports = {
  CHANNELS, NAME_MAX, POINTS, RECOMMENDED_CHANNEL, SLOT_COUNT, TextMenu,
  class_named, creator_payload, default_heroes, read_creation,
};
