// A tone note's pitch, from the chip's numbers the studio gives
// (limits.frequency_constant, limits.max_count): a count n sounds
// frequency_constant / n Hz, count 0 as max_count + 1.  The roll's rows are
// the equal-tempered semitones from A4 = 440 Hz, as MIDI keys; a row's
// count is the one its frequency compiles to, trunc(constant / f + 0.5).

const NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
const A4_KEY = 69;
const A4_HZ = 440;

export function keyOfHz(hz) { return A4_KEY + 12 * Math.log2(hz / A4_HZ); }
export function hzOfKey(key) { return A4_HZ * 2 ** ((key - A4_KEY) / 12); }

export function pitchOf(limits) {
  const constant = limits.frequency_constant, most = limits.max_count;
  const hzOf = (count) => constant / (count === 0 ? most + 1 : count);
  const countOfHz = (hz) => Math.trunc(constant / hz + 0.5);
  return {
    hzOf,
    // The count a frequency compiles to, or null where none holds it.
    countOfHz(hz) {
      if (!(hz > 0)) return null;
      const count = countOfHz(hz);
      return count >= 1 && count <= most ? count : null;
    },
    // The row (MIDI key) nearest the count's pitch.
    keyOf: (count) => Math.round(keyOfHz(hzOf(count))),
    // The count of a key's row, within 1 to max_count.
    countOfKey: (key) => Math.max(1, Math.min(most, countOfHz(hzOfKey(key)))),
    // The lowest row: the key of the lowest pitch.
    lowestKey: Math.round(keyOfHz(constant / most)),
    // The nearest equal-tempered note: "A4" for 440 Hz.
    noteName(count) {
      const key = Math.round(keyOfHz(hzOf(count)));
      return NAMES[((key % 12) + 12) % 12] + (Math.floor(key / 12) - 1);
    },
  };
}

// The count a note of count takes transposed by semitones: the count
// whose frequency is nearest (in Hz; ties: the smaller count) to its own
// times 2^(semitones / 12), within 1 to max_count; no semitones leave it
// as it is.
export function transposedCount(count, semitones, limits) {
  if (!semitones) return count;
  const constant = limits.frequency_constant, most = limits.max_count;
  const hz = (constant / (count === 0 ? most + 1 : count)) * 2 ** (semitones / 12);
  const low = Math.floor(constant / hz), high = low + 1;
  const nearest = low >= 1 && constant / low - hz <= hz - constant / high ? low : high;
  return Math.max(1, Math.min(most, nearest));
}
