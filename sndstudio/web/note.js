// A note's kind: a tone note holds a count, a noise note a white flag and
// a rate.  Every note, JSON or placed (sequence.js), is one or the other.
// No DOM.

export function isTone(note) { return note.count !== undefined; }

// The fields that give note its pitch: {count}, or {white, rate}.
export function pitchFields(note) {
  return isTone(note) ? { count: note.count } : { white: note.white, rate: note.rate };
}
