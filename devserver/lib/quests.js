'use strict';
// The quest line of the development server and its getting-started checklist,
// kept per session.
//
// Elder Daro by the town's fountain (a story NPC) gives the main quest, in three
// chapters with places in the town and the field; Tobin at his stall in the square and
// Sergeant Hale at the east gate give side quests with gather, kill and talk
// objectives (Ysolde at the forest's edge is the one to talk to). Talking to a
// quest NPC sends an input_request under the prompt QUEST_PROMPT followed by
// "quest_menu"; its options lead to "quest_dialog" (offer, progress, complete)
// under the same prompt; the answers "accept", "decline", "complete" and ""
// change the state and bring "quest_state" and "quest_note", then the prompt goes
// back to "__world__". "quest_track" {id, on} and "quest_abandon" {id} from the
// client change the state too.
//
// The checklist: "world_enter" carries `tutorial` (nine steps); "tutorial_done"
// {step} marks a listed step once and "tutorial_skip" ends the list; finishing
// every step pays TUTORIAL_GOLD and TUTORIAL_ITEMS. Each change is answered with
// "tutorial_state". Everything is recorded under the kind "quest".

const QUEST_PROMPT = '__quest__';
const MAX_TRACKED = 4;
const TUTORIAL_STEPS = ['move', 'sprint', 'talk', 'quest', 'journal', 'kill', 'potion', 'inventory', 'map'];
const TUTORIAL_GOLD = 50;
const TUTORIAL_ITEMS = [['Bread', 2]];

// The main quest's chapters: what the player does, and where.
const CHAPTERS = [
  {
    chapter: 'The Dimming',
    name: 'A Light Gone Dim',
    text: 'Hear Elder Daro out by the fountain',
    desc: 'The shard above the fountain has gone dim, and the elder wants a word.',
    locs: [{ m: 'brightwater', l: 'The fountain', x: 704, y: 480, w: 128, h: 96 }],
    talk: 'Elder Daro',
  },
  {
    chapter: 'The Dimming',
    name: 'Into the Trees',
    text: 'Clear three beasts at the Forest Edge',
    desc: 'Something stirs the beasts of the forest. Thin them out and see what drives them.',
    locs: [{ m: 'forest_edge', l: 'Forest Edge', x: 640, y: 480, w: 320, h: 256 }],
    kill: 3,
  },
  {
    chapter: 'Embers',
    name: 'Word for the Elder',
    text: 'Tell Elder Daro what you found',
    desc: 'Daro will know what the beasts mean.',
    locs: [{ m: 'brightwater', l: 'Elder Daro', x: 640, y: 672, r: 40 }],
    talk: 'Elder Daro',
  },
];

// The side quests: giver, objectives (k: "gather" of a node kind, "kill" of any
// beast, "talk" to an NPC by name), rewards and places.
const SIDE = {
  herbs: {
    name: 'Herbs for the Stall', giver: 'Tobin', lv: 1, story: false,
    desc: 'Tobin runs short of sage. The field east of town has plenty.',
    objs: [{ t: 'Gather sage', k: 'gather', node: 'herb', n: 3 }, { t: 'Ask Ysolde where more grows', k: 'talk', npc: 'Ysolde', n: 1 }],
    rw: { exp: 40, gold: 15, items: [['Health Potion', 2]] },
    locs: [{ m: 'forest_edge', l: 'Sage patches', x: 320, y: 640, w: 256, h: 192 }, { m: 'forest_edge', l: 'Ysolde', x: 288, y: 620, r: 32 }],
    offer: 'My stall is bare of sage. Bring me three bundles from the field, would you?',
  },
  wolves: {
    name: 'Trouble at the Gate', giver: 'Sergeant Hale', lv: 2, story: false,
    desc: 'Beasts have come close to the east gate. Hale wants them gone.',
    objs: [{ t: 'Slay beasts beyond the gate', k: 'kill', n: 5 }],
    rw: { exp: 60, gold: 25, items: [] },
    locs: [{ m: 'forest_edge', l: 'Beyond the gate', x: 1024, y: 512, w: 384, h: 320 }],
    offer: 'The beasts grow bold. Thin them out beyond the gate.',
  },
};
const STORY_NPC = 'Elder Daro';

const clone = (value) => JSON.parse(JSON.stringify(value));

class Quests {
  constructor(ctx) {
    this._ctx = ctx;
  }

  _record(session, what, more = {}) {
    this._ctx.records.add('quest', { event: what, session_id: session.session_id, username: session.username, ...more });
  }

  _st(session) {
    if (!session.quests) {
      session.quests = {
        chapter: 0, progress: 0, main_tr: true, finished: false,
        // id to {tr, h: [...]} for the quests taken, in the order taken
        taken: [], done: [],
        tut: { active: true, steps: [...TUTORIAL_STEPS], done: [] },
        asking: null,
      };
    }
    return session.quests;
  }

  // --- what the client gets ---

  _record_of(st, id) {
    const def = SIDE[id];
    const t = st.taken.find((q) => q.id === id);
    const objs = def.objs.map((o, i) => ({ t: o.t, n: o.n, h: Math.min(o.n, t ? t.h[i] : 0) }));
    const ready = objs.every((o) => o.h >= o.n);
    return {
      id, name: def.name, tr: t ? t.tr : false, ready, story: def.story, lv: def.lv, giver: def.giver,
      turnin: def.giver, desc: def.desc, objs, rw: clone(def.rw), locs: clone(def.locs),
    };
  }

  _mark(st, name) {
    if (name === STORY_NPC) {
      if (st.finished) return '';
      const ch = CHAPTERS[st.chapter];
      if (ch.talk === STORY_NPC) return st.chapter === 0 ? '!' : '?';
      return '…';
    }
    for (const [id, def] of Object.entries(SIDE)) {
      if (def.giver !== name) continue;
      if (st.done.includes(id)) continue;
      const t = st.taken.find((q) => q.id === id);
      if (!t) return '!';
      return this._record_of(st, id).ready ? '?' : '…';
    }
    return '';
  }

  // QuestState of a session.
  state_for(session) {
    const st = this._st(session);
    const main = st.finished ? {} : (() => {
      const ch = CHAPTERS[st.chapter];
      const text = ch.kill ? `${ch.text} (${Math.min(st.progress, ch.kill)}/${ch.kill})` : ch.text;
      return { name: ch.name, chapter: ch.chapter, text, done: Boolean(ch.kill && st.progress >= ch.kill), desc: ch.desc, locs: clone(ch.locs) };
    })();
    const npcs = {};
    for (const name of [STORY_NPC, ...Object.values(SIDE).map((d) => d.giver)]) {
      const m = this._mark(st, name);
      if (m) npcs[name] = m;
    }
    return {
      main, main_tr: st.main_tr, list: st.taken.map((t) => this._record_of(st, t.id)), max: MAX_TRACKED, npcs,
      story_npcs: [STORY_NPC],
    };
  }

  tutorial_for(session) {
    const st = this._st(session);
    return clone(st.tut);
  }

  _send_state(session, send) {
    send('quest_state', this.state_for(session));
  }

  // --- talking ---

  // The hero talks to an NPC; true when it has quest business.
  talk(session, rec, send) {
    const st = this._st(session);
    const name = rec.n || '';
    // Talk objectives are met by talking, whoever else the NPC is.
    let met = false;
    for (const t of st.taken) {
      SIDE[t.id].objs.forEach((o, i) => {
        if (o.k === 'talk' && o.npc === name && t.h[i] < o.n) {
          t.h[i] = o.n;
          met = true;
        }
      });
    }
    if (met) {
      send('quest_note', { notes: st.taken.filter((t) => SIDE[t.id].objs.some((o) => o.npc === name))
        .map((t) => ({ q: SIDE[t.id].name, m: `You spoke with ${name}.` })) });
      this._send_state(session, send);
    }
    const opts = this._options(st, name);
    if (!opts.length) return met;
    st.asking = { npc: name, opts: opts.map((o) => o.id) };
    this._record(session, 'quest_menu', { npc: name });
    send('input_request', { prompt: QUEST_PROMPT, valid_options: [...opts.map((o) => o.id), ''] });
    send('quest_menu', {
      npc: name,
      text: name === STORY_NPC ? 'The shard dims, traveller, and the land with it.' : 'Ah, a capable pair of hands.',
      opts,
    });
    return true;
  }

  _options(st, name) {
    const out = [];
    if (name === STORY_NPC && !st.finished) {
      const ch = CHAPTERS[st.chapter];
      const k = ch.talk === STORY_NPC ? (st.chapter === 0 ? 'offer' : 'ready') : 'active';
      out.push({ id: 'main', k, label: ch.name, story: true, chapter: ch.chapter });
    }
    for (const [id, def] of Object.entries(SIDE)) {
      if (def.giver !== name || st.done.includes(id)) continue;
      const t = st.taken.find((q) => q.id === id);
      const k = !t ? 'offer' : this._record_of(st, id).ready ? 'ready' : 'active';
      out.push({ id, k, label: def.name });
    }
    if (out.length) out.push({ id: 'rumours', k: 'func', label: 'Any news?' });
    return out;
  }

  _dialog(session, send, id) {
    const st = this._st(session);
    let payload;
    if (id === 'main') {
      const ch = CHAPTERS[st.chapter];
      const mode = ch.talk === STORY_NPC ? (st.chapter === 0 ? 'offer' : 'complete') : 'progress';
      payload = {
        mode, id: `main${st.chapter}`, npc: STORY_NPC, story: true, chapter: ch.chapter, name: ch.name, lv: 1,
        text: ch.desc, objs: [{ t: ch.text, n: ch.kill || 1, h: ch.kill ? Math.min(st.progress, ch.kill) : 0 }],
        rw: { exp: 30 * (st.chapter + 1), gold: 10 * (st.chapter + 1), items: [] },
      };
    } else {
      const def = SIDE[id];
      const rec = this._record_of(st, id);
      const t = st.taken.find((q) => q.id === id);
      const mode = !t ? 'offer' : rec.ready ? 'complete' : 'progress';
      payload = {
        mode, id, npc: def.giver, story: false, chapter: '', name: def.name, lv: def.lv,
        text: mode === 'offer' ? def.offer : mode === 'complete' ? 'Just what I needed. Thank you!' : 'How goes it?',
        objs: rec.objs, rw: clone(def.rw),
      };
    }
    st.asking = { dialog: id, mode: payload.mode };
    this._record(session, 'quest_dialog', { id, mode: payload.mode });
    const answers = payload.mode === 'offer' ? ['accept', 'decline'] : payload.mode === 'complete' ? ['complete', ''] : [''];
    send('input_request', { prompt: QUEST_PROMPT, valid_options: answers });
    send('quest_dialog', payload);
  }

  _back_to_world(session, send) {
    this._st(session).asking = null;
    send('input_request', { prompt: '__world__', valid_options: [] });
  }

  // An answer to the prompt; true when it was a quest answer.
  answer(session, choice, send) {
    const st = this._st(session);
    const a = st.asking;
    if (!a) return false;
    const v = String(choice).trim();
    this._record(session, 'answer', { choice: v });
    if (a.opts) {
      if (v === '' || !a.opts.includes(v)) {
        this._back_to_world(session, send);
        return true;
      }
      if (v === 'rumours') {
        this._back_to_world(session, send);
        send('world_dialog', { name: a.npc, text: 'They say the old shrines are waking.', vo: '' });
        return true;
      }
      this._dialog(session, send, v);
      return true;
    }
    const id = a.dialog;
    if (v === 'accept' && a.mode === 'offer') {
      this._record(session, 'accept', { id });
      if (id === 'main') {
        st.chapter = 1;
        st.progress = 0;
      } else {
        const tracked = st.taken.filter((t) => t.tr).length;
        st.taken.push({ id, tr: tracked < MAX_TRACKED, h: SIDE[id].objs.map(() => 0) });
      }
      this._back_to_world(session, send);
      send('quest_note', { notes: [{ q: id === 'main' ? CHAPTERS[0].name : SIDE[id].name, m: 'Quest accepted.' }] });
      this._send_state(session, send);
      return true;
    }
    if (v === 'complete' && a.mode === 'complete') {
      this._complete(session, send, id);
      return true;
    }
    this._back_to_world(session, send);
    return true;
  }

  _complete(session, send, id) {
    const st = this._st(session);
    let note;
    if (id === 'main') {
      const ch = CHAPTERS[st.chapter];
      note = { q: ch.name, m: 'Chapter complete.', done: true, exp: 30 * (st.chapter + 1), gold: 10 * (st.chapter + 1) };
      if (st.chapter + 1 >= CHAPTERS.length) st.finished = true;
      else st.chapter += 1;
      st.progress = 0;
    } else {
      const def = SIDE[id];
      st.taken = st.taken.filter((t) => t.id !== id);
      st.done.push(id);
      note = { q: def.name, m: 'Quest complete!', done: true, exp: def.rw.exp, gold: def.rw.gold };
    }
    this._record(session, 'complete', { id });
    this._back_to_world(session, send);
    send('quest_note', { notes: [note] });
    this._send_state(session, send);
  }

  // --- progress ---

  on_kill(session, send) {
    const st = this._st(session);
    const notes = [];
    if (!st.finished && CHAPTERS[st.chapter].kill && st.progress < CHAPTERS[st.chapter].kill) {
      st.progress += 1;
      notes.push({ q: CHAPTERS[st.chapter].name, m: `${st.progress}/${CHAPTERS[st.chapter].kill}` });
      if (st.progress >= CHAPTERS[st.chapter].kill) {
        // The chapter's last beast: on to telling the elder.
        st.chapter += 1;
        st.progress = 0;
      }
    }
    for (const t of st.taken) {
      SIDE[t.id].objs.forEach((o, i) => {
        if (o.k === 'kill' && t.h[i] < o.n) {
          t.h[i] += 1;
          notes.push({ q: SIDE[t.id].name, m: `${o.t} ${t.h[i]}/${o.n}` });
        }
      });
    }
    if (!notes.length) return;
    send('quest_note', { notes });
    this._send_state(session, send);
  }

  on_gather(session, kind, send) {
    const st = this._st(session);
    const notes = [];
    for (const t of st.taken) {
      SIDE[t.id].objs.forEach((o, i) => {
        if (o.k === 'gather' && o.node === kind && t.h[i] < o.n) {
          t.h[i] += 1;
          notes.push({ q: SIDE[t.id].name, m: `${o.t} ${t.h[i]}/${o.n}` });
        }
      });
    }
    if (!notes.length) return;
    send('quest_note', { notes });
    this._send_state(session, send);
  }

  // --- the client's own events ---

  // "quest_track", "quest_abandon", "tutorial_done", "tutorial_skip"; true when taken.
  on_event(session, event, data, send) {
    const d = data && typeof data === 'object' ? data : {};
    const st = this._st(session);
    if (event === 'quest_track') {
      const on = d.on === true;
      this._record(session, 'quest_track', { id: d.id, on });
      if (d.id === 'main') st.main_tr = on;
      else {
        const t = st.taken.find((q) => q.id === d.id);
        if (t && (!on || st.taken.filter((q) => q.tr).length < MAX_TRACKED)) t.tr = on;
      }
      this._send_state(session, send);
      return true;
    }
    if (event === 'quest_abandon') {
      const t = st.taken.find((q) => q.id === d.id);
      this._record(session, 'quest_abandon', { id: d.id, ok: Boolean(t) });
      if (t) {
        st.taken = st.taken.filter((q) => q.id !== d.id);
        send('quest_note', { notes: [{ q: SIDE[t.id].name, m: 'Quest abandoned.' }] });
      }
      this._send_state(session, send);
      return true;
    }
    if (event === 'tutorial_done') {
      const step = typeof d.step === 'string' ? d.step : '';
      const tut = st.tut;
      const fresh = tut.active && tut.steps.includes(step) && !tut.done.includes(step);
      this._record(session, 'tutorial_done', { step, fresh });
      if (!fresh) return true;
      tut.done.push(step);
      if (tut.steps.every((s) => tut.done.includes(s))) {
        tut.active = false;
        tut.reward = { gold: TUTORIAL_GOLD, items: clone(TUTORIAL_ITEMS) };
        this._record(session, 'tutorial_finished', {});
      }
      send('tutorial_state', clone(tut));
      return true;
    }
    if (event === 'tutorial_skip') {
      this._record(session, 'tutorial_skip', {});
      st.tut.active = false;
      send('tutorial_state', clone(st.tut));
      return true;
    }
    return false;
  }
}

// POST /__test/quests {what, n?, to?}: "kill" counts n (default 1) kills for the quests of the
// target sessions in the world, as if their heroes had slain them; "reset" forgets their quests
// and checklist (a fresh start on the next entry).
function install(router, ctx) {
  const { body_object, target_of } = require('./control');
  const { HttpError, json } = require('./http');
  router.post('/__test/quests', (req) => {
    const body = body_object(req);
    const { hub, quests } = ctx;
    if (!['kill', 'reset'].includes(body.what)) throw new HttpError(400, 'what must be kill or reset');
    const n = Number.isInteger(body.n) && body.n > 0 && body.n <= 100 ? body.n : 1;
    const sessions = hub.sessions_of(target_of(body)).filter((s) => s.world);
    for (const session of sessions) {
      const send = (name, payload) => hub.emit_session(session.session_id, name, payload);
      if (body.what === 'reset') session.quests = null;
      else for (let i = 0; i < n; i++) quests.on_kill(session, send);
    }
    return json(200, { ok: true, sent: sessions.length });
  });
}

const QUEST_EVENTS = new Set(['quest_track', 'quest_abandon', 'tutorial_done', 'tutorial_skip']);

module.exports = { MAX_TRACKED, QUEST_EVENTS, QUEST_PROMPT, Quests, STORY_NPC, TUTORIAL_STEPS, install };
