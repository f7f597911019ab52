// A tone note transposed: the count whose frequency is nearest the note's
// own times 2^(semitones / 12), held within the chip's counts.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { transposedCount } from '../../sndstudio/web/pitch.js';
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
