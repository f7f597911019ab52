// A MIDI keyboard's messages made into notes: note-ons and note-offs read
// (velocity 0 a note-off), each note placed at the cursor as a typed one,
// as long as its key was held to the grid, or at the playhead while the
// sound plays.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { MidiTake, heldEnd, midiNote } from '../../sndstudio/web/midi.js';
import { Editor } from '../../sndstudio/web/editor.js';
import { Typist } from '../../sndstudio/web/typing.js';
import { LIMITS } from './limits.mjs';

const on = (key, velocity = 100, channel = 0) => [0x90 | channel, key, velocity];
const off = (key, channel = 0) => [0x80 | channel, key, 64];

test('note-ons and note-offs of any channel are read, a note-on of velocity 0 as a note-off, the rest left out', () => {
  const cases = [
    [on(60), { on: true, key: 60, velocity: 100 }],
    [on(127, 1, 15), { on: true, key: 127, velocity: 1 }],
    [off(60), { on: false, key: 60 }],
    [on(64, 0), { on: false, key: 64 }],
    [[0x8f, 0, 0], { on: false, key: 0 }],
    [[0xb0, 64, 127], null],  // the sustain pedal
    [[0xe0, 0, 64], null],    // the pitch bend
    [[0xf8], null],           // the clock
    [[0x90, 60], null],       // cut short
  ];
  for (const [data, want] of cases) assert.deepEqual(midiNote(Uint8Array.from(data)), want, JSON.stringify(data));
});

test('a held note ends on the grid line nearest its held end, a step after its start at the soonest', () => {
  const grid = { ticks: 10, steps: 4 };
  const cases = [
    // [start, ms held, end]: 60 ticks a second
    [0, 1000, 60],
    [0, 240, 10],    // 14.4 ticks: line 10 the nearer
    [0, 10, 10],     // a tap: a step
    [5, 0, 10],      // off the grid: to its next line
    [5, 1000, 70],   // 65: the later of two lines as near
  ];
  for (const [start, ms, end] of cases)
    assert.equal(heldEnd(grid, start, ms, LIMITS.ticks_per_second), end, `from ${start}, ${ms} ms`);
});

// A model of no notes, its grid 10 ticks a step, tone 1 the active lane,
// the cursor at 20, and a MidiTake of it.
function taking() {
  const model = new Editor(LIMITS, { channels: [[], [], [], []] });
  model.setGrid({ ticks: 10 });
  model.setCursor(20);
  return { model, take: new MidiTake({ model, typist: new Typist(model) }) };
}

const toneNotes = (model) => model.sounding(0, 0, Infinity).map((n) => [n.start, n.ticks, n.count]);

test('each key held places a note at the cursor as long as it is held, the cursor after it', () => {
  const { model, take } = taking();
  take.message(on(60), 1000);
  assert.deepEqual([toneNotes(model), model.cursor], [[[20, 10, 428]], 30], 'at the note-on: a step');
  take.message(off(60), 2000);
  take.message(on(62), 2100);
  take.message(on(62, 0), 2200);  // velocity 0: released
  assert.deepEqual(toneNotes(model), [[20, 60, 428], [80, 10, 381]]);
  assert.equal(model.cursor, 90);
  assert.equal(take.holding, false);
});

test('a key pressed while another is held ends that one there: one note at a time', () => {
  const { model, take } = taking();
  take.message(on(60), 0);
  take.message(on(64), 500);   // 30 ticks
  take.message(off(60), 900);  // already ended
  take.message(off(64), 1000);
  assert.deepEqual(toneNotes(model), [[20, 30, 428], [50, 30, 339]]);
  assert.equal(model.cursor, 80);
});

test('while the sound plays a note is recorded at the playhead, snapped to the grid, the cursor left alone', () => {
  const { model, take } = taking();
  take.message(on(67), 0, 104);
  take.message(off(67), 400, 128);
  assert.deepEqual(toneNotes(model), [[100, 20, 285]], '24 ticks held: 20');
  assert.equal(model.cursor, 20);
});

test('a key out of the lane\'s reach places nothing and its release changes nothing', () => {
  const { model, take } = taking();
  assert.match(take.message(on(30), 0), /^F#1 \(46\.2 Hz\) is below tone 1's reach: it plays from A2 \(count 1023/);
  take.message(off(30), 500);
  assert.deepEqual([toneNotes(model), model.cursor, take.holding], [[], 20, false]);
});
