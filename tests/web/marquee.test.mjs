// The rectangle selection, in Node with a stand-in roll: the rectangle
// drawn from the press to the pointer, one begun on the ruler reaching
// down through every lane while the pointer stays on the ruler, and the
// notes it touches selected once let go, or added with Shift.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { Marquee } from '../../sndstudio/web/marquee.js';

// A roll of lanes 400 px tall that keeps what it was asked to draw and
// finds the notes [id, x, y] inside a rectangle.
function standIn(notes) {
  return {
    lanes: { height: 400 },
    drawn: [],
    marquee(rect) { this.drawn.push(rect); },
    notesIn(x0, y0, x1, y1) {
      return notes.filter(([, x, y]) => x >= Math.min(x0, x1) && x <= Math.max(x0, x1) &&
        y >= Math.min(y0, y1) && y <= Math.max(y0, y1)).map(([id]) => id);
    },
  };
}

test('the rectangle runs from the press to the pointer, and from the ruler through every lane while on the ruler', () => {
  const cases = [
    // from the ruler, pointer's [x, y], the rectangle drawn
    [false, [90, 150], { x0: 30, y0: 50, x1: 90, y1: 150 }],
    [false, [10, 20], { x0: 30, y0: 50, x1: 10, y1: 20 }],
    [true, [90, 50], { x0: 30, y0: 50, x1: 90, y1: 400 }],
    [true, [90, 10], { x0: 30, y0: 50, x1: 90, y1: 400 }],
    [true, [90, 120], { x0: 30, y0: 50, x1: 90, y1: 120 }],
  ];
  for (const [fromRuler, [x, y], rect] of cases) {
    const roll = standIn([]);
    new Marquee(roll, { x: 30, y: 50 }, { fromRuler }).follow({ x, y });
    assert.deepEqual(roll.drawn, [rect], `from the ruler ${fromRuler}, to ${x}, ${y}`);
  }
});

test('let go, the rectangle is taken away and what it touches selected, or added to the selection with Shift', () => {
  const notes = [[1, 40, 60], [2, 80, 300], [3, 200, 60]];
  const cases = [
    // from the ruler, Shift, let go at, the ids selected, added
    [false, false, { x: 100, y: 100 }, [1], false],
    [true, false, { x: 100, y: 40 }, [1, 2], false],
    [true, true, { x: 250, y: 40 }, [1, 2, 3], true],
  ];
  for (const [fromRuler, add, hit, ids, added] of cases) {
    const roll = standIn(notes), selected = [];
    new Marquee(roll, { x: 30, y: 50 }, { fromRuler, add }).end(hit, { selectMany: (...args) => selected.push(args) });
    assert.deepEqual(roll.drawn, [null]);
    assert.deepEqual(selected, [[ids, added]], JSON.stringify(hit));
  }
});
