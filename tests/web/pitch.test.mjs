// A tone note transposed: the count whose frequency is nearest the note's
// own times 2^(semitones / 12), held within the chip's counts.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { transposedCount, transposedPitch } from '../../sndstudio/web/pitch.js';
import { LIMITS } from './limits.mjs';

const { frequency_constant: constant, max_count: most } = LIMITS;
const hzOf = (count) => constant / (count === 0 ? most + 1 : count);

// Every count tried: the one nearest in Hz (the smaller of two as near).
function nearestByScan(count, semitones) {
  const target = hzOf(count) * 2 ** (semitones / 12);
  let best = 1;
  for (let c = 2; c <= most; c++) if (Math.abs(hzOf(c) - target) < Math.abs(hzOf(best) - target)) best = c;
  return best;
}

test('a semitone or an octave up and down lands on the count nearest in frequency', () => {
  const cases = [
    { count: 254, semitones: 12, want: 127, label: 'an octave up halves the count' },
    { count: 254, semitones: -12, want: 508, label: 'an octave down doubles it' },
    { count: 0, semitones: 12, want: 512, label: 'count 0 sounds as max_count + 1' },
    { count: 254, semitones: 1, want: 240, label: 'a semitone up: 239.74, and 240 is nearer in Hz than 239' },
    { count: 254, semitones: -1, want: 269, label: 'a semitone down: 269.10' },
    { count: 2, semitones: 6, want: 2,
      label: 'nearest in Hz, not in count: 1.414 is nearer 1 as a count, nearer 2 as a frequency' },
    { count: 3, semitones: 1, want: 3, label: 'a semitone is finer than the counts here: 2.83 stays 3' },
    { count: 1, semitones: 1, want: 1, label: 'held at the highest pitch' },
    { count: 1000, semitones: -1, want: most, label: 'held at the lowest pitch' },
    { count: 0, semitones: -5, want: most, label: 'count 0 below the lowest count' },
    { count: 0, semitones: 0, want: 0, label: 'no semitones: the count as it was' },
  ];
  for (const { count, semitones, want, label } of cases) {
    assert.equal(transposedCount(count, semitones, LIMITS), want, label);
    if (semitones) assert.equal(want, nearestByScan(count, semitones), label + ' (the scan agrees)');
  }
});

test('over every count and a range of steps, the count is the nearest one a scan finds', () => {
  for (let count = 0; count <= most; count += 7)
    for (const semitones of [-25, -12, -7, -1, 1, 2, 5, 12, 19, 36])
      assert.equal(transposedCount(count, semitones, LIMITS), nearestByScan(count, semitones), `${count} by ${semitones}`);
});

test('a transposition from the pitch kept, and its inverse, give back the count where the rounding alone would not', () => {
  // [count, semitones, the count between]: the count's own pitch moved up,
  // then the pitch kept moved back down.
  const cases = [
    [127, 12, 64],   // 880.8 Hz to 1761.6: 64 (1747.8 Hz); from 64's pitch down would give 128
    [127, -12, 254],
    [98, 1, 93],     // 92.4997 as a count, 93 nearer in Hz
    [1023, 12, 512],
    [3, 7, 2],
    [500, -7, 749],
  ];
  for (const [count, semitones, between] of cases) {
    const up = transposedPitch(hzOf(count), semitones, LIMITS);
    assert.equal(up.count, between, `${count} by ${semitones}`);
    assert.equal(transposedPitch(up.hz, -semitones, LIMITS).count, count, `${count} by ${semitones} and back`);
  }
  assert.equal(transposedCount(transposedCount(127, 12, LIMITS), -12, LIMITS), 128, 'from the rounded count: 128');
});

test('over every count a transposition within the chip\'s reach and its inverse give back the count', () => {
  for (let count = 1; count <= most; count++)
    for (const semitones of [1, -1, 7, -5, 12, -12, 24, -24]) {
      const hz = hzOf(count) * 2 ** (semitones / 12);
      if (hz < hzOf(most) || hz > hzOf(1)) continue;  // held at an end: its pitch kept as it was
      const there = transposedPitch(hzOf(count), semitones, LIMITS);
      assert.equal(transposedPitch(there.hz, -semitones, LIMITS).count, count, `${count} by ${semitones}`);
    }
});
