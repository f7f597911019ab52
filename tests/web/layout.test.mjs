// The roll's geometry in Node: lanes whose rows follow their notes, rows
// that are the equal-tempered semitones the chip's counts come nearest,
// the attenuation strip, a zoom that keeps any legal sound within what a
// browser lays out and the tick under the pointer where it was, a grid
// that thins out, time labels that stay apart.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  lanesOf, toneRows, keysOf, chipKeys, noiseNames, zoomedRowPx, ROW_PX, LEAST_ROW_PX, MOST_ROW_PX, ATT_PX,
} from '../../sndstudio/web/layout.js';
import {
  tickPxBounds, clampTickPx, fitTickPx, openTickPx, rollWidth, zoomAround, gridLines,
  spanDrawn, spanShown, spanHolds, MAX_ROLL_PX, MOST_TICK_PX, OPEN_TICK_PX, TAIL_SECONDS,
  GRID_GAP_PX,
} from '../../sndstudio/web/timescale.js';
import { isBlackKey, octaveName } from '../../sndstudio/web/keyboard.js';
import { pitchOf } from '../../sndstudio/web/pitch.js';
import { LIMITS } from './limits.mjs';

const PER_SECOND = LIMITS.ticks_per_second, TAIL_TICKS = TAIL_SECONDS * PER_SECOND;
const PITCH = pitchOf(LIMITS), CHIP = chipKeys(PITCH, LIMITS);
// The longest legal sound: 3,250 notes of 65,534 ticks a channel (164 days).
const LONGEST = 3250 * 65534;
const VIEW_PX = 1200;

test('a tone lane shows its notes\' keys and an octave either way, two octaves at least, within the chip', () => {
  assert.deepEqual(CHIP, { low: 45, high: 165 }, 'counts 1023 and 1');
  const cases = [
    // notes' keys, rows shown
    [null, { low: 60, high: 84 }, 'an empty lane: C4 to C6'],
    [{ low: 69, high: 69 }, { low: 57, high: 81 }, 'one note'],
    [{ low: 60, high: 72 }, { low: 48, high: 84 }, 'an octave of notes'],
    [{ low: 50, high: 100 }, { low: 45, high: 112 }, 'cut at the lowest key the chip sounds'],
    [{ low: 45, high: 45 }, { low: 45, high: 68 }, 'at the lowest key: grown upwards to two octaves'],
    [{ low: 165, high: 165 }, { low: 142, high: 165 }, 'at the highest key: grown downwards'],
  ];
  for (const [keys, rows, why] of cases) assert.deepEqual(toneRows(keys, CHIP), rows, why);
  // Rows grow as a note goes past them.
  const list = [{ count: 254, att: 0 }, { count: 428, att: 15 }];
  assert.deepEqual(keysOf(list, PITCH, LIMITS.silent), { low: 69, high: 69 }, 'a rest is no note');
  const higher = [...list, { count: 127, att: 2 }];
  assert.deepEqual(toneRows(keysOf(higher, PITCH, LIMITS.silent), CHIP), { low: 57, high: 93 }, 'A5 added');
  assert.equal(keysOf([], PITCH, LIMITS.silent), null);
});

test('the lanes lie one under another, each a head, its rows high to low and an attenuation strip', () => {
  const rows = [{ low: 57, high: 81 }, { low: 60, high: 84 }, { low: 48, high: 84 }];
  for (const rowPx of [3, 6, 24]) {
    const g = lanesOf(LIMITS, { rowPx, rows });
    g.lanes.forEach((lane, c) => {
      if (c > 0) assert.ok(lane.top >= g.lanes[c - 1].bottom, `lane ${c} under lane ${c - 1}`);
      assert.ok(lane.top < lane.rowsTop && lane.attTop === lane.rowsTop + lane.rows * lane.rowPx);
      assert.equal(lane.bottom - lane.attTop, ATT_PX);
      for (const y of [lane.top, lane.rowsTop, lane.attTop, lane.bottom - 1]) assert.equal(g.laneOfY(y), c);
      assert.equal(g.partOfY(lane.rowsTop - 1), 'head');
      assert.equal(g.partOfY(lane.rowsTop), 'rows');
      assert.equal(g.partOfY(lane.attTop - 1), 'rows');
      assert.equal(g.partOfY(lane.attTop), 'att');
    });
    assert.equal(g.laneOfY(-1), -1);
    assert.equal(g.laneOfY(g.height), -1);
    assert.equal(g.lanes[3].rows, 8);
    // A tone row: high at the top, each key's row its count, clicked anywhere on it.
    const lane = g.lanes[0];
    for (const [key, count, name] of [[81, 127, 'A5'], [69, 254, 'A4'], [60, 428, 'C4'], [57, 508, 'A3']]) {
      const y = lane.rowsTop + (81 - key) * rowPx;
      for (const at of [y, y + rowPx - 0.5]) assert.deepEqual(g.pitchAt(0, at), { count }, `${name} at ${rowPx} px a row`);
      assert.equal(g.noteY(0, { count }), y);
      assert.equal(PITCH.noteName(count), name);
    }
  }
  // The rows of one lane growing moves the lanes under it, no other.
  const small = lanesOf(LIMITS, { rows }), grown = lanesOf(LIMITS, { rows: [{ low: 45, high: 81 }, ...rows.slice(1)] });
  assert.equal(grown.lanes[0].rowsTop, small.lanes[0].rowsTop);
  assert.equal(grown.noteY(0, { count: 254 }), small.noteY(0, { count: 254 }), 'rows added under it');
  assert.equal(grown.lanes[1].top - small.lanes[1].top, 12 * ROW_PX);
});

test('the pitch axis: keys black and white as a piano\'s, a name on each C, C4 the middle C (key 60)', () => {
  const octave = Array.from({ length: 12 }, (_, i) => (isBlackKey(60 + i) ? 'b' : 'w')).join('');
  assert.equal(octave, 'wbwbwwbwbwbw', 'C C# D D# E F F# G G# A A# B');
  for (const key of [0, 48, 120]) assert.equal(isBlackKey(key + 1), true);
  assert.deepEqual([24, 60, 72, 108].map(octaveName), ['C1', 'C4', 'C5', 'C8']);
  assert.deepEqual([PITCH.countOfKey(60), PITCH.noteName(428)], [428, 'C4']);
});

test('the noise lane has a named row for each kind, white 0 to 3 then periodic 0 to 3', () => {
  const g = lanesOf(LIMITS), lane = g.lanes[3];
  const names = noiseNames(LIMITS.noise_rates);
  assert.deepEqual(names, ['white 0', 'white 1', 'white 2', 'white 3', 'periodic 0', 'periodic 1', 'periodic 2', 'periodic 3']);
  names.forEach((name, row) => {
    const fields = { white: name.startsWith('white'), rate: Number(name.slice(-1)) };
    const y = lane.rowsTop + row * lane.rowPx;
    assert.deepEqual(g.pitchAt(3, y + 1), fields, name);
    assert.equal(g.noteY(3, fields), y, name);
  });
  assert.ok(lane.rowPx >= 12, 'rows tall enough for their names');
});

test('rows zoom by whole px from 3 to 24, six by default', () => {
  assert.equal(ROW_PX, 6);
  const cases = [[6, 1.25, 8], [6, 0.8, 5], [3, 1.1, 4], [4, 0.9, 3], [3, 0.5, LEAST_ROW_PX], [24, 1.25, MOST_ROW_PX],
    [20, 2, MOST_ROW_PX], [8, 1, 8]];
  for (const [rowPx, factor, after] of cases) assert.equal(zoomedRowPx(rowPx, factor), after, `${rowPx} x ${factor}`);
  const g = lanesOf(LIMITS, { rowPx: 8 });
  assert.deepEqual([g.rowsOf(8), g.rowsOf(-13), g.rowsOf(3), g.rowsOf(12, 3), g.rowsOf(30, 3)], [1, -2, 0, 1, 3],
    'a drag in rows: tone rows of 8 px, noise rows of 12');
});

test('a bar in the strip is as tall as its note is loud, and a y there is the attenuation a drag sets', () => {
  const g = lanesOf(LIMITS), lane = g.lanes[1];
  assert.equal(g.attBarPx(0), ATT_PX, 'the loudest: full');
  assert.ok(g.attBarPx(14) > 0 && g.attBarPx(14) < ATT_PX / 10, 'nearly silent: a sliver');
  for (let att = 0; att < LIMITS.silent; att++) assert.equal(g.attAt(1, lane.bottom - g.attBarPx(att)), att);
  assert.equal(g.attAt(1, lane.attTop - 50), 0, 'above the strip: the loudest');
  assert.equal(g.attAt(1, lane.bottom + 50), LIMITS.silent - 1, 'below it: the softest that still sounds');
});

test('px a tick: up to 32 or what keeps the roll within MAX_ROLL_PX, down to the fit', () => {
  const cases = [
    // sound ticks, least, most
    [0, OPEN_TICK_PX, MOST_TICK_PX],
    [600, OPEN_TICK_PX, MOST_TICK_PX],
    [50000, VIEW_PX / 50000, MOST_TICK_PX],
    [LONGEST, VIEW_PX / LONGEST, MAX_ROLL_PX / (LONGEST + TAIL_TICKS)],
  ];
  for (const [ticks, least, most] of cases) {
    const bounds = tickPxBounds(ticks, PER_SECOND, VIEW_PX);
    assert.deepEqual(bounds, { least, most }, `${ticks} ticks`);
    assert.ok(rollWidth(ticks, PER_SECOND, bounds.most, VIEW_PX) <= MAX_ROLL_PX, `${ticks} ticks zoomed in`);
    assert.equal(clampTickPx(1e9, bounds), most);
    assert.equal(clampTickPx(0, bounds), least);
  }
  assert.equal(rollWidth(50000, PER_SECOND, 0.5, VIEW_PX), (50000 + TAIL_TICKS) / 2, 'the sound and its tail');
  assert.equal(rollWidth(0, PER_SECOND, 0.5, VIEW_PX), VIEW_PX, 'the view at least');
});

test('fit shows the whole sound, a second at least; a sound opens fitted unless that is under 0.25 px a tick', () => {
  const cases = [
    // sound ticks, fit, opened at
    [0, VIEW_PX / PER_SECOND, VIEW_PX / PER_SECOND],
    [30, VIEW_PX / PER_SECOND, VIEW_PX / PER_SECOND],
    [285, VIEW_PX / 285, VIEW_PX / 285],
    [4800, 0.25, 0.25],
    [50000, VIEW_PX / 50000, OPEN_TICK_PX],
    [LONGEST, VIEW_PX / LONGEST, MAX_ROLL_PX / (LONGEST + TAIL_TICKS)],
  ];
  for (const [ticks, fit, opened] of cases) {
    assert.equal(fitTickPx(ticks, PER_SECOND, VIEW_PX), fit, `${ticks} ticks fitted`);
    assert.equal(openTickPx(ticks, PER_SECOND, VIEW_PX), opened, `${ticks} ticks opened`);
  }
  assert.equal(openTickPx(0, PER_SECOND, 2400), MOST_TICK_PX, 'a second in a wide box: 32 px a tick at most');
});

test('a zoom keeps the tick under the pointer where it was on screen, within the bounds', () => {
  const bounds = tickPxBounds(50000, PER_SECOND, VIEW_PX);
  const cases = [
    // px a tick, scrollLeft, the pointer's x in the view, factor, px a tick after
    [0.25, 2000, 300, 2, 0.5],
    [2, 90000, 10, 16, MOST_TICK_PX, 'clamped at 32'],
    [4, 400, 0, 0.5, 2],
    [0.25, 11000, 1100, 1 / 100, VIEW_PX / 50000, 'clamped at the fit'],
  ];
  for (const [tickPx, scrollLeft, viewX, factor, after] of cases) {
    const tick = (scrollLeft + viewX) / tickPx, zoomed = zoomAround(tickPx, factor, bounds, tick, viewX);
    assert.equal(zoomed.tickPx, after, `${tickPx} x ${factor}`);
    assert.ok(Math.abs((zoomed.scrollLeft + viewX) / zoomed.tickPx - tick) < 1e-6, `tick ${tick} kept at ${viewX} px`);
  }
  assert.deepEqual(zoomAround(1, 0.5, bounds, 10, 300), { tickPx: 0.5, scrollLeft: 0 },
    'never scrolled before the roll\'s start');
});

test('grid lines every step and stronger ones every bar, thinned out where they would crowd', () => {
  const grid = { ticks: 15, steps: 4 }, span = { from: 0, to: 600 };
  const cases = [
    // px a tick, what is drawn
    [1, 'steps'], [4 / 15, 'steps'], [0.2, 'bars'], [4 / 60, 'bars'], [0.05, 'none'],
  ];
  for (const [tickPx, drawn] of cases) {
    const lines = gridLines(span, tickPx, grid);
    const every = drawn === 'steps' ? 15 : 60;
    if (drawn === 'none') assert.equal(lines.length, 0, `${tickPx} px a tick`);
    else assert.deepEqual(lines.map((l) => l.tick), Array.from({ length: 600 / every }, (_, i) => i * every), `${tickPx}`);
    for (const line of lines) assert.equal(line.bar, line.tick % 60 === 0);
    for (let i = 1; i < lines.length; i++) assert.ok((lines[i].tick - lines[i - 1].tick) * tickPx >= GRID_GAP_PX);
  }
  assert.deepEqual(gridLines({ from: 100, to: 160 }, 1, grid).map((l) => l.tick), [105, 120, 135, 150],
    'within the span only');
  assert.deepEqual(gridLines(span, 1, null), []);
});

test('what is drawn holds what shows, and a box scrolled out of it asks for more', () => {
  const tickPx = 1 / 32, width = 1170;
  for (const left of [0, 5000, MAX_ROLL_PX - width]) {
    const drawn = spanDrawn(left, width, tickPx);
    assert.ok(spanHolds(drawn, spanShown(left, width, tickPx)));
    assert.ok(spanHolds(drawn, spanShown(left + width * 0.9, width, tickPx)));
    assert.ok(!spanHolds(drawn, spanShown(left + 2.5 * width, width, tickPx)));
  }
});

