// The roll's geometry in Node: the scale that keeps any legal sound within
// what a browser lays out, time labels that stay apart, and rows that are
// the equal-tempered semitones the chip's counts come nearest.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  scaleOf, labelStep, labelsIn, timeLabel, spanDrawn, spanShown, spanHolds, lanesOf, TICK_PX, TAIL_SECONDS,
  MAX_ROLL_PX, LABEL_GAP_PX, MIN_ROLL_PX, SEMITONES, SEMITONE_PX,
} from '../../sndstudio/web/layout.js';
import { LIMITS } from './limits.mjs';

const TICKS_PER_SECOND = LIMITS.ticks_per_second, TAIL_TICKS = TAIL_SECONDS * TICKS_PER_SECOND;

// The longest legal sound: 3,250 notes of 65,534 ticks a channel (164 days).
const LONGEST = 3250 * 65534;

test('a roll stands for the whole sound, two pixels a tick while that fits', () => {
  assert.deepEqual(scaleOf(0, TICKS_PER_SECOND), { tickPx: TICK_PX, width: Math.max(MIN_ROLL_PX, TAIL_TICKS * TICK_PX) });
  assert.deepEqual(scaleOf(50000, TICKS_PER_SECOND), { tickPx: TICK_PX, width: (50000 + TAIL_TICKS) * TICK_PX });
  for (const ticks of [MAX_ROLL_PX / 2, MAX_ROLL_PX, LONGEST, 4 * LONGEST]) {
    const { tickPx, width } = scaleOf(ticks, TICKS_PER_SECOND);
    assert.ok(width <= MAX_ROLL_PX && width > MAX_ROLL_PX / 2, `${ticks} ticks: ${width} px`);
    assert.equal(width, Math.ceil((ticks + TAIL_TICKS) * tickPx));
    assert.equal(Math.log2(TICK_PX / tickPx) % 1, 0, 'halved a whole number of times');
  }
});

test('time labels are the first step that keeps them apart, over the span drawn only', () => {
  for (const tickPx of [2, 1, 0.5, 1 / 64, 2 ** -20]) {
    const step = labelStep(tickPx, TICKS_PER_SECOND), gap = step * TICKS_PER_SECOND * tickPx;
    assert.ok(gap >= LABEL_GAP_PX, `${tickPx} px a tick: ${gap} px apart`);
    assert.ok(gap < LABEL_GAP_PX * 3, `${tickPx} px a tick: ${gap} px apart is more than needed`);
  }
  assert.equal(labelStep(TICK_PX, TICKS_PER_SECOND), 1);
  const { tickPx } = scaleOf(LONGEST, TICKS_PER_SECOND);
  const span = spanDrawn(MAX_ROLL_PX / 3, 1200, tickPx);
  const seconds = labelsIn(span, tickPx, TICKS_PER_SECOND);
  assert.ok(seconds.length > 5 && seconds.length <= 3 * 1200 / LABEL_GAP_PX + 1, `${seconds.length} labels`);
  for (const s of seconds) {
    assert.ok(s * TICKS_PER_SECOND >= span.from && s * TICKS_PER_SECOND < span.to);
    assert.equal(s % labelStep(tickPx, TICKS_PER_SECOND), 0);
  }
  assert.deepEqual(labelsIn({ from: 0, to: 150 }, TICK_PX, TICKS_PER_SECOND), [0, 1, 2]);
});

test('time labels read as seconds, minutes, hours and days', () => {
  const cases = [[0, '0 s'], [7, '7 s'], [65, '1:05'], [3599, '59:59'], [7200, '2:00:00'],
    [86399, '23:59:59'], [164 * 86400 + 12000, '164 d 3:20:00']];
  for (const [seconds, label] of cases) assert.equal(timeLabel(seconds), label);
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

test('rows are semitones from A4 = 440 Hz, each the count its frequency compiles to', () => {
  const lanes = lanesOf(LIMITS);
  // The row of a key, clicked at its middle in a tone lane.
  const countAtKey = (key) => {
    const row = key - lanes.pitch.lowestKey;
    return lanes.pitchAt(0, (SEMITONES - 1 - row) * SEMITONE_PX + 1).count;
  };
  // As sndpack compiles `f, 261.63` and `f, 440`.
  assert.equal(countAtKey(60), 428, 'C4');
  assert.equal(countAtKey(69), 254, 'A4');
  assert.equal(countAtKey(81), 127, 'A5');
  // (Up where counts are a semitone or more apart, two rows can share one.)
  for (let row = 0; row < SEMITONES && lanes.countOfRow(row) >= 30; row++) {
    const count = lanes.countOfRow(row);
    assert.equal(lanes.rowOf(count), row, `row ${row}: its count drawn on it`);
    assert.equal(lanes.noteY(1, { count }), lanes.laneTop(1) + (SEMITONES - 1 - row) * SEMITONE_PX);
  }
  assert.equal(lanes.pitch.noteName(254), 'A4');
  assert.equal(lanes.pitch.noteName(428), 'C4');
  assert.equal(lanes.rowOf(LIMITS.max_count), 0, 'the lowest count on the lowest row');
  assert.equal(lanes.pitch.countOfHz(440), 254);
  assert.equal(lanes.pitch.countOfHz(50), null, 'no count sounds 50 Hz');
  assert.equal(lanes.pitch.countOfHz(0), null);
});

test('the noise lane has a row for each rate, white then periodic', () => {
  const lanes = lanesOf(LIMITS);
  const rows = Array.from({ length: 2 * LIMITS.noise_rates }, (_, r) => lanes.noiseOfRow(r));
  assert.deepEqual(rows.map((n) => (n.white ? 'w' : 'p') + n.rate), ['w0', 'w1', 'w2', 'w3', 'p0', 'p1', 'p2', 'p3']);
  rows.forEach((n, r) => assert.equal(lanes.noiseRow(n), r));
});
