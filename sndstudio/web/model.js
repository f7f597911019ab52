// The sound being edited: four channels (tone 1 to 3, the noise), each the
// sequence of notes the object holds (sequence.js), edited with undo and
// redo, and converted to and from the studio's JSON sound.  The chip's
// numbers are the studio's limits (GET /api/game).  No DOM.
//
// An undo step holds the four lists as they were: an edit puts new lists
// in their place, never changing one.  An edit of the selection (a set of
// note ids, the notes that sound among them) lifts every selected note
// and puts each again over what the channels hold, in start order, as
// one step; the notes keep their ids, so they stay selected.  What shows
// besides the notes is kept here too: the cursor, the grid, the tone
// channel typed notes go to, and the clip copied notes wait in.

import { copyOf, edited, endOf, noteOf, notesOf, notesWritten, rebuilt, sequenceOf } from './sequence.js';
import { nextLine, snap, timingWith, valueTicks } from './grid.js';
import { transposedPitch } from './pitch.js';

export const CHANNELS = 4;
export const NOISE = 3;
const UNDO_STEPS = 200;
// A grid step's ticks, a bar's steps, and the step of a sound of no notes.
export const GRID_TICKS = { least: 1, most: 60, unset: 15 };
export const GRID_STEPS = { least: 1, most: 64, unset: 4 };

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

function pitchFields(note) {
  return note.count !== undefined ? { count: note.count } : { white: note.white, rate: note.rate };
}

// A noise note's pitch rows rows down the lane (white rates, then the
// periodic ones), held at either end.
function noiseMoved(note, rows, rates) {
  if (!rows) return { white: note.white, rate: note.rate };
  const row = clamp((note.white ? 0 : rates) + note.rate + rows, 0, 2 * rates - 1);
  return { white: row < rates, rate: row % rates };
}

// The length most sounding notes have (ties: the shorter), as a grid step.
function commonTicks(channels, silent) {
  const counts = new Map();
  for (const list of channels)
    for (const n of list) if (n.att < silent) counts.set(n.ticks, (counts.get(n.ticks) ?? 0) + 1);
  let best = null, most = 0;
  for (const [ticks, count] of counts)
    if (count > most || (count === most && ticks < best)) [best, most] = [ticks, count];
  return best === null ? GRID_TICKS.unset : clamp(best, GRID_TICKS.least, GRID_TICKS.most);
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
  #listeners = [];
  // The selected ids: a new set at each change, so that #picks can tell.
  #selection = new Set();
  // channels -> {ids, picked}: the selection's notes found in channels.
  #picks = new WeakMap();
  #revision = 0;
  #cursorTicks = 0;
  #grid = { ticks: GRID_TICKS.unset, steps: GRID_STEPS.unset };
  #active = 0;
  // What copy() kept: {channel, offset (ticks from the earliest), ticks,
  // att, the pitch}.
  #clip = [];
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

  // Called after every change of the notes, the selection or the view.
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
    this.#selection = new Set();
    this.#cursorTicks = 0;
    this.#grid = { ...this.#grid, ticks: commonTicks(this.#channels, this.#limits.silent) };
    this.#notify();
  }

  // Another sound in place of this one, as one edit (an import, a draft).
  replace(sound) {
    this.#record();
    this.#set(this.#read(sound));
    this.#selection = new Set();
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
      const i = indexOf(channels[c]).get(id);
      if (i !== undefined) return { channel: c, note: channels[c][i] };
    }
    return null;
  }

  // The selection: ids that are gone, or no longer sound, drop out of it.
  isSelected(id) { return this.#selection.has(id); }
  // The ids selected: a set replaced, never changed, when the selection is;
  // during a drag it may still hold notes the drag has covered.
  get selectedIds() { return this.#selection; }
  // {channel, note} of every selected note, by channel then start.
  get selection() { return this.#picked(this.#channels).slice(); }
  get selectedCount() { return this.#picked(this.#channels).length; }
  // {channel, note} where one note alone is selected, else null.
  get selected() {
    const picked = this.#picked(this.#channels);
    return picked.length === 1 ? picked[0] : null;
  }
  // That note alone (null: none).
  select(id) {
    const ids = this.#selection;
    if (id === null ? ids.size === 0 : ids.size === 1 && ids.has(id)) return;
    this.#choose(id === null ? [] : [id]);
  }
  selectMany(ids, add = false) { this.#choose(add ? [...this.#selection, ...ids] : ids); }
  toggle(id) {
    const ids = new Set(this.#selection);
    if (!ids.delete(id)) ids.add(id);
    this.#choose(ids);
  }
  // Every note that sounds.
  selectAll() {
    const silent = this.#limits.silent;
    this.#choose(this.#channels.flatMap((list) => list.filter((n) => n.att < silent).map((n) => n.id)));
  }
  selectNone() { this.select(null); }

  // Where typing and pasting happen, in ticks.
  get cursor() { return this.#cursorTicks; }
  setCursor(tick) { this.#view(() => { this.#cursorTicks = Math.max(0, Math.round(tick) || 0); }); }

  // {ticks (a step's), steps (a bar's)}, and once a tempo is set, its
  // {tempo, meter, beat, value} (grid.js): a note value's step is then
  // grid.js's stepTicks, ticks its nearest whole; ticks given alone make
  // the step one of ticks again.
  get grid() { return { ...this.#grid }; }
  setGrid({ ticks, steps, ...timing }) {
    const whole = (value, range, was) => (Number.isFinite(value) ? clamp(Math.round(value), range.least, range.most) : was);
    const was = this.#grid, ofTicks = ticks !== undefined && timing.value === undefined && was.value;
    const timed = timingWith(was, ofTicks ? { ...timing, value: null } : timing, this.#limits.ticks_per_second);
    const step = timed.value ? valueTicks(timed.value, timed.beat) : ticks;
    const now = { ticks: whole(step, GRID_TICKS, was.ticks), steps: whole(steps, GRID_STEPS, was.steps), ...timed };
    if (Object.keys(now).some((k) => now[k] !== was[k])) {
      this.#grid = now;
      this.#notify();
    }
  }

  // The tone channel typed notes go to.
  get active() { return this.#active; }
  setActive(channel) {
    if (Number.isInteger(channel) && channel >= 0 && channel < NOISE) this.#view(() => { this.#active = channel; });
  }

  // Whether copy() has kept notes.
  get canPaste() { return this.#clip.length > 0; }

  // A note of the fields given (a pitch, and hz: the pitch its count
  // rounds, a typed key's), made as long and as loud as the last note set
  // (or ticks long), over what the channel holds there; it alone selected.
  // Returns its id.
  add(channel, start, fields, ticks = undefined) {
    const length = ticks === undefined ? {} : { ticks };
    const note = noteOf({ ...this.#defaults, ...fields, ...length, start: Math.max(0, start), id: this.#nextId++ });
    if (fields.hz !== undefined && note.count !== undefined) this.#pitches.set(note, fields.hz);
    this.#edit(channel, this.#channels[channel], { put: note });
    this.#selection = new Set([note.id]);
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
    this.#notify();
  }

  // The note taken away, a rest in its place.
  remove(id) {
    const found = this.find(id);
    if (!found) return;
    this.#edit(found.channel, this.#channels[found.channel], { lift: id });
    this.#notify();
  }

  // The edits of the selection below are each one undo step, and do
  // nothing where no note is selected.  During a drag each is made to the
  // sound as it was when the drag began.

  // A tone note's pitch in Hz: the one it was given (typed, or
  // transposed to) while its count is the one that gave, else its count's.
  pitchHz(note) {
    const { frequency_constant: constant, max_count: most } = this.#limits;
    return this.#pitches.get(note) ?? constant / (note.count === 0 ? most + 1 : note.count);
  }

  // Every selected note moved ticks later (held where the earliest would
  // start before tick 0), a tone note semitones up from its pitch
  // (transposedPitch; it keeps the pitch, its count rounding it), a noise
  // note noiseRows rows down its lane, and, where channel is a tone
  // channel, every tone note into it.  A note held at the chip's highest
  // or lowest count keeps the pitch it had.
  moveSelection({ ticks = 0, semitones = 0, noiseRows = 0, channel = null } = {}) {
    const base = this.#base(), picked = this.#picked(base), limits = this.#limits;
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

  transpose(semitones) { this.moveSelection({ semitones }); }

  // Every selected note steps softer (negative: louder), sounding still.
  soften(steps) {
    const base = this.#base(), loudest = 0, softest = this.#limits.silent - 1;
    this.#reshape(base, this.#picked(base), (note, channel) =>
      ({ channel, note: reshaped(note, { att: clamp(note.att + Math.round(steps), loudest, softest) }) }));
  }

  // The notes of ids (an attenuation bar, or the selection's) at att,
  // sounding still.
  setAttenuation(ids, att) {
    const base = this.#base(), level = clamp(Math.round(att), 0, this.#limits.silent - 1);
    this.#reshape(base, this.#picked(base, new Set(ids)), (note, channel) => ({ channel, note: reshaped(note, { att: level }) }));
  }

  // A rest where each selected note was.
  removeSelection() {
    const base = this.#base(), moves = this.#picked(base).map((from) => ({ from, to: null }));
    if (this.#rebuild(base, moves)) this.#notify();
  }

  // Every selected note's start to the grid's nearest line (gridTicks:
  // a grid of whole steps that long instead), and its length to the line
  // nearest where it then ends, a step long at least.
  quantize(gridTicks = undefined) {
    const grid = gridTicks === undefined ? this.#grid : { ticks: Math.max(1, Math.round(gridTicks)) };
    const base = this.#base();
    this.#reshape(base, this.#picked(base), (note, channel) => {
      const start = snap(grid, note.start), end = Math.max(nextLine(grid, start), snap(grid, start + note.ticks));
      return { channel, note: reshaped(note, { start, ticks: end - start }) };
    });
  }

  // The selection kept as the clip (not an edit).
  copy() {
    const picked = this.#picked(this.#channels);
    if (picked.length) this.#clip = this.#clipOf(picked);
  }
  cut() {
    this.copy();
    this.removeSelection();
  }
  // The clip's notes from tick at on, each on its channel; selected.
  paste(at = this.#cursorTicks) { this.#paste(this.#clip, Math.max(0, Math.round(at) || 0)); }
  // The selection again right after its latest end; the copies selected.
  duplicate() {
    const picked = this.#picked(this.#base());
    let end = 0;
    for (const { note } of picked) end = Math.max(end, note.start + note.ticks);
    this.#paste(this.#clipOf(picked), end);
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
    this.#record();
    this.#put(channel, edited(list, change, this.#context(channel)));
  }

  #context(channel) {
    return { silent: this.#limits.silent, noise: channel === NOISE, newId: () => this.#nextId++ };
  }

  #base() { return this.#group?.base ?? this.#channels; }

  // {channel, note} of each note of ids found in channels that sounds, by
  // channel then start.
  #picked(channels, ids = this.#selection) {
    const kept = ids === this.#selection ? this.#picks.get(channels) : null;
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
    if (ids === this.#selection) this.#picks.set(channels, { ids, picked });
    return picked;
  }

  #choose(ids) {
    this.#selection = new Set(ids);
    this.#notify();
  }

  // A change of what shows besides the notes, told where it changes.
  #view(change) {
    const was = [this.#cursorTicks, this.#grid.ticks, this.#grid.steps, this.#active];
    change();
    const now = [this.#cursorTicks, this.#grid.ticks, this.#grid.steps, this.#active];
    if (now.some((value, i) => value !== was[i])) this.#notify();
  }

  #clipOf(picked) {
    const earliest = earliestOf(picked);
    return picked.map(({ channel, note }) =>
      ({ channel, offset: note.start - earliest, ticks: note.ticks, att: note.att, ...pitchFields(note) }));
  }

  #paste(clip, at) {
    if (!clip.length) return;
    const moves = clip.map(({ channel, offset, ...fields }) =>
      ({ from: null, to: { channel, note: noteOf({ ...fields, start: at + offset, id: this.#nextId++ }) } }));
    this.#rebuild(this.#base(), moves);
    this.#selection = new Set(moves.map((move) => move.to.note.id));
    this.#notify();
  }

  // The picked notes of base each lifted and put again as shape(note,
  // channel) makes it ({channel, note}), as one edit.
  #reshape(base, picked, shape) {
    if (!picked.length) return;
    if (this.#rebuild(base, picked.map((from) => ({ from, to: shape(from.note, from.channel) })))) this.#notify();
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

  // The selection rid of notes gone (not during a drag, where the next
  // step may bring them back), then every listener told.
  #notify() {
    if (!this.#group) {
      const picked = this.#picked(this.#channels);
      if (picked.length !== this.#selection.size) {
        this.#selection = new Set(picked.map(({ note }) => note.id));
        this.#picks.set(this.#channels, { ids: this.#selection, picked });
      }
    }
    for (const listener of this.#listeners) listener();
  }
}
