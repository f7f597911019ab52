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
// A key's name: "A4" for 69.
export function keyName(key) { return NAMES[((key % 12) + 12) % 12] + (Math.floor(key / 12) - 1); }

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
    noteName: (count) => keyName(Math.round(keyOfHz(hzOf(count)))),
  };
}

// A tone note's pitch moved by semitones: {hz, count}, hz the exact
// pitch (from times 2^(semitones / 12)) and count the one whose frequency
// is nearest it (in Hz; ties: the smaller count), within 1 to max_count.
// A note transposed keeps hz as its pitch, so that a transposition and its
// inverse give back its count, however far the counts round.
export function transposedPitch(hz, semitones, limits) {
  const constant = limits.frequency_constant, most = limits.max_count;
  const to = hz * 2 ** (semitones / 12);
  const low = Math.floor(constant / to), high = low + 1;
  const nearest = low >= 1 && constant / low - to <= to - constant / high ? low : high;
  return { hz: to, count: Math.max(1, Math.min(most, nearest)) };
}

// The count a note of count takes transposed by semitones (from its
// count's own pitch); no semitones leave it as it is.
export function transposedCount(count, semitones, limits) {
  if (!semitones) return count;
  const constant = limits.frequency_constant, most = limits.max_count;
  return transposedPitch(constant / (count === 0 ? most + 1 : count), semitones, limits).count;
}

// Why a lane cannot sound a MIDI key (its pitch compiles to no count of
// 1 to max_count), naming the lane's reach; null where it can.  lane: the
// lane's name ("tone 1").
export function reachRefusal(key, lane, limits) {
  const pitch = pitchOf(limits), most = limits.max_count, hz = hzOfKey(key);
  if (pitch.countOfHz(hz) !== null) return null;
  const end = (count) => pitch.noteName(count) + ' (count ' + count + ', ' + pitch.hzOf(count).toFixed(1) + ' Hz)';
  return keyName(key) + ' (' + hz.toFixed(1) + ' Hz) is ' + (hz < pitch.hzOf(most) ? 'below' : 'above') + ' ' + lane +
    '\'s reach: it plays from ' + end(most) + ' to ' + end(1);
}
