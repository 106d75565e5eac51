'use strict';
// The quest line and the getting-started checklist: menus and dialogs under the
// quest prompt, the answers, progress from kills, gathering and talk, tracking
// within the limit, abandoning, and the checklist's steps, finish and skip.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');

const { MAX_TRACKED, QUEST_PROMPT, Quests, TUTORIAL_STEPS } = require('../lib/quests');

function setup() {
  const recs = [];
  const q = new Quests({ records: { add: (kind, fields) => recs.push({ kind, ...fields }) } });
  const session = { session_id: 's1', username: 'tester' };
  const sent = [];
  const send = (name, payload) => sent.push([name, payload]);
  const last = (name) => sent.filter(([n]) => n === name).pop()[1];
  return { q, session, sent, send, last, recs };
}

describe('quests', () => {
  test('Elder Daro offers the main quest through the prompt, and its chapters follow kills', () => {
    const { q, session, sent, send, last, recs } = setup();
    const start = q.state_for(session);
    assert.equal(start.npcs['Elder Daro'], '!');
    assert.deepEqual(start.story_npcs, ['Elder Daro']);
    assert.equal(start.max, MAX_TRACKED);
    assert.equal(start.main.locs[0].m, 'brightwater');
    assert.equal(q.talk(session, { n: 'Pip' }, send), false, 'no quest business');
    assert.equal(q.talk(session, { n: 'Elder Daro' }, send), true);
    assert.deepEqual(sent.map(([n]) => n), ['input_request', 'quest_menu']);
    assert.equal(last('input_request').prompt, QUEST_PROMPT);
    const menu = last('quest_menu');
    assert.deepEqual(menu.opts[0], { id: 'main', k: 'offer', label: 'A Light Gone Dim', story: true, chapter: 'The Dimming' });
    assert.ok(q.answer(session, 'main', send));
    assert.equal(last('quest_dialog').mode, 'offer');
    assert.deepEqual(last('input_request').valid_options, ['accept', 'decline']);
    assert.ok(q.answer(session, 'accept', send));
    assert.equal(last('input_request').prompt, '__world__');
    assert.equal(recs.filter((r) => r.event === 'accept').length, 1);
    let st = last('quest_state');
    assert.equal(st.main.name, 'Into the Trees');
    assert.equal(st.main.locs[0].m, 'forest_edge');
    assert.equal(st.npcs['Elder Daro'], '…');
    for (let i = 0; i < 3; i++) q.on_kill(session, send);
    st = last('quest_state');
    assert.equal(st.npcs['Elder Daro'], '?', 'back to the elder');
    q.talk(session, { n: 'Elder Daro' }, send);
    q.answer(session, 'main', send);
    assert.equal(last('quest_dialog').mode, 'complete');
    q.answer(session, 'complete', send);
    const note = last('quest_note').notes[0];
    assert.equal(note.done, true);
    assert.ok(note.exp > 0 && note.gold > 0);
    assert.equal(q.answer(session, 'x', send), false, 'no question open');
  });

  test('side quests progress by gathering and talk, track within the limit, and abandon', () => {
    const { q, session, send, last, recs } = setup();
    q.talk(session, { n: 'Tobin' }, send);
    assert.equal(last('quest_menu').opts[0].k, 'offer');
    q.answer(session, 'herbs', send);
    q.answer(session, 'accept', send);
    let rec = last('quest_state').list[0];
    assert.equal(rec.tr, true);
    assert.deepEqual(rec.objs.map((o) => o.h), [0, 0]);
    for (let i = 0; i < 4; i++) q.on_gather(session, 'herb', send);
    q.on_gather(session, 'ore', send);
    q.talk(session, { n: 'Ysolde' }, send);
    rec = last('quest_state').list[0];
    assert.deepEqual(rec.objs.map((o) => o.h), [3, 1]);
    assert.equal(rec.ready, true);
    assert.equal(last('quest_state').npcs.Tobin, '?');
    assert.ok(q.on_event(session, 'quest_track', { id: 'herbs', on: false }, send));
    assert.equal(last('quest_state').list[0].tr, false);
    q.on_event(session, 'quest_track', { id: 'main', on: false }, send);
    assert.equal(last('quest_state').main_tr, false);
    q.on_event(session, 'quest_abandon', { id: 'herbs' }, send);
    assert.equal(last('quest_state').list.length, 0);
    assert.equal(last('quest_note').notes[0].m, 'Quest abandoned.');
    q.on_event(session, 'quest_abandon', { id: 'nothing' }, send);
    assert.deepEqual(recs.filter((r) => r.event === 'quest_abandon').map((r) => r.ok), [true, false]);
    // Declining and "Goodbye" take nothing.
    q.talk(session, { n: 'Sergeant Hale' }, send);
    q.answer(session, 'wolves', send);
    q.answer(session, 'decline', send);
    assert.equal(last('input_request').prompt, '__world__');
    assert.equal(q.state_for(session).list.length, 0);
  });

  test('the checklist takes each listed step once, pays on finishing, and can be skipped', () => {
    const { q, session, send, last, recs } = setup();
    const tut = q.tutorial_for(session);
    assert.deepEqual(tut.steps, TUTORIAL_STEPS);
    assert.equal(tut.steps.length, 9);
    q.on_event(session, 'tutorial_done', { step: 'move' }, send);
    q.on_event(session, 'tutorial_done', { step: 'move' }, send);
    q.on_event(session, 'tutorial_done', { step: 'fly' }, send);
    assert.deepEqual(recs.filter((r) => r.event === 'tutorial_done').map((r) => r.fresh), [true, false, false]);
    for (const s of TUTORIAL_STEPS) q.on_event(session, 'tutorial_done', { step: s }, send);
    const done = last('tutorial_state');
    assert.equal(done.active, false);
    assert.equal(done.done.length, 9);
    assert.equal(done.reward.gold, 50);
    const other = setup();
    other.q.on_event(other.session, 'tutorial_skip', {}, other.send);
    assert.equal(other.last('tutorial_state').active, false);
    assert.equal(other.last('tutorial_state').done.length, 0);
  });
});
