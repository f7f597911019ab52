// The sound being edited: four channels (tone 1 to 3, the noise) of notes,
// each with its start tick, edited with undo and redo, and converted to
// and from the studio's JSON sound.  No DOM.
//
// A note is {id, start, ticks, att} with {count} on a tone channel and
// {white, rate} on the noise channel.  Notes are never changed in place:
// an edit puts a new object in a new array for its channel, so that an
// undo step holds the four arrays as they were.

export const CHANNELS = 4;
export const NOISE = 3;
export const MAX_TICKS = 65534;
export const SILENT = 15;
const UNDO_STEPS = 200;

// The JSON sound's notes with their start ticks, each with an id from
// firstId on.
export function notesFromSound(sound, firstId = 0) {
  let id = firstId;
  return sound.channels.map((notes) => {
    let at = 0;
    return notes.map((n) => {
      const note = { ...n, id: id++, start: at };
      at += n.ticks;
      return note;
    });
  });
}

function written(channel, note, att) {
  return channel === NOISE ? { white: note.white, rate: note.rate, att } : { count: note.count, att };
}

// The JSON sound of the notes: in order of start (the earlier made first
// where two start together), a gap a rest at attenuation 15 on the pitch
// before it, a note cut where a later one starts (one wholly covered left
// out), one longer than 65534 ticks as several.  Channels where silenced
// is set keep their times, every note at attenuation 15.
export function soundFromNotes(channels, silenced = []) {
  return {
    channels: channels.map((list, c) => {
      const sorted = [...list].sort((a, b) => a.start - b.start || a.id - b.id);
      const out = [];
      const put = (fields, ticks) => {
        for (; ticks > MAX_TICKS; ticks -= MAX_TICKS) out.push({ ...fields, ticks: MAX_TICKS });
        out.push({ ...fields, ticks });
      };
      let at = 0, last = null;
      sorted.forEach((note, i) => {
        let end = note.start + note.ticks;
        if (i + 1 < sorted.length) end = Math.min(end, sorted[i + 1].start);
        if (end <= note.start && note.ticks > 0) return;
        if (note.start > at) {
          const before = last ?? { count: 0, white: false, rate: 0 };
          put(written(c, before, SILENT), note.start - at);
        }
        put(written(c, note, silenced[c] ? SILENT : note.att), end - note.start);
        at = Math.max(at, end);
        last = note;
      });
      return out;
    }),
  };
}

function emptyChannels() { return Array.from({ length: CHANNELS }, () => []); }

// A channel's notes in order of start, with the latest end up to each, to
// find the notes that sound over a span without looking at every note.
function indexOf(list) {
  const sorted = [...list].sort((a, b) => a.start - b.start || a.id - b.id);
  const ends = [];
  let end = 0;
  for (const note of sorted) {
    end = Math.max(end, note.start + Math.max(note.ticks, 1));
    ends.push(end);
  }
  return { sorted, ends };
}

export class SoundModel {
  #channels = emptyChannels();
  #saved = this.#channels;
  #index = [];
  #undo = [];
  #redo = [];
  #nextId = 0;
  #group = null;
  #listeners = [];
  #selected = null;
  // What a new note takes: the length and attenuation last set.
  #defaults = { ticks: 15, att: 4 };

  constructor(sound) { if (sound) this.load(sound); }

  // Called after every change of the notes or the selection.
  subscribe(listener) { this.#listeners.push(listener); }

  get channels() { return this.#channels; }
  get dirty() { return this.#channels.some((list, c) => list !== this.#saved[c]); }
  get canUndo() { return this.#undo.length > 0; }
  get canRedo() { return this.#redo.length > 0; }

  // A sound to edit from scratch: no history, nothing unsaved.
  load(sound) {
    this.#set(notesFromSound(sound, this.#nextId));
    this.#saved = this.#channels;
    this.#undo = [];
    this.#redo = [];
    this.#selected = null;
    this.#notify();
  }

  // Another sound in place of this one, as one edit (an import).
  replace(sound) {
    this.#record();
    this.#set(notesFromSound(sound, this.#nextId));
    this.#selected = null;
    this.#notify();
  }

  // What is now is what the file or game holds.
  saved() { this.#saved = this.#channels; this.#notify(); }

  toSound(silenced) { return soundFromNotes(this.#channels, silenced); }

  // The latest end of any note, rests included.
  ticks() {
    let most = 0;
    for (let c = 0; c < CHANNELS; c++) {
      const { ends } = this.#indexed(c);
      if (ends.length) most = Math.max(most, ends[ends.length - 1]);
    }
    return most;
  }

  // The notes of channel that sound (rests left out) anywhere from tick
  // from to tick to.
  sounding(channel, from, to) {
    const { sorted, ends } = this.#indexed(channel);
    let low = 0, high = sorted.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (ends[mid] > from) high = mid; else low = mid + 1;
    }
    const found = [];
    for (let i = low; i < sorted.length && sorted[i].start < to; i++) {
      const note = sorted[i];
      if (note.att < SILENT && note.start + Math.max(note.ticks, 1) > from) found.push(note);
    }
    return found;
  }

  find(id) {
    for (let c = 0; c < CHANNELS; c++) {
      const note = this.#channels[c].find((n) => n.id === id);
      if (note) return { channel: c, note };
    }
    return null;
  }

  get selected() { return this.#selected === null ? null : this.find(this.#selected); }
  select(id) {
    if (this.#selected === id) return;
    this.#selected = id;
    this.#notify();
  }

  // A note of the fields given (a pitch), made as long and as loud as the
  // last note set; selected.  Returns its id.
  add(channel, start, fields) {
    const note = { ...this.#defaults, ...fields, start: Math.max(0, start), id: this.#nextId++ };
    this.#record();
    this.#put(channel, [...this.#channels[channel], note]);
    this.#selected = note.id;
    this.#notify();
    return note.id;
  }

  // The note's fields set; nothing happens where they are what it holds.
  change(id, fields) {
    const found = this.find(id);
    if (!found || Object.keys(fields).every((k) => found.note[k] === fields[k])) return;
    if (fields.ticks !== undefined) this.#defaults.ticks = fields.ticks;
    if (fields.att !== undefined) this.#defaults.att = fields.att;
    this.#record();
    const list = this.#channels[found.channel];
    this.#put(found.channel, list.map((n) => (n.id === id ? { ...n, ...fields } : n)));
    this.#notify();
  }

  remove(id) {
    const found = this.find(id);
    if (!found) return;
    this.#record();
    this.#put(found.channel, this.#channels[found.channel].filter((n) => n.id !== id));
    if (this.#selected === id) this.#selected = null;
    this.#notify();
  }

  // Between begin() and end(), every change is one undo step (a drag).
  begin() { this.#group = { recorded: false }; }
  end() { this.#group = null; }

  undo() { this.#step(this.#undo, this.#redo); }
  redo() { this.#step(this.#redo, this.#undo); }

  #step(from, to) {
    if (!from.length) return;
    this.#group = null;
    to.push(this.#channels);
    this.#set(from.pop());
    if (this.#selected !== null && !this.find(this.#selected)) this.#selected = null;
    this.#notify();
  }

  #record() {
    if (this.#group) {
      if (this.#group.recorded) return;
      this.#group.recorded = true;
    }
    this.#undo.push(this.#channels);
    if (this.#undo.length > UNDO_STEPS) this.#undo.shift();
    this.#redo = [];
  }

  #set(channels) {
    this.#channels = channels;
    this.#index = [];
    for (const list of channels) for (const n of list) this.#nextId = Math.max(this.#nextId, n.id + 1);
  }

  #put(channel, list) {
    this.#channels = this.#channels.map((old, c) => (c === channel ? list : old));
    this.#index[channel] = undefined;
  }

  #indexed(channel) { return (this.#index[channel] ??= indexOf(this.#channels[channel])); }

  #notify() { for (const listener of this.#listeners) listener(); }
}
