'use strict';
// The text menu over a real socket: what a joining player is shown, deleting
// with a confirmation, the hero creator's answer and its refusals, the way into
// the game through the scroll and the channel picker, the dropped title switch,
// and what the menu records of every answer.

const assert = require('node:assert/strict');
const { after, before, beforeEach, describe, test } = require('node:test');

const { WirePeer, control, http, login, sleep, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
// These tests walk the menu as it was before the world: the story scroll after
// "play", the channel picker after a new hero's scroll, and quiet once in the game.
beforeEach(async () => {
  await control(server.origin, 'reset', {});
  await control(server.origin, 'config', { scroll_on_play: true, world: false });
});

const ESC = '\x1b';
const is_event = (frame) => typeof frame === 'string' && /^42\d*\[/.test(frame);
const parse_event = (frame) => JSON.parse(frame.replace(/^42\d*/, ''));
// The chat's pushes on game start are not part of the menu's screens.
const CHAT_EVENTS = new Set(['chat_history', 'player_list']);
const strip = (text) => text.replace(/\x1b\[[0-9;]*[A-Za-z]/g, '');
// A framed title as a terminal reader finds it: corner, rules, the title, rules, corner.
const FRAMED_TITLE = /[╔┌][═─]*\s*([^═─╗┐\n]+?)\s*[═─]+[╗┐]/g;
const OPTION_LINE = /\[([A-Za-z0-9]{1,3})\]\s*([^[\n║│]*)/g;

// A logged-in player joined to a game session, reading the menu one screen at a
// time: a screen is every event up to and including the next "input_request".
class Player {
  static async join(user = 'tester', { resume = true } = {}) {
    const player = new Player();
    player.jar = await login(server.origin, user);
    await player.connect();
    player.session_id = (await http(server.origin, '/api/session/new', {
      method: 'POST', jar: player.jar, json: { resume, rich: true },
    })).json.session_id;
    player.peer.emit('join_session', { session_id: player.session_id });
    return player;
  }

  async connect() {
    this.peer = await WirePeer.open(server.origin, { cookie: this.jar.header() });
    await this.peer.next((f) => typeof f === 'string' && f.startsWith('40'));
    this.cursor = 0;
  }

  async rejoin() {
    this.peer.close();
    await this.connect();
    this.peer.emit('join_session', { session_id: this.session_id, reconnect: true });
  }

  // The events of the next screen as [[name, data], ...].
  async screen() {
    let end = -1;
    await this.peer.next((frame, i) => {
      if (is_event(frame) && parse_event(frame)[0] === 'input_request') {
        end = i;
        return true;
      }
      return false;
    }, { from: this.cursor });
    const events = this.peer.frames.slice(this.cursor, end + 1).filter(is_event).map(parse_event).filter(([n]) => !CHAT_EVENTS.has(n));
    this.cursor = end + 1;
    return events;
  }

  async post(choice) {
    const reply = await http(server.origin, '/api/session/input', {
      method: 'POST', jar: this.jar, json: { session_id: this.session_id, choice },
    });
    assert.equal(reply.status, 200);
  }

  async answer(choice) {
    await this.post(choice);
    return this.screen();
  }

  close() {
    this.peer.close();
  }
}

const names = (events) => events.map(([name]) => name);
const data_of = (events, name) => (events.find(([event]) => event === name) || [])[1];
const menu_records = async () => (await control(server.origin, 'received?kind=menu')).json.records;

describe('the title screen', () => {
  test('a join shows the terminal title, the hero slots and the slot prompt, in that order', async () => {
    const player = await Player.join();
    const events = await player.screen();
    assert.deepEqual(names(events), ['output', 'title_menu', 'input_request']);

    const text = data_of(events, 'output').text;
    assert.ok(text.startsWith(`${ESC}[2J${ESC}[H`), 'the title clears the terminal first');
    assert.ok(text.includes('\0NADREL_TITLE\0'));
    assert.match(text, /\x1b\[9[0-9]m/, 'colour codes');
    const plain = strip(text).replace(/\0NADREL_TITLE\0/, '');
    assert.deepEqual([...plain.matchAll(FRAMED_TITLE)].map((m) => m[1]), ['NADREL ONLINE']);
    const options = [...plain.matchAll(OPTION_LINE)].map((m) => [m[1], m[2].trim().replace(/ {2,}/g, '  ')]);
    assert.deepEqual(options, [['1', 'Aria  Level 12 Warrior'], ['2', 'Corvin  Level 3 Mage'], ['3', '— empty slot —']]);
    // Every framed line is as wide as the frame.
    const widths = new Set(plain.split('\n').filter((line) => /^[╔║╚]/.test(line)).map((line) => line.length));
    assert.equal(widths.size, 1);

    const { slots } = data_of(events, 'title_menu');
    assert.deepEqual(slots.map((s) => [s.slot, s.active, s.save && s.save.name]),
      [[0, true, 'Aria'], [1, false, 'Corvin'], [2, false, null]]);
    const aria = slots[0].save;
    assert.deepEqual([aria.level, aria.cls, aria.region, aria.gold], [12, 'Warrior', 'Brightwater', 12450]);
    assert.equal(typeof aria.look, 'object');
    assert.equal(typeof aria.look.body, 'string');

    const prompt = data_of(events, 'input_request');
    assert.ok(prompt.valid_options.includes('play:0'));
    for (const verb of ['play', 'new', 'del']) assert.ok(prompt.valid_options.includes(`${verb}:2`));
    player.close();
  });

  test('answers that do not fit the slots bring the title back with a notice, and are recorded as refused', async () => {
    const player = await Player.join();
    await player.screen();
    const cases = [
      ['play:2', 'Slot 3 is empty.'],
      ['del:2', 'Slot 3 is already empty.'],
      ['new:0', 'Slot 1 already holds Aria.'],
      ['play:3', '"play:3" is not a choice here.'],
      ['', '"" is not a choice here.'],
      // Player text said back carries none of its own control codes or markers.
      [`x${ESC}[2J\0NADREL_TITLE\0${'y'.repeat(60)}`, `"x[2JNADREL_TITLE${'y'.repeat(16)}…" is not a choice here.`],
    ];
    for (const [choice, notice] of cases) {
      const events = await player.answer(choice);
      assert.deepEqual(names(events), ['output', 'title_menu', 'input_request'], choice);
      const text = data_of(events, 'output').text;
      assert.ok(strip(text).includes(notice), `${JSON.stringify(choice)} -> ${JSON.stringify(strip(text))}`);
      assert.equal(text.split(`${ESC}[2J`).length, 2, 'one clear code: the title\'s own');
      assert.equal(text.split('\0').length, 3, 'one title marker');
    }
    const records = await menu_records();
    assert.deepEqual(records.map((r) => [r.choice, r.outcome]), cases.map(([choice]) => [choice, 'refused']));
    player.close();
  });

  test('the fixed prompt comes back when the menu is switched off', async () => {
    await control(server.origin, 'config', { text_menu: false });
    const player = await Player.join();
    assert.deepEqual(await player.screen(), [['input_request', {
      prompt: 'Welcome to the Nadrel development server.', valid_options: ['1', '2'], hint: '1 = continue, 2 = quit',
    }]]);
    // Switched on again mid-session, the next answer is met with the title.
    await control(server.origin, 'config', { text_menu: true });
    assert.deepEqual(names(await player.answer('1')), ['output', 'title_menu', 'input_request']);
    player.close();
  });
});

describe('deleting a hero', () => {
  test('asks first; "n" keeps the hero, "y" deletes it for this and later sessions', async () => {
    const player = await Player.join();
    await player.screen();
    let events = await player.answer('del:0');
    assert.deepEqual(names(events), ['output', 'input_request']);
    const plain = strip(data_of(events, 'output').text);
    assert.deepEqual([...plain.matchAll(FRAMED_TITLE)].map((m) => m[1]), ['Delete hero']);
    assert.deepEqual([...plain.matchAll(OPTION_LINE)].map((m) => m[1]), ['y', 'n']);
    assert.deepEqual(data_of(events, 'input_request').valid_options, ['y', 'n']);

    // Anything else is asked again.
    events = await player.answer('maybe');
    assert.deepEqual(data_of(events, 'input_request').valid_options, ['y', 'n']);

    events = await player.answer('n');
    assert.equal(data_of(events, 'title_menu').slots[0].save.name, 'Aria');

    await player.answer('del:0');
    events = await player.answer('Y');
    const slots = data_of(events, 'title_menu').slots;
    assert.equal(slots[0].save, null);
    assert.equal(slots[1].active, true, 'the first remaining hero becomes the active one');
    assert.ok(strip(data_of(events, 'output').text).includes('Aria has been deleted.'));
    player.close();

    const fresh = await Player.join('tester', { resume: false });
    assert.equal(data_of(await fresh.screen(), 'title_menu').slots[0].save, null);
    fresh.close();
    const other = await Player.join('tester2');
    assert.equal(data_of(await other.screen(), 'title_menu').slots[0].save.name, 'Aria', 'heroes are per player');
    other.close();

    const records = await menu_records();
    assert.deepEqual(records.filter((r) => r.username === 'tester').map((r) => [r.screen, r.choice, r.outcome, r.note]), [
      ['title', 'del:0', 'accepted', ''],
      ['confirm_delete', 'maybe', 'refused', 'Answer y or n.'],
      ['confirm_delete', 'n', 'accepted', 'kept'],
      ['title', 'del:0', 'accepted', ''],
      ['confirm_delete', 'Y', 'accepted', 'deleted'],
    ]);
  });
});

describe('creating a hero', () => {
  const good = {
    class: 'rogue', name: "  O'Neil-2 ", look: { body: 'female', head: 'female', eyes: 'green', hair: 'bald' },
    alloc: { str: 1, dex: 6, spi: 0 },
  };

  test('"new" sends the creator payload and a free-text prompt', async () => {
    const player = await Player.join();
    await player.screen();
    const events = await player.answer('new:2');
    assert.deepEqual(names(events), ['char_create', 'input_request']);
    assert.deepEqual(data_of(events, 'input_request').valid_options, []);
    assert.equal(data_of(events, 'input_request').prompt, '__create__');
    const payload = data_of(events, 'char_create');
    assert.deepEqual(payload.classes.map((c) => c.key), ['warrior', 'mage', 'healer', 'rogue', 'archer']);
    assert.deepEqual([payload.name_max, payload.points, payload.haste_per_spd], [20, 10, 0.005]);
    assert.deepEqual(Object.keys(payload.labels), ['str', 'dex', 'spi']);
    for (const c of payload.classes) {
      for (const key of ['key', 'name', 'desc', 'main']) assert.equal(typeof c[key], 'string', `${c.key}.${key}`);
      assert.ok(['str', 'dex', 'spi'].includes(c.main));
      assert.deepEqual(Object.keys(c.base).sort(), ['atk', 'def', 'hp', 'int', 'mp', 'spd']);
      // Every class gains the same per point; the main attribute gives more on top.
      assert.equal(c.per_point.str.atk >= 2 && c.per_point.dex.spd >= 2 && c.per_point.spi.max_mp >= 8, true);
      assert.ok(Object.keys(c.per_point[c.main]).length > 1, `${c.key} main bonus`);
      // The default look only uses choices on offer, so sending it back unchanged is accepted.
      for (const layer of ['body', 'head', 'eyes', 'hair']) {
        assert.ok(payload.looks[layer].includes(c.look[layer]), `${c.key}.${layer}`);
      }
      assert.ok(c.skills.every((s) => typeof s.name === 'string' && Number.isInteger(s.lvl) && Number.isInteger(s.mp)));
    }
    player.close();
  });

  test('a bad description gets an error and the same prompt again; nothing is created', async () => {
    const player = await Player.join();
    await player.screen();
    await player.answer('new:2');
    const cases = [
      ['not json', 'That hero description could not be read.'],
      ['[1, 2]', 'That hero description could not be read.'],
      ['null', 'That hero description could not be read.'],
      [JSON.stringify({ ...good, class: 'necromancer' }), 'Choose one of the classes on offer.'],
      [JSON.stringify({ ...good, name: 'Bad<name>' }), "Names use letters, numbers, spaces, ' _ and - only."],
      [JSON.stringify({ ...good, name: 42 }), "Names use letters, numbers, spaces, ' _ and - only."],
      [JSON.stringify({ ...good, name: 'A'.repeat(21) }), 'Names are at most 20 characters long.'],
      [JSON.stringify({ ...good, name: ' aria ' }), 'You already have a hero called aria.'],
      [JSON.stringify({ ...good, look: 'red' }), 'Choose how your hero looks.'],
      [JSON.stringify({ ...good, look: { ...good.look, hair: 'flames' } }), 'That hair is not on offer.'],
      [JSON.stringify({ ...good, look: { ...good.look, eyes: 3 } }), 'That eyes is not on offer.'],
      [JSON.stringify({ ...good, alloc: { str: 5, dex: 5, spi: 1 } }), 'You have only 10 points to spend.'],
      [JSON.stringify({ ...good, alloc: { str: -1, dex: 0, spi: 0 } }), 'Attribute points are whole numbers of 0 or more.'],
      [JSON.stringify({ ...good, alloc: { str: 1.5, dex: 0, spi: 0 } }), 'Attribute points are whole numbers of 0 or more.'],
      [JSON.stringify({ ...good, alloc: null }), 'Spend your attribute points first.'],
      [JSON.stringify({ ...good, pad: 'x'.repeat(5000) }), 'That hero description is too long.'],
    ];
    for (const [choice, msg] of cases) {
      const events = await player.answer(choice);
      assert.deepEqual(events, [
        ['char_create_error', { msg }],
        ['input_request', { prompt: '__create__', valid_options: [], hint: 'Describe your hero' }],
      ], choice.slice(0, 80));
    }
    // The slot still waits for its hero: a rejoin shows the creator again.
    await player.rejoin();
    assert.deepEqual(names(await player.screen()), ['char_create', 'input_request']);
    player.close();
  });

  test('a good description fills the slot and leads into the intro scroll', async () => {
    const player = await Player.join();
    await player.screen();
    await player.answer('new:2');
    const events = await player.answer(JSON.stringify(good));
    assert.deepEqual(names(events), ['char_create_done', 'scroll_display', 'input_request']);
    assert.ok(strip(data_of(events, 'scroll_display').text).includes("O'Neil-2 climbs down"));
    player.close();

    // The new hero is in its slot, active, with the chosen look over the class's clothes.
    const fresh = await Player.join('tester', { resume: false });
    const slot = data_of(await fresh.screen(), 'title_menu').slots[2];
    assert.equal(slot.active, true);
    assert.deepEqual([slot.save.name, slot.save.level, slot.save.cls, slot.save.gold], ["O'Neil-2", 1, 'Rogue', 0]);
    const { body, head, eyes, hair } = slot.save.look;
    assert.deepEqual([body, head, eyes, hair], ['female', 'female', 'green', 'bald']);
    assert.equal(slot.save.look.weapon, 'dagger');
    fresh.close();
  });

  test('an empty name takes the class name; an empty layer is left off the look', async () => {
    const player = await Player.join();
    await player.screen();
    await player.answer('del:1');
    await player.answer('y');
    await player.answer('new:1');
    const look = { body: 'male', head: 'male', eyes: 'blue', hair: '' };
    await player.answer(JSON.stringify({ class: 'mage', name: '   ', look, alloc: {} }));
    await player.rejoin();
    const events = await player.screen();
    assert.equal(names(events)[0], 'scroll_display', 'a rejoin shows the scroll the player was reading');
    player.close();
    const fresh = await Player.join('tester', { resume: false });
    const save = data_of(await fresh.screen(), 'title_menu').slots[1].save;
    assert.equal(save.name, 'Mage');
    assert.equal('hair' in save.look, false);
    fresh.close();
  });
});

describe('playing a hero', () => {
  test('scroll, channel picker, game start; every answer recorded in order', async () => {
    const player = await Player.join();
    await player.screen();
    let events = await player.answer('play:1');
    assert.deepEqual(names(events), ['scroll_display', 'input_request']);
    const scroll = data_of(events, 'scroll_display');
    assert.match(scroll.title, /\x1b\[93m/);
    assert.equal(strip(scroll.title), 'The Road to Brightwater');
    assert.ok(strip(scroll.text).includes('Corvin'));
    assert.deepEqual([scroll.vo, scroll.vo_by], ['', '']);
    assert.deepEqual(data_of(events, 'input_request'), { prompt: '__scroll_ack__', valid_options: ['ok'] });

    events = await player.answer('continue');
    assert.deepEqual(names(events), ['scroll_display', 'input_request'], 'only "ok" leaves the scroll');

    events = await player.answer('ok');
    assert.deepEqual(names(events), ['channel_select', 'input_request']);
    const picker = data_of(events, 'channel_select');
    assert.deepEqual([picker.region, picker.cap, picker.recommended], ['Brightwater', 70, 2]);
    assert.deepEqual(picker.channels.map((c) => [c.ch, c.players, c.full, c.party]),
      [[1, 64, false, false], [2, 12, false, true], [3, 70, true, false]]);
    assert.deepEqual(data_of(events, 'input_request'), { prompt: '__channel__', valid_options: ['auto', '1', '2', '3'] });

    // A full channel and a channel that does not exist are refused; the picker comes again.
    for (const [choice, notice] of [['3', 'Channel 3 is full.'], ['9', 'There is no channel "9".']]) {
      events = await player.answer(choice);
      assert.deepEqual(names(events), ['output', 'channel_select', 'input_request']);
      assert.equal(strip(data_of(events, 'output').text).trim(), notice);
    }
    // A rejoin while picking shows the picker again.
    await player.rejoin();
    assert.deepEqual(names(await player.screen()), ['channel_select', 'input_request']);

    events = await player.answer('auto');
    assert.deepEqual(events, [
      ['game_started', { slot: 1, name: 'Corvin', channel: 2 }],
      ['input_request', { prompt: '__world__', valid_options: [] }],
    ]);
    // In the game the menu keeps quiet but still records.
    await player.post('n');
    await sleep(100);
    assert.equal(player.peer.frames.slice(player.cursor).filter(is_event).map(parse_event).filter(([n]) => !CHAT_EVENTS.has(n)).length, 0);

    const choices = (await control(server.origin, 'received?kind=choice')).json.records.map((r) => r.choice);
    assert.deepEqual(choices, ['play:1', 'continue', 'ok', '3', '9', 'auto', 'n']);
    const records = await menu_records();
    assert.deepEqual(records.map((r) => [r.screen, r.choice, r.outcome]), [
      ['title', 'play:1', 'accepted'], ['scroll', 'continue', 'refused'], ['scroll', 'ok', 'accepted'],
      ['channel', '3', 'refused'], ['channel', '9', 'refused'], ['channel', 'auto', 'accepted'], ['playing', 'n', 'ignored'],
    ]);
    // The hero played last is the active slot of the next title.
    player.close();
    const fresh = await Player.join('tester', { resume: false });
    assert.deepEqual(data_of(await fresh.screen(), 'title_menu').slots.map((s) => s.active), [false, true, false]);
    fresh.close();
  });

  test('answers posted back to back, before their screens are read, are taken in order', async () => {
    const player = await Player.join();
    await player.screen();
    for (const choice of ['play:0', 'ok', '2']) await player.post(choice);
    const seen = [];
    while (!seen.includes('game_started')) seen.push(...names(await player.screen()));
    assert.deepEqual(seen,
      ['scroll_display', 'input_request', 'channel_select', 'input_request', 'game_started', 'input_request']);
    player.close();
  });
});

describe('the dropped title switch', () => {
  test('each session leaves out one title_menu; the next join brings it', async () => {
    await control(server.origin, 'config', { drop_first_title_menu: true });
    const player = await Player.join();
    assert.deepEqual(names(await player.screen()), ['output', 'input_request']);
    const drop = (await control(server.origin, 'received?kind=menu_drop')).json.records;
    assert.deepEqual(drop.map((r) => [r.session_id, r.event]), [[player.session_id, 'title_menu']]);

    // The client asks again on the same socket; this time the slots come, and the
    // output is marked as earlier output sent again.
    player.peer.emit('join_session', { session_id: player.session_id, reconnect: true });
    const events = await player.screen();
    assert.deepEqual(names(events), ['output', 'title_menu', 'input_request']);
    assert.equal(data_of(events, 'output').is_history, true);
    // Answers bring the title with its slots too.
    assert.deepEqual(names(await player.answer('play:9')), ['output', 'title_menu', 'input_request']);
    player.close();

    const other = await Player.join('tester2');
    assert.deepEqual(names(await other.screen()), ['output', 'input_request'], 'every session drops its own');
    other.close();
    // Reset puts the switch back.
    await control(server.origin, 'reset', {});
    assert.equal((await control(server.origin, 'config')).json.drop_first_title_menu, false);
  });
});
