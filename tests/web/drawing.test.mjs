// Notes drawn on the roll, in Node: where a click's and a drag's note
// start and how long they last on whole and fractional grids and with
// Shift; a drawn note as one undo step that gives back what it covered as
// it shrinks; and a new note never silent, whatever note was set silent.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { clickedNote, drawnNote } from '../../sndstudio/web/drawing.js';
import { Editor } from '../../sndstudio/web/editor.js';
import { LIMITS } from './limits.mjs';

const MOST = LIMITS.max_ticks;
const WHOLE = { ticks: 30, steps: 4 };

// A grid at 140 beats a minute of eighths: lines at 0, 13, 26, 39, 51, 64, 77.
function eighths() {
  const model = new Editor(LIMITS);
  model.setGrid({ tempo: 140, value: '1/8' });
  return model.grid;
}

test('a click makes the note of the grid cell pressed, or with Shift from its tick to the next line', () => {
  const cases = [
    // grid, tick, shift, start, ticks
    [WHOLE, 0, false, 0, 30], [WHOLE, 44.9, false, 30, 30], [WHOLE, 60, false, 60, 30],
    [WHOLE, 44.4, true, 44, 16], [WHOLE, 44.6, true, 45, 15], [WHOLE, 60.2, true, 60, 30],
    [eighths(), 30, false, 26, 13], [eighths(), 51, false, 51, 13], [eighths(), 50.9, false, 39, 12],
    [eighths(), 45, true, 45, 6],
  ];
  for (const [grid, tick, shift, start, ticks] of cases)
    assert.deepEqual(clickedNote(grid, tick, shift, MOST), { start, ticks }, `tick ${tick}${shift ? ' with Shift' : ''}`);
});

test('a drag draws from the cell pressed to the line nearest the release, either way, or with Shift to ticks', () => {
  const cases = [
    // grid, press, release, shift, start, ticks
    [WHOLE, 40, 40, false, 30, 30],          // no drag: the cell
    [WHOLE, 40, 70, false, 30, 30],          // released nearer 60 than 90
    [WHOLE, 40, 76, false, 30, 60],
    [WHOLE, 40, 130, false, 30, 90],
    [WHOLE, 40, 10, false, 0, 60],           // leftwards: back to the line nearest, the cell kept
    [WHOLE, 40, 20, false, 30, 30],
    [WHOLE, 40.6, 77.4, true, 40, 37],
    [WHOLE, 40.6, 12.5, true, 13, 28],       // leftwards: through the tick pressed
    [WHOLE, 40.2, 40.7, true, 40, 1],
    [eighths(), 30, 58, false, 26, 38],
    [eighths(), 30, 2, false, 0, 39],
    [eighths(), 52, 70, false, 51, 13],
  ];
  for (const [grid, press, release, shift, start, ticks] of cases) {
    assert.deepEqual(drawnNote(grid, press, release, shift, MOST), { start, ticks },
      `${press} to ${release}${shift ? ' with Shift' : ''}`);
  }
});

test('a drawn note is never longer than a note can last', () => {
  assert.deepEqual(drawnNote(WHOLE, 40, 200000, false, MOST), { start: 30, ticks: MOST });
  assert.deepEqual(drawnNote(WHOLE, 100000, 0, false, MOST), { start: 99990 + 30 - MOST, ticks: MOST });
  assert.deepEqual(drawnNote(WHOLE, 100000, 100000, true, MOST), { start: 100000, ticks: 1 });
});

test('a note drawn as it grows and shrinks is one undo step, and gives back the notes it passed over', () => {
  const model = new Editor(LIMITS, { channels: [[{ count: 254, att: 4, ticks: 30 }, { count: 200, att: 6, ticks: 30 }], [], [], []] });
  const before = model.toSound();
  model.begin();
  const id = model.add(0, 60, { count: 300 }, 30);
  model.change(id, drawnNote(WHOLE, 70, 10, false, MOST));  // over both notes
  assert.deepEqual(model.toSound().channels[0].map((n) => n.count), [300]);
  model.change(id, drawnNote(WHOLE, 70, 40, false, MOST));  // back off the first
  model.end();
  const drawn = model.toSound();
  assert.deepEqual(drawn.channels[0], [{ count: 254, att: 4, ticks: 30 }, { count: 300, att: 4, ticks: 60 }]);
  assert.equal(model.selected.note.id, id);
  model.undo();
  assert.deepEqual(model.toSound(), before);
  assert.equal(model.canUndo, false);
  model.redo();
  assert.deepEqual(model.toSound(), drawn);
});

test('a note set to attenuation 15 becomes a rest, and the notes added after it still sound', () => {
  const model = new Editor(LIMITS, { channels: [[{ count: 254, att: 7, ticks: 30 }], [], [], []] });
  const first = model.channels[0][0].id;
  model.change(first, { att: 9 });
  model.change(first, { att: LIMITS.silent });
  assert.equal(model.sounding(0, 0, 30).length, 0, 'the note taken away');
  const added = model.find(model.add(0, 30, { count: 200 }, 30)).note;
  assert.equal(added.att, 9, 'as loud as the last note set to sound');
  assert.deepEqual(model.sounding(0, 0, 100).map((n) => n.id), [added.id]);
});
