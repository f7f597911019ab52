// A channel as the sound object holds it: one note after another, each
// starting where the one before ends, the rests (attenuation `silent`)
// among them.  The chip plays one note at a time on a channel, so an edit
// keeps it so, as a monophonic synthesizer's roll does: a note put over a
// rest takes the rest's ticks, put over other notes it takes theirs (the
// earlier ends where it starts, one it covers whole goes, a later one
// starts where it ends), and a note taken away leaves a rest.  No DOM.
//
// A note is {id, start, ticks, att} with {count} on a tone channel and
// {white, rate} on the noise channel, and "raw" (its five stored bytes)
// while nothing of it changes.  A rest an edit makes is marked gap: at the
// channel's end it goes, so that a channel ends with its last note or with
// a rest the sound held.  Lists and notes are never changed in place.

export function endOf(list) {
  const last = list[list.length - 1];
  return last ? last.start + last.ticks : 0;
}

function pitchOf(note, noise) {
  if (!note) return noise ? { white: false, rate: 0 } : { count: 0 };
  return note.count !== undefined ? { count: note.count } : { white: note.white, rate: note.rate };
}

// The part of note from start to end, its raw gone where it changes.
function part(note, start, end, id = note.id) {
  if (start === note.start && end === note.start + note.ticks) return note;
  const { raw, ...fields } = note;
  return { ...fields, start, ticks: end - start, id };
}

// ctx: {silent, noise (the channel is the noise), newId()}.
function gapOf(pitchFrom, start, ticks, ctx) {
  return { ...pitchOf(pitchFrom, ctx.noise), att: ctx.silent, start, ticks, id: ctx.newId(), gap: true };
}

function lifted(list, id, ctx) {
  return list.map((n, i) => (n.id === id ? gapOf(list[i - 1], n.start, n.ticks, ctx) : n));
}

function painted(list, note, ctx) {
  const s = note.start, e = s + note.ticks, out = [];
  let placed = false;
  const place = () => {
    if (placed) return;
    const end = endOf(out);
    if (s > end) out.push(gapOf(out[out.length - 1], end, s - end, ctx));
    out.push(note);
    placed = true;
  };
  for (const n of list) {
    const ns = n.start, ne = n.start + n.ticks;
    if (ne <= s) {
      out.push(n);
    } else if (ns >= e) {
      place();
      out.push(n);
    } else {
      if (ns < s) out.push(part(n, ns, s));
      place();
      if (ne > e) {
        const sounding = n.att < ctx.silent;
        if (sounding && ns < s) out.push(gapOf(n, e, ne - e, ctx));
        else out.push(part(n, e, ne, ns < s ? ctx.newId() : n.id));
      }
    }
  }
  place();
  return out;
}

// The gaps an edit made at the end gone, and rests side by side made one
// where the edit made or changed either and neither keeps stored bytes.
function tidied(list, was, ctx) {
  const kept = new Set(was), rest = (n) => n.att >= ctx.silent;
  let end = list.length;
  while (end > 0 && list[end - 1].gap) end--;
  const out = [];
  for (const n of list.slice(0, end)) {
    if (n.gap && n.ticks === 0) continue;
    const last = out[out.length - 1];
    if (last && rest(last) && rest(n) && !last.raw && !n.raw && !(kept.has(last) && kept.has(n))) {
      const merged = { ...last, ticks: last.ticks + n.ticks };
      if (!(last.gap && n.gap)) delete merged.gap;
      out[out.length - 1] = merged;
    } else {
      out.push(n);
    }
  }
  return out;
}

// The channel list after an edit: the note of id lift taken out (a rest
// in its place), then note put (its start and ticks say where).
export function edited(list, { lift = null, put = null }, ctx) {
  let out = lift === null ? list : lifted(list, lift, ctx);
  if (put) out = painted(out, put, ctx);
  return tidied(out, list, ctx);
}

// The notes of a channel's JSON list, with their starts and ids from
// newId().
export function sequenceOf(notes, newId) {
  let at = 0;
  return notes.map((n) => {
    const note = { ...n, id: newId(), start: at };
    at += n.ticks;
    return note;
  });
}

// The JSON list of a channel: a note longer than maxTicks (a long rest) as
// several; where silence is given, every note at attenuation silence, its
// stored bytes dropped.
export function notesOf(list, maxTicks, silence = null) {
  const out = [];
  for (const { id, start, gap, ...fields } of list) {
    if (silence !== null) {
      delete fields.raw;
      fields.att = silence;
    }
    let ticks = fields.ticks;
    for (; ticks > maxTicks; ticks -= maxTicks) {
      const { raw, ...plain } = fields;
      out.push({ ...plain, ticks: maxTicks });
    }
    out.push(ticks === fields.ticks ? fields : (({ raw, ...plain }) => ({ ...plain, ticks }))(fields));
  }
  return out;
}

// How many notes notesOf writes of the list.
export function notesWritten(list, maxTicks) {
  let count = 0;
  for (const n of list) count += Math.max(1, Math.ceil(n.ticks / maxTicks));
  return count;
}
