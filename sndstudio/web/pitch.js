// A tone note's pitch: the chip's frequency count, its hertz, its semitone
// on the roll and its name.  A count n sounds CLOCK_HZ / n Hz; count 0
// sounds as 1024.

export const CLOCK_HZ = 111860;
export const MAX_COUNT = 1023;
const LOWEST_HZ = CLOCK_HZ / MAX_COUNT;
const NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];

function clampCount(count) { return Math.max(1, Math.min(MAX_COUNT, Math.round(count))); }

export function hzOf(count) { return CLOCK_HZ / (count === 0 ? 1024 : count); }

// Semitones above the lowest tone (count 1023), not rounded.
export function semitoneOf(count) { return 12 * Math.log2(hzOf(count) / LOWEST_HZ); }

export function countOfSemitone(semitone) { return clampCount(CLOCK_HZ / (LOWEST_HZ * 2 ** (semitone / 12))); }

export function countOfHz(hz) { return clampCount(CLOCK_HZ / hz); }

// The count semitones higher (lower where negative), within 1 to 1023.
export function transposed(count, semitones) { return clampCount((count || 1024) * 2 ** (-semitones / 12)); }

// The nearest equal-tempered note: "A4" for 440 Hz.
export function noteName(count) {
  const key = Math.round(69 + 12 * Math.log2(hzOf(count) / 440));
  return NAMES[((key % 12) + 12) % 12] + (Math.floor(key / 12) - 1);
}
