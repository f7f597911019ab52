// A channel as the sound object holds it: one note after another, each
// starting where the one before ends, the rests (attenuation `silent`)
// among them.  The chip plays one note at a time on a channel, so an edit
// keeps it so, as a monophonic synthesizer's roll does: a note put over a
// rest takes the rest's ticks, put over other notes it takes theirs (the
// earlier ends where it starts, one it covers whole goes, a later one
// starts where it ends), and a note taken away leaves a rest.  No DOM.
//
// A note is {count, att, start, ticks, id, gap, raw} on a tone channel,
// {white, rate, att, start, ticks, id, gap, raw} on the noise channel,
// always in that shape (noteOf), so that a pass over a list stays fast:
// raw holds its five stored bytes while nothing of it changes (else
// undefined), and gap is set on a rest an edit made: at the channel's end
// such a rest goes, so that a channel ends with its last note or with a
// rest the sound held.  Lists and notes are never changed in place.

import { isTone } from './note.js';

export function endOf(list) {
  const last = list[list.length - 1];
  return last ? last.start + last.ticks : 0;
}

// A note of the fields given (the pitch, att, start, ticks, id, and gap
// and raw where set).
export function noteOf(fields) {
  const { count, white, rate, att, start, ticks, id, gap = false, raw = undefined } = fields;
  return isTone(fields) ? { count, att, start, ticks, id, gap, raw } : { white, rate, att, start, ticks, id, gap, raw };
}

// A copy of note spanning ticks from start, of id, its stored bytes left
// out, a gap where gap is set.
export function copyOf(note, start = note.start, ticks = note.ticks, id = note.id, gap = false) {
  const { count, white, rate, att } = note, raw = undefined;
  return isTone(note) ? { count, att, start, ticks, id, gap, raw } : { white, rate, att, start, ticks, id, gap, raw };
}

// The part of note from start to end, its raw gone where it changes.
function part(note, start, end, id = note.id) {
  if (start === note.start && end === note.start + note.ticks) return note;
  return copyOf(note, start, end - start, id, note.gap);
}

// A rest of the pitch of the note before it.
// ctx: {silent, noise (the channel is the noise), newId()}.
function gapOf(pitchFrom, start, ticks, ctx) {
  const att = ctx.silent, id = ctx.newId(), gap = true, raw = undefined;
  if (ctx.noise) return { white: pitchFrom?.white ?? false, rate: pitchFrom?.rate ?? 0, att, start, ticks, id, gap, raw };
  return { count: pitchFrom?.count ?? 0, att, start, ticks, id, gap, raw };
}

// The notes of ids taken out, a rest in the place of each.
function lifted(list, ids, ctx) {
  if (!ids.size) return list;
  return list.map((n, i) => (ids.has(n.id) ? gapOf(list[i - 1], n.start, n.ticks, ctx) : n));
}

// The list with notes put over it one after another, in one sweep: notes
// sorted by start, none overlapping the next.  A note of the list a note
// covers from its start gives up its ticks and keeps the rest of them; one
// it starts inside ends there, a rest (where it sounded) after the note.
// Past the list's end, a rest up to each note where fill is set.
function painted(list, notes, ctx, fill = true) {
  const out = [];
  let next = 0, placed = false;
  const place = () => {
    if (placed) return;
    const note = notes[next], end = endOf(out);
    if (fill && note.start > end) out.push(gapOf(out[out.length - 1], end, note.start - end, ctx));
    out.push(note);
    placed = true;
  };
  const pass = () => {
    place();
    next++;
    placed = false;
  };
  for (const n of list) {
    let left = n;
    while (left && next < notes.length) {
      const s = notes[next].start, e = s + notes[next].ticks, ns = left.start, ne = ns + left.ticks;
      if (ne <= s) break;
      if (ns >= e) {
        pass();
        continue;
      }
      if (ns < s) out.push(part(left, ns, s));
      place();
      if (ne <= e) {
        left = null;
      } else {
        left = left.att < ctx.silent && ns < s ? gapOf(left, e, ne - e, ctx) : part(left, e, ne, ns < s ? ctx.newId() : left.id);
        pass();
      }
    }
    if (left) out.push(left);
  }
  while (next < notes.length) pass();
  return out;
}

// Notes sorted by start as they lie once each is put over those before it:
// none overlapping the next, with rests where one cut another short.
function layered(notes, ctx) {
  const out = [];
  for (const note of notes) {
    let from = out.length;
    while (from > 0 && out[from - 1].start + out[from - 1].ticks > note.start) from--;
    if (from === out.length) out.push(note);
    else out.push(...painted(out.splice(from), [note], ctx, false));
  }
  return out;
}

// Whether note is one of list's own (a list sorted by start).
function holds(list, note) {
  let low = 0, high = list.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (list[mid].start < note.start) low = mid + 1; else high = mid;
  }
  for (let i = low; i < list.length && list[i].start === note.start; i++) if (list[i] === note) return true;
  return false;
}

// The gaps an edit made at the end gone, and rests side by side made one
// where the edit made or changed either and neither keeps stored bytes.
function tidied(list, was, ctx) {
  const rest = (n) => n.att >= ctx.silent;
  let end = list.length;
  while (end > 0 && list[end - 1].gap) end--;
  const out = [];
  for (let i = 0; i < end; i++) {
    const n = list[i], last = out[out.length - 1];
    if (n.gap && n.ticks === 0) continue;
    if (last && rest(last) && rest(n) && !last.raw && !n.raw && !(holds(was, last) && holds(was, n))) {
      out[out.length - 1] = copyOf(last, last.start, last.ticks + n.ticks, last.id, last.gap && n.gap);
    } else {
      out.push(n);
    }
  }
  return out;
}

// The channel list after an edit of many notes: every note of the ids in
// lift taken out (a rest in its place), then every note of put (sorted by
// start; its start and ticks say where) put over what the list holds, a
// later one over an earlier one where they overlap: as if each were put
// by edited in turn, in one pass over the list.
export function rebuilt(list, { lift = new Set(), put = [] }, ctx) {
  const out = lifted(list, lift, ctx);
  return tidied(put.length ? painted(out, layered(put, ctx), ctx) : out, list, ctx);
}

// The channel list after an edit: the note of id lift taken out (a rest
// in its place), then note put (its start and ticks say where).
export function edited(list, { lift = null, put = null }, ctx) {
  return rebuilt(list, { lift: new Set(lift === null ? [] : [lift]), put: put ? [put] : [] }, ctx);
}

// The notes of a channel's JSON list, with their starts and ids from
// newId().
export function sequenceOf(notes, newId) {
  let at = 0;
  return notes.map((n) => {
    const note = noteOf({ ...n, id: newId(), start: at });
    at += n.ticks;
    return note;
  });
}

// A JSON note of note's pitch, att and ticks, and raw where given.
function writtenOf(note, att, ticks, raw) {
  const out = isTone(note) ? { count: note.count, att, ticks } : { white: note.white, rate: note.rate, att, ticks };
  if (raw !== undefined) out.raw = raw;
  return out;
}

// The JSON list of a channel: a note longer than maxTicks (a long rest) as
// several; where silence is given, every note at attenuation silence, its
// stored bytes dropped.
export function notesOf(list, maxTicks, silence = null) {
  const out = [];
  for (const note of list) {
    const att = silence ?? note.att, raw = silence === null ? note.raw : undefined;
    let ticks = note.ticks;
    for (; ticks > maxTicks; ticks -= maxTicks) out.push(writtenOf(note, att, maxTicks));
    out.push(writtenOf(note, att, ticks, ticks === note.ticks ? raw : undefined));
  }
  return out;
}

// How many notes notesOf writes of the list.
export function notesWritten(list, maxTicks) {
  let count = 0;
  for (const n of list) count += Math.max(1, Math.ceil(n.ticks / maxTicks));
  return count;
}
