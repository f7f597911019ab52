// Notes typed into the model: each at the cursor in the active lane to
// the grid's next line, where the cursor goes; a rest moving the cursor
// alone; Backspace taking back the last of them; a key the lane cannot
// sound refused with the lane's range.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { Editor } from '../../sndstudio/web/editor.js';
import { Typist, lineShift } from '../../sndstudio/web/typing.js';
import { LIMITS } from './limits.mjs';

const C4 = 60, D4 = 62, E4 = 64;

// A model of no notes, its grid 10 ticks a step, tone 2 the active lane,
// the cursor at tick at.
function typing(at = 0) {
  const model = new Editor(LIMITS, { channels: [[], [], [], []] });
  model.setGrid({ ticks: 10 });
  model.setActive(1);
  model.setCursor(at);
  return { model, typist: new Typist(model) };
}

// [start, ticks, count] of each note of tone 2 that sounds.
const sounding = (model) => model.sounding(1, 0, Infinity).map((n) => [n.start, n.ticks, n.count]);

test('each typed note lasts to the grid\'s next line, where the cursor goes; a rest moves it alone', () => {
  const { model, typist } = typing(4);
  const cursors = [];
  for (const press of [() => typist.note(C4), () => typist.rest(), () => typist.note(D4), () => typist.note(E4)]) {
    press();
    cursors.push(model.cursor);
  }
  assert.deepEqual(cursors, [10, 20, 30, 40], 'from tick 4, off the grid: the first note reaches line 10');
  assert.deepEqual(sounding(model), [[4, 6, 428], [20, 10, 381], [30, 10, 339]], 'C4, D4 and E4\'s counts');
  assert.equal(model.channels[0].length + model.channels[2].length, 0, 'only the active lane typed into');
});

test('Backspace takes back the last note or rest typed, the cursor back where it was, until none is left', () => {
  const { model, typist } = typing(0);
  typist.note(C4);
  typist.rest();
  typist.note(D4);
  const steps = [];
  for (let k = 0; k < 4; k++) {
    const took = typist.back();
    steps.push([took, model.cursor, sounding(model).map(([start]) => start)]);
  }
  assert.deepEqual(steps, [
    [true, 20, [0]],   // D4 gone, a rest in its place
    [true, 10, [0]],   // the rest taken back
    [true, 0, []],     // C4 gone
    [false, 0, []],    // nothing typed left: Backspace deletes the selection instead
  ]);
  assert.deepEqual(model.toSound().channels[1], [], 'the rests left at the end go');
});

test('what was typed is forgotten once the cursor is set elsewhere or the typed note is changed', () => {
  const cases = [
    ['the cursor set elsewhere', (model) => model.setCursor(50)],
    ['the cursor set back onto the note', (model) => model.setCursor(0)],
    ['the note made longer', (model) => model.change(model.selected.note.id, { ticks: 15 })],
    ['the note deleted', (model) => model.removeSelection()],
  ];
  for (const [label, edit] of cases) {
    const { model, typist } = typing(0);
    typist.note(C4);
    edit(model);
    const before = model.toSound(), cursor = model.cursor;
    assert.equal(typist.back(), false, label);
    assert.deepEqual([model.toSound(), model.cursor], [before, cursor], label + ': nothing changed');
  }
});

test('a key below the lane\'s reach is not placed, and the refusal names the lane\'s range', () => {
  const { model, typist } = typing(0);
  const refused = typist.note(36);
  assert.deepEqual(refused, {
    refused: 'C2 (65.4 Hz) is below tone 2\'s reach: it plays from A2 (count 1023, 109.3 Hz) to A12 (count 1, 111860.0 Hz)',
  });
  assert.deepEqual([sounding(model), model.cursor, typist.back()], [[], 0, false], 'no note, the cursor stays');
  assert.equal(typeof typist.note(45), 'number', 'A2, the lowest key in reach, is placed');
  assert.deepEqual(sounding(model), [[0, 10, 1017]]);
});

test('a typed note keeps its key\'s pitch: an octave up and down gives back its count', () => {
  // [key, the count of the key an octave above]
  for (const [key, above] of [[45, 508], [57, 254], [60, 214], [83, 57], [100, 21], [120, 7]]) {
    const { model, typist } = typing(0);
    typist.note(key);
    const typedCount = model.selected.note.count;
    model.transpose(12);
    model.transpose(-12);
    assert.equal(model.selected.note.count, typedCount, `key ${key}`);
    model.transpose(12);
    assert.equal(model.selected.note.count, above, `key ${key}: up an octave is the key above's count`);
  }
});

test('an arrow moves the selection so that its earliest note starts on the grid line after or before', () => {
  const cases = [
    // [starts of the selected notes, arrow, shift]
    [[20, 35], 1, 10],
    [[21, 35], 1, 9],
    [[21, 35], -1, -1],
    [[20], -1, -10],
    [[0], -1, 0],
  ];
  for (const [starts, amount, shift] of cases) {
    const model = new Editor(LIMITS, { channels: [[], [], [], []] });
    model.setGrid({ ticks: 10 });
    const ids = starts.map((start, c) => model.add(c, start, { count: 300 }, 5));  // each in a lane of its own
    model.selectMany(ids);
    assert.equal(lineShift(model, amount), shift, `${starts} by ${amount}`);
  }
  assert.equal(lineShift(typing(0).model, 1), 0, 'nothing selected');
});
