'use strict';
// What the server keeps of the heroes a session plays in the world, for the
// client's HUD: the party of one to four heroes, gold, the bag, five skills with
// their costs and cool-downs, the two mouse bindings, the items with the potion
// cool-downs. Every change is followed by a "world_self" with the whole state
// (entering a map sends one too). The client's "world_bind" and
// "world_bind_swap" change the bindings; "world_item" drinks a potion, which
// heals (health) or restores mana and starts that kind's cool-down.
//
// Test-control calls (POST /__test/hud, see `install`) stage what the HUD
// shows: a party with one hero targeted or down, a kill's reward, a gathering
// with its snapshot events, hits down to 0 health with the death and the
// respawn, a townsman's talk with a voice line, the ferryman's yes/no question
// (answered through the prompt) and a waystone teleport to another map or to a
// point of the same one.

const { body_object, target_of } = require('./control');
const { HttpError, json } = require('./http');

const POTION_CD_S = 6;
const POTION_HEAL = { 'Health Potion': 60, 'Mega Potion': 150, Elixir: 120, 'MP Tonic': 40, Ether: 90 };
const HP_POTIONS = ['Health Potion', 'Mega Potion', 'Elixir'];
const MP_POTIONS = ['MP Tonic', 'Ether', 'Elixir'];
const RESPAWN_S = 5;
const DEATH_GOLD_SHARE = 0.1;
const MATES = [
  { n: 'Brannoc', cls: 'Warrior' }, { n: 'Elyra', cls: 'Healer' }, { n: 'Tamsin', cls: 'Archer' },
];
const FERRY_PROMPT = 'Cross the river? (y/n)';
// The prompt a story scene waits under; the client answers "ok" when the scene ends.
const SCENE_PROMPT = '(the story goes on)';
// The villain as the story scene shows it, and the lines it says unless told others.
const VILLAIN_LOOK = {
  body: 'male', head: 'elder', eyes: 'grey', hair: 'bald', torso: 'robe_blue', legs: 'pants_brown',
  feet: 'boots_brown', hat: 'hood', weapon: 'staff',
};
const SCENE_LINES = [
  { s: 'So the little light still flickers.', vo: 'z_arrive' },
  { s: 'Ha! You walk where my shadow has already been.', vo: 'z_taunt' },
  { s: 'Come, then. Walk into my dark.' },
];
const EXTRA_SKILLS = [
  { n: 'Shield Bash', e: 'stun', mp: 14, d: 'Stuns the foe for a moment.', cd: 6 },
  { n: 'Frost Nova', e: 'ice', mp: 22, d: 'Chills everything around you.', cd: 10 },
  { n: 'Heal', e: 'heal', mp: 18, d: 'Mends a hero of your party.', cd: 5 },
  { n: 'Fire Bolt', e: 'fire', mp: 12, d: 'Hurls a bolt of fire.', cd: 3 },
  { n: 'Quick Strike', e: 'slash', mp: 8, d: 'A fast, light blow.', cd: 2 },
];

// What a hero learns on reaching a level, by the level.
const LEARNED = ['a steadier guard', 'to strike twice as fast', 'the old road songs', 'to read the weather'];

const clone = (value) => JSON.parse(JSON.stringify(value));

class Heroes {
  // `now_ms` is the server's clock (tests give their own).
  constructor(ctx, { now_ms = () => Date.now() } = {}) {
    this._ctx = ctx;
    this._now_ms = now_ms;
  }

  // The state kept for the session, made from the world's first self state of its hero.
  state_of(session, me_id, hero) {
    if (!session.heroes || session.heroes.me_id !== me_id) {
      const base = this._ctx.world.self_state(me_id, hero);
      const skills = base.skills.slice(0, 5).map((s) => ({ d: '', ...s }));
      for (const extra of EXTRA_SKILLS) {
        if (skills.length >= 5) break;
        if (!skills.some((s) => s.n === extra.n)) skills.push({ ...extra });
      }
      base.skills = skills;
      base.items = { 'Health Potion': 4, 'MP Tonic': 2, Elixir: 1 };
      base.pots = { hp: 'Health Potion', mp: 'MP Tonic' };
      base.item_cd = POTION_CD_S;
      session.heroes = { me_id, self: base, until: {}, cd_until: {}, down: false };
    }
    return session.heroes;
  }

  // The self state as the client reads it now: cool-downs as seconds left.
  self_for(session, me_id, hero) {
    const st = this.state_of(session, me_id, hero);
    const now = this._now_ms() / 1000;
    const self = clone(st.self);
    for (const kind of ['hp', 'mp']) self[`item_rem_${kind}`] = Math.max(0, (st.until[kind] || 0) - now);
    for (const s of self.skills) s.rem = Math.max(0, (st.cd_until[s.n] || 0) - now);
    return self;
  }

  _send_self(session, send) {
    const { world, menu } = this._ctx;
    const me_id = world.hero_id(session);
    const self = this.self_for(session, me_id, menu.hero_of(session));
    send('world_self', self);
    return self;
  }

  _record(session, event, extra = {}) {
    this._ctx.records.add('world', { event, session_id: session.session_id, username: session.username, ...extra });
  }

  // A world event from the client; true when it was this module's.
  on_event(session, event, data, send, hero) {
    if (!['world_bind', 'world_bind_swap', 'world_item'].includes(event)) return false;
    const d = data && typeof data === 'object' && !Array.isArray(data) ? data : {};
    const me_id = this._ctx.world.hero_id(session);
    const st = this.state_of(session, me_id, hero);
    const self = st.self;
    this._record(session, event, { data: d });
    if (event === 'world_bind') {
      const btn = d.btn === 'lmb' || d.btn === 'rmb' ? d.btn : '';
      const name = typeof d.name === 'string' ? d.name : '';
      const known = name === 'attack' || self.skills.some((s) => s.n === name);
      if (btn && known) self.binds[btn] = name;
    } else if (event === 'world_bind_swap') {
      const { lmb, rmb } = self.binds;
      self.binds = {};
      if (rmb) self.binds.lmb = rmb;
      if (lmb) self.binds.rmb = lmb;
    } else {
      this._drink(session, st, d, send);
    }
    this._send_self(session, send);
    return true;
  }

  _drink(session, st, d, send) {
    const self = st.self;
    const name = typeof d.name === 'string' ? d.name : '';
    if (!(self.items[name] > 0)) return;
    const kind = HP_POTIONS.includes(name) && !MP_POTIONS.includes(name) ? 'hp' : MP_POTIONS.includes(name) && !HP_POTIONS.includes(name) ? 'mp' : 'both';
    const now = this._now_ms() / 1000;
    const kinds = kind === 'both' ? ['hp', 'mp'] : [kind];
    if (kinds.some((k) => (st.until[k] || 0) > now)) return;
    // `tid` names the hero it is for; "" lets the server pick the one that needs it most.
    const tid = typeof d.tid === 'string' ? d.tid : '';
    const party = self.party;
    let who = party.find((m) => m.id === tid && !m.d);
    if (!who) who = party.filter((m) => !m.d).sort((a, b) => a.hp / a.mhp - b.hp / b.mhp)[0];
    if (!who) return;
    const amount = POTION_HEAL[name] || 50;
    if (kinds.includes('hp')) who.hp = Math.min(who.mhp, who.hp + amount);
    if (kinds.includes('mp')) who.mp = Math.min(who.mmp, who.mp + amount);
    self.items[name] -= 1;
    if (self.items[name] <= 0) delete self.items[name];
    for (const k of kinds) st.until[k] = now + POTION_CD_S;
    this._record(session, 'potion', { name, tid, who: who.id });
    const place = session.world;
    if (kinds.includes('hp') && place) {
      this._ctx.showcase.add(session, [{ t: 'heal', id: who.id, a: amount }], [], 1);
    }
  }

  // An answer to the server's prompt while in the world; true when it was this module's.
  answer(session, choice, send) {
    const q = session.hero_question;
    if (!q) return false;
    const a = String(choice).trim().toLowerCase();
    if (q.kind === 'scene') {
      if (a !== 'ok') return false;
      session.hero_question = null;
      this._record(session, 'answer', { question: 'scene', choice: a, scene: q.scene });
      send('input_request', { prompt: '__world__', valid_options: [] });
      return true;
    }
    if (a !== 'y' && a !== 'n') return false;
    session.hero_question = null;
    this._record(session, 'answer', { question: q.kind, choice: a });
    send('input_request', { prompt: '__world__', valid_options: [] });
    if (q.kind === 'ferry' && a === 'y') this.waystone(session, send, q.to);
    else if (q.kind === 'ferry') send('output', { text: 'The ferryman shrugs and goes back to his pipe.\n' });
    return true;
  }

  // --- what the test-control calls stage ---

  party(session, send, { n = 4, down = -1, hurt = -1 } = {}) {
    const { world, menu } = this._ctx;
    const st = this.state_of(session, world.hero_id(session), menu.hero_of(session));
    const lead = st.self.party[0];
    const party = [lead];
    for (let i = 1; i < Math.min(4, Math.max(1, n)); i++) {
      const m = MATES[i - 1];
      party.push({ id: `${lead.id}_m${i}`, n: m.n, lv: lead.lv, hp: 90, mhp: 120, mp: 40, mmp: 60, d: 0, fx: [] });
    }
    if (party[down]) Object.assign(party[down], { hp: 0, d: 1 });
    if (party[hurt]) Object.assign(party[hurt], { hp: Math.round(party[hurt].mhp * 0.2), fx: [{ k: 'poison' }, { k: 'burn' }] });
    st.self.party = party;
    return this._send_self(session, send);
  }

  reward(session, send, body, { exp_applied = false } = {}) {
    const { world, menu } = this._ctx;
    const st = this.state_of(session, world.hero_id(session), menu.hero_of(session));
    const reward = {
      enemy: 'Grey Wolf', exp: 42, gold: 17, champion: '', shared: false, loot: [{ name: 'Wolf Pelt' }],
      lvl: [], learned: [], quest: [], ...body,
    };
    const lead = st.self.party[0];
    st.self.gold += Number.isFinite(reward.gold) ? reward.gold : 0;
    if (!exp_applied) lead.exp = (lead.exp || 0) + (Number.isFinite(reward.exp) ? reward.exp : 0);
    st.self.bag[0] = Math.min(st.self.bag[1] + 2, st.self.bag[0] + (Array.isArray(reward.loot) ? reward.loot.length : 0));
    send('world_reward', reward);
    this._record(session, 'world_reward', { reward });
    this._send_self(session, send);
    return reward;
  }

  // A reward the world earned (a kill, a chest): `shared` when the party has more than one hero,
  // and when the lead's experience reaches its `next`, a level (`lvl`) and what it learned.
  earn(session, send, body) {
    const { world, menu } = this._ctx;
    const st = this.state_of(session, world.hero_id(session), menu.hero_of(session));
    const party = st.self.party;
    const lead = party[0];
    const reward = { champion: '', shared: false, loot: [], lvl: [], learned: [], quest: [], ...body };
    if (body.enemy !== 'Chest' && party.length > 1) reward.shared = true;
    const exp = Number.isFinite(reward.exp) ? reward.exp : 0;
    const next = Number.isFinite(lead.next) && lead.next > 0 ? lead.next : 100;
    if ((lead.exp || 0) + exp >= next) {
      lead.lv = (lead.lv || 1) + 1;
      lead.exp = (lead.exp || 0) + exp - next;
      lead.next = 100 * lead.lv;
      reward.exp_applied = true;
      reward.lvl.push({ n: lead.n, lv: lead.lv });
      // The hero's own "lvl" goes round its map in the snapshots.
      const place = session.world;
      if (place && world.sim) world.sim.hero_event(place.map, { t: 'lvl', id: world.hero_id(session), lv: lead.lv }, place.x, place.y);
      reward.learned.push(`${lead.n} learned ${LEARNED[lead.lv % LEARNED.length]}.`);
    }
    const applied = reward.exp_applied;
    delete reward.exp_applied;
    return this.reward(session, send, reward, { exp_applied: applied });
  }

  // A gathering of `d` seconds at the hero's place: "gth", then "gthd" (or "gthx" when
  // `cancel`), "world_gathered" and the self state.
  gather(session, send, { k = 'ore', d = 2, cancel = false, mats } = {}) {
    const { world, menu, showcase } = this._ctx;
    const me_id = world.hero_id(session);
    this.state_of(session, me_id, menu.hero_of(session));
    const place = session.world || { x: 0, y: 0 };
    showcase.add(session, [{ t: 'gth', id: me_id, d, k, nx: place.x + 20, ny: place.y }], [], 1);
    const timer = setTimeout(() => {
      if (cancel) {
        showcase.add(session, [{ t: 'gthx', id: me_id }], [], 1);
        return;
      }
      showcase.add(session, [{ t: 'gthd', id: me_id }], [], 1);
      const got = mats || (k === 'ore'
        ? [{ name: 'Iron Ore', qty: 2, tier: 1 }, { name: 'Rough Crystal', qty: 1, tier: 2 }]
        : k === 'tree' ? [{ name: 'Oak Log', qty: 3, tier: 1 }] : [{ name: 'Sage', qty: 1, tier: 1 }]);
      send('world_gathered', { k, mats: got });
      this._record(session, 'world_gathered', { k, mats: got });
      this._send_self(session, send);
    }, Math.max(0, d) * 1000);
    timer.unref();
  }

  // A hit of `a` on the own hero ("hit" in the next snapshot); at 0 health the hero is down,
  // and RESPAWN_S later stands in the town's spawn with some gold lost.
  hit(session, send, { a = 30 } = {}) {
    const { world, menu, showcase } = this._ctx;
    const me_id = world.hero_id(session);
    const st = this.state_of(session, me_id, menu.hero_of(session));
    if (st.down) return;
    const lead = st.self.party[0];
    lead.hp = Math.max(0, lead.hp - a);
    showcase.add(session, [{ t: 'hit', id: me_id, a, c: 0 }], [], 1);
    if (lead.hp > 0) {
      this._send_self(session, send);
      return;
    }
    lead.d = 1;
    st.down = true;
    this._send_self(session, send);
    send('world_down', { respawn_in: RESPAWN_S });
    this._record(session, 'world_down', {});
    const timer = setTimeout(() => {
      const gold_lost = Math.floor(st.self.gold * DEATH_GOLD_SHARE);
      st.self.gold -= gold_lost;
      Object.assign(lead, { hp: lead.mhp, mp: lead.mmp, d: 0 });
      st.down = false;
      const place = session.world;
      const spawn = place ? world.entries[place.map].spawn : { x: 0, y: 0 };
      if (place) Object.assign(place, { x: spawn.x, y: spawn.y, at_ms: this._now_ms() });
      send('world_respawn', { x: spawn.x, y: spawn.y, gold_lost });
      this._record(session, 'world_respawn', { gold_lost });
      this._send_self(session, send);
    }, RESPAWN_S * 1000);
    timer.unref();
  }

  talk(session, send, { name = 'Old Tam', text, vo = 'tam_greet' } = {}) {
    const line = text || 'Mind the well, traveller — the water has tasted of iron since the mine fell quiet.';
    send('world_dialog', { name, text: line, vo });
    this._record(session, 'world_dialog', { name, vo });
  }

  // The ferryman's question, under a prompt of its own; "y" takes the hero across.
  ferry(session, send, { to = null } = {}) {
    session.hero_question = { kind: 'ferry', to };
    send('input_request', { prompt: FERRY_PROMPT, valid_options: ['y', 'n'] });
    send('world_confirm', {
      text: 'The ferryman eyes your purse. \u001b[33mCross the river for 5 gold?\u001b[0m',
      ok: 'Cross',
      title: '\u001b[36mFerry\u001b[0m',
    });
    this._record(session, 'world_confirm', {});
  }

  // A story scene under a prompt of its own: "zizizoz_scene" with the villain, the hero's look,
  // the lines and, for a smite, the closing caption; the answer "ok" is recorded.
  scene(session, send, { kind = 'vanish', lines = null, after = null, name = 'Zizizoz' } = {}) {
    const { menu } = this._ctx;
    const hero = menu.hero_of(session);
    session.hero_question = { kind: 'scene', scene: kind };
    send('input_request', { prompt: SCENE_PROMPT, valid_options: ['ok'] });
    const payload = {
      kind,
      name,
      aura: 'nadrel',
      look: { ...VILLAIN_LOOK },
      hero: JSON.parse(JSON.stringify(hero ? hero.look : {})),
      lines: Array.isArray(lines) ? lines : SCENE_LINES.map((l) => ({ ...l })),
    };
    if (kind === 'smite') payload.after = after && typeof after === 'object' ? after : { s: 'The dark recedes, for now.' };
    send('zizizoz_scene', payload);
    this._record(session, 'zizizoz_scene', { kind });
  }

  // A waystone teleport: the world pauses with the fade; another map is entered and the
  // world resumes, or, on the same map, it resumes at the new point with nothing between.
  waystone(session, send, to) {
    const { world, menu } = this._ctx;
    const place = session.world;
    if (!place) return;
    const hero = menu.hero_of(session);
    const target = to && typeof to === 'object' ? to : {};
    const map = typeof target.map === 'string' && world.has_map(target.map) ? target.map : place.map;
    // A dungeon door's pause carries the card shown while the dungeon is built.
    const dungeon = target.dungeon && typeof target.dungeon === 'object' && !Array.isArray(target.dungeon)
      ? target.dungeon : null;
    send('world_pause', dungeon ? { fade: true, dungeon } : { fade: true });
    this._record(session, 'waystone', { from: place.map, to: map, dungeon: !!dungeon });
    const timer = setTimeout(() => {
      if (map !== place.map) {
        world.enter(session, send, hero, map, Number.isFinite(target.x) ? { x: target.x, y: target.y } : {});
        const later = setTimeout(() => send('world_resume', {}), 250);
        later.unref();
        return;
      }
      const spawn = world.entries[map].spawn;
      const x = Number.isFinite(target.x) ? target.x : spawn.x;
      const y = Number.isFinite(target.y) ? target.y : spawn.y;
      Object.assign(place, { x, y, at_ms: this._now_ms() });
      send('world_resume', { x, y, self: this.self_for(session, world.hero_id(session), hero) });
    }, 600);
    timer.unref();
  }
}

// POST /__test/hud {what, ...}: `what` is one of "party" {n, down, hurt}, "reward" {any
// world_reward keys}, "gather" {k, d, cancel}, "hit" {a}, "talk" {name, text, vo}, "ferry"
// {to}, "waystone" {map, x, y, dungeon} (a `dungeon` dictionary makes it a dungeon door's pause
// with that card), "scene" {kind, lines, after, name} (a story scene under its own prompt),
// "self" (sends the self state).
function install(router, ctx) {
  router.post('/__test/hud', (req) => {
    const body = body_object(req);
    const { hub, heroes } = ctx;
    const what = body.what;
    const kinds = ['party', 'reward', 'gather', 'hit', 'talk', 'ferry', 'waystone', 'scene', 'self'];
    if (!kinds.includes(what)) throw new HttpError(400, `what must be one of ${kinds.join(', ')}`);
    const args = { ...body };
    delete args.what;
    delete args.to;
    const sessions = hub.sessions_of(target_of(body)).filter((s) => s.world);
    for (const session of sessions) {
      const send = (name, payload) => hub.emit_session(session.session_id, name, payload);
      if (what === 'party') heroes.party(session, send, args);
      else if (what === 'reward') heroes.reward(session, send, args.reward || {});
      else if (what === 'gather') heroes.gather(session, send, args);
      else if (what === 'hit') heroes.hit(session, send, args);
      else if (what === 'talk') heroes.talk(session, send, args);
      else if (what === 'ferry') heroes.ferry(session, send, { to: args.dest || null });
      else if (what === 'waystone') heroes.waystone(session, send, args);
      else if (what === 'scene') heroes.scene(session, send, args);
      else heroes._send_self(session, send);
    }
    return json(200, { ok: true, sent: sessions.length });
  });
}

module.exports = { FERRY_PROMPT, Heroes, SCENE_PROMPT, POTION_CD_S, RESPAWN_S, install };
