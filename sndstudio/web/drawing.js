// Where a note drawn on the roll starts and how long it lasts, from the
// ticks the mouse was pressed and released at and the grid (grid.js), or
// with Shift the ticks themselves.  The cell pressed (from the line at or
// before the press to the next) is always in the note; the note reaches
// from there to the line nearest the release, on either side.  A click
// (no drag) is the cell pressed: one grid step long, or, with Shift, from
// the tick pressed to the next line.  Answers are whole ticks: {start (0
// or more), ticks (1 to most)}.  No DOM.

import { floorLine, nextLine, snap } from './grid.js';

// A grid of one tick a step: its lines are every tick.
const TICKS = { ticks: 1, steps: 1 };

// The note a click at tick makes.
export function clickedNote(grid, tick, shift, most) {
  const start = shift ? Math.max(0, Math.round(tick)) : floorLine(grid, tick);
  return { start, ticks: Math.min(most, nextLine(grid, start) - start) };
}

// The note a drag from tick press to tick release draws.
export function drawnNote(grid, press, release, shift, most) {
  const lines = shift ? TICKS : grid;
  const cellStart = floorLine(lines, press), cellEnd = nextLine(lines, cellStart);
  let start = cellStart, end = cellEnd;
  if (release >= press) end = Math.max(cellEnd, snap(lines, release));
  else start = Math.min(cellStart, snap(lines, release));
  if (end - start > most) [start, end] = release >= press ? [start, start + most] : [end - most, end];
  return { start, ticks: end - start };
}
