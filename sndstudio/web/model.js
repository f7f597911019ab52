// The sound being edited: four channels (tone 1 to 3, the noise), each the
// sequence of notes the object holds (sequence.js), edited with undo and
// redo, and converted to and from the studio's JSON sound.  The chip's
// numbers are the studio's limits (GET /api/game).  No DOM.
//
// An undo step holds the four lists as they were: an edit puts new lists
// in their place, never changing one.

import { edited, endOf, notesOf, notesWritten, sequenceOf } from './sequence.js';

export const CHANNELS = 4;
export const NOISE = 3;
const UNDO_STEPS = 200;

function emptyChannels() { return Array.from({ length: CHANNELS }, () => []); }

function sameFields(note, fields) { return Object.keys(fields).every((k) => note[k] === fields[k]); }

// The bytes of the object of a JSON sound's note counts, as limits count
// them: the header, each channel's notes and its end mark.
export function objectBytes(counts, limits) {
  return counts.reduce((bytes, n) => bytes + n * limits.note_bytes + limits.end_mark_bytes, limits.header_bytes);
}

export class SoundModel {
  #limits;
  #channels = emptyChannels();
  #saved = this.#channels;
  #undo = [];
  #redo = [];
  #nextId = 0;
  #group = null;
  #listeners = [];
  #selected = null;
  #revision = 0;
  // What a new note takes: the length and attenuation last set.
  #defaults = { ticks: 15, att: 4 };

  // limits: what GET /api/game says of the chip and the format.
  constructor(limits, sound) {
    this.#limits = limits;
    if (sound) this.load(sound);
  }

  get limits() { return this.#limits; }

  // Called after every change of the notes or the selection.
  subscribe(listener) { this.#listeners.push(listener); }

  get channels() { return this.#channels; }
  // Counts every change of the notes.
  get revision() { return this.#revision; }
  get dirty() { return this.#saved === null || this.#channels.some((list, c) => list !== this.#saved[c]); }
  get canUndo() { return this.#undo.length > 0; }
  get canRedo() { return this.#redo.length > 0; }
  get dragging() { return this.#group !== null; }

  // A sound to edit from scratch: no history, nothing unsaved.
  load(sound) {
    this.#group = null;
    this.#set(this.#read(sound));
    this.#saved = this.#channels;
    this.#undo = [];
    this.#redo = [];
    this.#selected = null;
    this.#notify();
  }

  // Another sound in place of this one, as one edit (an import, a draft).
  replace(sound) {
    this.#record();
    this.#set(this.#read(sound));
    this.#selected = null;
    this.#notify();
  }

  // What is now is what the file or game holds.
  saved() { this.#saved = this.#channels; this.#notify(); }
  // What is now is held nowhere else (the game's copy deleted).
  unsaved() { this.#saved = null; this.#notify(); }

  // The JSON sound; channels where silenced is set keep their times, every
  // note at the silent attenuation.
  toSound(silenced = []) {
    const { max_ticks: most, silent } = this.#limits;
    return { channels: this.#channels.map((list, c) => notesOf(list, most, silenced[c] ? silent : null)) };
  }

  // {bytes, most}: the object's size and the most a game takes.
  size() {
    const counts = this.#channels.map((list) => notesWritten(list, this.#limits.max_ticks));
    return { bytes: objectBytes(counts, this.#limits), most: this.#limits.max_bytes };
  }

  // The latest end of any channel, rests included.
  ticks() { return Math.max(0, ...this.#channels.map(endOf)); }

  // The notes of channel that sound (rests left out) anywhere from tick
  // from to tick to; a note of no ticks counts as one.
  sounding(channel, from, to) {
    const list = this.#channels[channel], silent = this.#limits.silent;
    const endsAfter = (n) => n.start + Math.max(n.ticks, 1) > from;
    let low = 0, high = list.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (endsAfter(list[mid])) high = mid; else low = mid + 1;
    }
    const found = [];
    for (let i = low; i < list.length && list[i].start < to; i++)
      if (list[i].att < silent) found.push(list[i]);
    return found;
  }

  find(id, channels = this.#channels) {
    for (let c = 0; c < CHANNELS; c++) {
      const note = channels[c].find((n) => n.id === id);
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
  // last note set, over what the channel holds there; selected.  Returns
  // its id.
  add(channel, start, fields) {
    const note = { ...this.#defaults, ...fields, start: Math.max(0, start), id: this.#nextId++ };
    this.#edit(channel, this.#channels[channel], { put: note });
    this.#selected = note.id;
    this.#notify();
    return note.id;
  }

  // The note's fields set (start, ticks, att, the pitch); nothing happens
  // where they are what it holds.  During a drag, each change is made to
  // the sound as it was when the drag began.
  change(id, fields) {
    const now = this.find(id);
    if (!now || sameFields(now.note, fields)) return;
    if (fields.ticks !== undefined) this.#defaults.ticks = fields.ticks;
    if (fields.att !== undefined) this.#defaults.att = fields.att;
    const base = this.#group?.base ?? this.#channels;
    const from = this.find(id, base) ?? now;
    const list = base[from.channel];
    if (base !== this.#channels && sameFields(from.note, fields)) {
      this.#put(from.channel, list);
    } else {
      const { raw, ...note } = from.note;
      this.#edit(from.channel, list, { lift: id, put: { ...note, ...fields } });
    }
    this.#notify();
  }

  // The note taken away, a rest in its place.
  remove(id) {
    const found = this.find(id);
    if (!found) return;
    this.#edit(found.channel, this.#channels[found.channel], { lift: id });
    this.#notify();
  }

  // Between begin() and end(), every change is one undo step (a drag).
  begin() { this.#group = { base: this.#channels, recorded: false }; }
  end() {
    const group = this.#group;
    this.#group = null;
    if (group?.recorded && this.#channels.every((list, c) => list === group.base[c])) this.#undo.pop();
    if (group) this.#notify();
  }

  undo() { this.#step(this.#undo, this.#redo); }
  redo() { this.#step(this.#redo, this.#undo); }

  #read(sound) {
    return sound.channels.map((notes) => sequenceOf(notes, () => this.#nextId++));
  }

  #edit(channel, list, change) {
    const ctx = { silent: this.#limits.silent, noise: channel === NOISE, newId: () => this.#nextId++ };
    this.#record();
    this.#put(channel, edited(list, change, ctx));
  }

  #step(from, to) {
    if (!from.length) return;
    this.#group = null;
    to.push(this.#channels);
    this.#set(from.pop());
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
    this.#revision++;
  }

  #put(channel, list) {
    if (list === this.#channels[channel]) return;
    this.#channels = this.#channels.map((old, c) => (c === channel ? list : old));
    this.#revision++;
  }

  #notify() {
    if (this.#selected !== null && !this.find(this.#selected)) this.#selected = null;
    for (const listener of this.#listeners) listener();
  }
}
