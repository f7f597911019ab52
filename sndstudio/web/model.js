// The sound's notes and their history: four channels (tone 1 to 3, the
// noise), each the sequence of notes the object holds (sequence.js),
// edited with undo and redo, and converted to and from the studio's JSON
// sound.  The chip's numbers are the studio's limits (GET /api/game).  What
// shows besides the notes (the selection, the cursor, the grid) is the
// editor's (editor.js), which tells the page of each change.  No DOM.
//
// An undo step holds the four lists as they were: an edit puts new lists
// in their place, never changing one.  An edit of a set of note ids (the
// notes that sound among them) lifts every such note and puts each again
// over what the channels hold, in start order, as one step; the notes keep
// their ids.

import { copyOf, edited, endOf, noteOf, notesOf, notesWritten, rebuilt, sequenceOf } from './sequence.js';
import { nextLine, snap } from './grid.js';
import { isTone, pitchFields } from './note.js';
import { transposedPitch } from './pitch.js';

export const CHANNELS = 4;
export const NOISE = 3;
const UNDO_STEPS = 200;

function emptyChannels() { return Array.from({ length: CHANNELS }, () => []); }

function clamp(value, low, high) { return Math.max(low, Math.min(high, value)); }

function sameFields(note, fields) { return Object.keys(fields).every((k) => note[k] === fields[k]); }

const byStart = (a, b) => a.start - b.start;

// The index of each note of a list by its id, made once a list (a list
// never changes).
const indexes = new WeakMap();
function indexOf(list) {
  let index = indexes.get(list);
  if (!index) {
    index = new Map();
    for (let i = 0; i < list.length; i++) index.set(list[i].id, i);
    indexes.set(list, index);
  }
  return index;
}

// The note with fields set, its stored bytes gone; the note itself where
// it holds them already and stays on its channel.
function reshaped(note, fields, moved = false) {
  if (!moved && sameFields(note, fields)) return note;
  return Object.assign(copyOf(note), fields);
}

// A noise note's pitch rows rows down the lane (white rates, then the
// periodic ones), held at either end.
function noiseMoved(note, rows, rates) {
  if (!rows) return { white: note.white, rate: note.rate };
  const row = clamp((note.white ? 0 : rates) + note.rate + rows, 0, 2 * rates - 1);
  return { white: row < rates, rate: row % rates };
}

function earliestOf(picked) {
  let earliest = Infinity;
  for (const { note } of picked) earliest = Math.min(earliest, note.start);
  return earliest;
}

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
  // channels -> {ids, picked}: the last set of ids' notes found in channels.
  #picks = new WeakMap();
  #revision = 0;
  // What a new note takes: the length and attenuation last set (a note
  // set silent, a rest then, leaves the attenuation as it was).
  #defaults = { ticks: 15, att: 4 };
  // A tone note -> the pitch (Hz) it was given, typed or transposed to,
  // where its count only rounds it; a note an edit makes anew has none.
  #pitches = new WeakMap();

  // limits: what GET /api/game says of the chip and the format.
  constructor(limits, sound) {
    this.#limits = limits;
    if (sound) this.load(sound);
  }

  get limits() { return this.#limits; }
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
  }

  // Another sound in place of this one, as one edit (an import, a draft).
  replace(sound) {
    this.#record();
    this.#set(this.#read(sound));
  }

  // What is now is what the file or game holds.
  saved() { this.#saved = this.#channels; }
  // What is now is held nowhere else (the game's copy deleted).
  unsaved() { this.#saved = null; }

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
      const i = indexOf(channels[c]).get(id);
      if (i !== undefined) return { channel: c, note: channels[c][i] };
    }
    return null;
  }

  // {channel, note} of each note of ids (a set) that sounds, by channel
  // then start; during a drag, as the sound was when the drag began where
  // base is set.  The array is kept for the same ids and lists: not to be
  // changed.
  picked(ids, base = false) {
    const channels = base ? this.#base() : this.#channels;
    const kept = this.#picks.get(channels);
    if (kept?.ids === ids) return kept.picked;
    const at = channels.map(() => []), silent = this.#limits.silent;
    for (const id of ids) {
      for (let c = 0; c < CHANNELS; c++) {
        const i = indexOf(channels[c]).get(id);
        if (i === undefined) continue;
        if (channels[c][i].att < silent) at[c].push(i);
        break;
      }
    }
    const picked = at.flatMap((found, c) => found.sort((a, b) => a - b).map((i) => ({ channel: c, note: channels[c][i] })));
    this.#picks.set(channels, { ids, picked });
    return picked;
  }

  // A note of the fields given (a pitch, and hz: the pitch its count
  // rounds, a typed key's), made as long and as loud as the last note set
  // (or ticks long), over what the channel holds there.  Returns its id.
  add(channel, start, fields, ticks = undefined) {
    const length = ticks === undefined ? {} : { ticks };
    const note = noteOf({ ...this.#defaults, ...fields, ...length, start: Math.max(0, start), id: this.#nextId++ });
    if (fields.hz !== undefined && isTone(note)) this.#pitches.set(note, fields.hz);
    this.#edit(channel, this.#channels[channel], { put: note });
    return note.id;
  }

  // The note's fields set (start, ticks, att, the pitch); nothing happens
  // (false) where they are what it holds, or it is gone.  During a drag,
  // each change is made to the sound as it was when the drag began.
  change(id, fields) {
    const now = this.find(id);
    if (!now || sameFields(now.note, fields)) return false;
    if (fields.ticks !== undefined) this.#defaults.ticks = fields.ticks;
    if (fields.att !== undefined && fields.att < this.#limits.silent) this.#defaults.att = fields.att;
    const base = this.#base();
    const from = this.find(id, base) ?? now;
    const list = base[from.channel];
    if (base !== this.#channels && sameFields(from.note, fields)) {
      this.#put(from.channel, list);
    } else {
      const put = reshaped(from.note, fields, true), kept = this.#pitches.get(from.note);
      if (kept !== undefined && fields.count === undefined) this.#pitches.set(put, kept);  // the pitch it was given, kept
      this.#edit(from.channel, list, { lift: id, put });
    }
    return true;
  }

  // The note taken away, a rest in its place.
  remove(id) {
    const found = this.find(id);
    if (found) this.#edit(found.channel, this.#channels[found.channel], { lift: id });
  }

  // A tone note's pitch in Hz: the one it was given (typed, or
  // transposed to) while its count is the one that gave, else its count's.
  pitchHz(note) {
    const { frequency_constant: constant, max_count: most } = this.#limits;
    return this.#pitches.get(note) ?? constant / (note.count === 0 ? most + 1 : note.count);
  }

  // The edits of the notes of ids below are each one undo step, and do
  // nothing where none of them sounds.  During a drag each is made to the
  // sound as it was when the drag began.

  // Each note moved ticks later (held where the earliest would start
  // before tick 0), a tone note semitones up from its pitch
  // (transposedPitch; it keeps the pitch, its count rounding it), a noise
  // note noiseRows rows down its lane, and, where channel is a tone
  // channel, every tone note into it.  A note held at the chip's highest
  // or lowest count keeps the pitch it had.
  move(ids, { ticks = 0, semitones = 0, noiseRows = 0, channel = null } = {}) {
    const base = this.#base(), picked = this.picked(ids, true), limits = this.#limits;
    if (!picked.length) return;
    const shift = Math.max(Math.round(ticks), -earliestOf(picked));
    const into = Number.isInteger(channel) && channel >= 0 && channel < NOISE ? channel : null;
    this.#reshape(base, picked, (note, c) => {
      const to = c === NOISE || into === null ? c : into;
      if (c === NOISE) {
        const moved = reshaped(note, { start: note.start + shift, ...noiseMoved(note, noiseRows, limits.noise_rates) });
        return { channel: to, note: moved };
      }
      const hz = this.pitchHz(note), pitch = semitones ? transposedPitch(hz, semitones, limits) : { hz, count: note.count };
      const moved = reshaped(note, { start: note.start + shift, count: pitch.count }, to !== c);
      if (moved !== note) this.#pitches.set(moved, pitch.hz);
      return { channel: to, note: moved };
    });
  }

  // Each note steps softer (negative: louder), sounding still.
  soften(ids, steps) {
    const base = this.#base(), loudest = 0, softest = this.#limits.silent - 1;
    this.#reshape(base, this.picked(ids, true), (note, channel) =>
      ({ channel, note: reshaped(note, { att: clamp(note.att + Math.round(steps), loudest, softest) }) }));
  }

  // Each note at att, sounding still.
  setAttenuation(ids, att) {
    const base = this.#base(), level = clamp(Math.round(att), 0, this.#limits.silent - 1);
    this.#reshape(base, this.picked(ids, true), (note, channel) => ({ channel, note: reshaped(note, { att: level }) }));
  }

  // A rest where each note was.
  removeNotes(ids) {
    this.#rebuild(this.#base(), this.picked(ids, true).map((from) => ({ from, to: null })));
  }

  // Each note's start to grid's nearest line ({ticks, steps} and its
  // timing, grid.js), and its length to the line nearest where it then
  // ends, a step long at least.
  quantize(ids, grid) {
    const base = this.#base();
    this.#reshape(base, this.picked(ids, true), (note, channel) => {
      const start = snap(grid, note.start), end = Math.max(nextLine(grid, start), snap(grid, start + note.ticks));
      return { channel, note: reshaped(note, { start, ticks: end - start }) };
    });
  }

  // The notes of ids as a clip: [{channel, offset (ticks from the
  // earliest), ticks, att, the pitch}] (now, not as a drag began).
  clipOf(ids) { return this.#clipOf(this.picked(ids)); }

  // The clip's notes from tick at on, each on its channel.  Returns their
  // ids (none where the clip is empty).
  paste(clip, at) {
    if (!clip.length) return [];
    const moves = clip.map(({ channel, offset, ...fields }) =>
      ({ from: null, to: { channel, note: noteOf({ ...fields, start: at + offset, id: this.#nextId++ }) } }));
    this.#rebuild(this.#base(), moves);
    return moves.map((move) => move.to.note.id);
  }

  // The notes of ids again right after their latest end.  Returns the
  // copies' ids.
  duplicate(ids) {
    const picked = this.picked(ids, true);
    let end = 0;
    for (const { note } of picked) end = Math.max(end, note.start + note.ticks);
    return this.paste(this.#clipOf(picked), end);
  }

  // Between begin() and end(), every change is one undo step (a drag).
  begin() { this.#group = { base: this.#channels, recorded: false }; }
  // True where a drag was under way.
  end() {
    const group = this.#group;
    this.#group = null;
    if (group?.recorded && this.#channels.every((list, c) => list === group.base[c])) this.#undo.pop();
    return group !== null;
  }

  // True where there was a step to take.
  undo() { return this.#step(this.#undo, this.#redo); }
  redo() { return this.#step(this.#redo, this.#undo); }

  #read(sound) {
    return sound.channels.map((notes) => sequenceOf(notes, () => this.#nextId++));
  }

  #edit(channel, list, change) {
    this.#record();
    this.#put(channel, edited(list, change, this.#context(channel)));
  }

  #context(channel) {
    return { silent: this.#limits.silent, noise: channel === NOISE, newId: () => this.#nextId++ };
  }

  #base() { return this.#group?.base ?? this.#channels; }

  #clipOf(picked) {
    const earliest = earliestOf(picked);
    return picked.map(({ channel, note }) =>
      ({ channel, offset: note.start - earliest, ticks: note.ticks, att: note.att, ...pitchFields(note) }));
  }

  // The picked notes of base each lifted and put again as shape(note,
  // channel) makes it ({channel, note}), as one edit.
  #reshape(base, picked, shape) {
    if (picked.length) this.#rebuild(base, picked.map((from) => ({ from, to: shape(from.note, from.channel) })));
  }

  // The moves ({from, to}: {channel, note} or null) made to base as one
  // edit: every note from lifted, then every note to put in start order,
  // each channel's list made once.  Only channels that a note leaves, or
  // enters changed, are made again.  False where the sound stays as it is.
  #rebuild(base, moves) {
    const lift = base.map(() => new Set()), put = base.map(() => []), touched = new Set();
    for (const { from, to } of moves) {
      if (from) lift[from.channel].add(from.note.id);
      if (to) put[to.channel].push(to.note);
      if (from && to && from.channel === to.channel && from.note === to.note) continue;
      if (from) touched.add(from.channel);
      if (to) touched.add(to.channel);
    }
    const lists = base.map((list, c) =>
      (touched.has(c) ? rebuilt(list, { lift: lift[c], put: put[c].sort(byStart) }, this.#context(c)) : list));
    if (lists.every((list, c) => list === this.#channels[c])) return false;
    this.#record();
    this.#set(lists);
    return true;
  }

  #step(from, to) {
    if (!from.length) return false;
    this.#group = null;
    to.push(this.#channels);
    this.#set(from.pop());
    return true;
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
}
