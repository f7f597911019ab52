// What is being edited: the sound's notes and their history (model.js),
// and beside them what shows of it: the selection, the cursor, the grid
// (its tempo and meter too), the tone channel typed notes go to, and the
// clip copied notes wait in.  The page's widgets edit through it, and its
// listeners are told once of every change of either.  No DOM.
//
// The selection is a set of note ids, replaced, never changed; the notes
// that sound among them are selected.  An edit of the selection keeps the
// notes' ids, so they stay selected; a note added, or notes pasted, are
// selected alone; ids gone, or no longer sounding, drop out once the edit
// is made (not during a drag, where the next step may bring them back).

import { timingWith, valueTicks } from './grid.js';
import { NOISE, SoundModel } from './model.js';

function clamp(value, low, high) { return Math.max(low, Math.min(high, value)); }

// The length most sounding notes have (ties: the shorter), as a grid step
// within range.
function commonTicks(channels, silent, range) {
  const counts = new Map();
  for (const list of channels)
    for (const n of list) if (n.att < silent) counts.set(n.ticks, (counts.get(n.ticks) ?? 0) + 1);
  let best = null, most = 0;
  for (const [ticks, count] of counts)
    if (count > most || (count === most && ticks < best)) [best, most] = [ticks, count];
  return best === null ? range.unset : clamp(best, range.least, range.most);
}

export class Editor {
  #model;
  #listeners = [];
  #selection = new Set();
  #cursorTicks = 0;
  #grid;
  #active = 0;
  // What copy() kept (SoundModel's clipOf).
  #clip = [];

  // limits: what GET /api/game says of the chip, the format and the grid.
  constructor(limits, sound) {
    this.#model = new SoundModel(limits);
    this.#grid = { ticks: limits.grid_ticks.unset, steps: limits.grid_steps.unset };
    if (sound) this.load(sound);
  }

  get limits() { return this.#model.limits; }

  // Called after every change of the notes, the selection or the view.
  subscribe(listener) { this.#listeners.push(listener); }

  get channels() { return this.#model.channels; }
  get revision() { return this.#model.revision; }
  get dirty() { return this.#model.dirty; }
  get canUndo() { return this.#model.canUndo; }
  get canRedo() { return this.#model.canRedo; }
  get dragging() { return this.#model.dragging; }
  toSound(silenced = []) { return this.#model.toSound(silenced); }
  size() { return this.#model.size(); }
  ticks() { return this.#model.ticks(); }
  sounding(channel, from, to) { return this.#model.sounding(channel, from, to); }
  find(id, channels = undefined) { return this.#model.find(id, channels); }
  pitchHz(note) { return this.#model.pitchHz(note); }

  // A sound to edit from scratch: no history, nothing unsaved, nothing
  // selected, the cursor at its start and the grid's step its notes' most
  // common length.
  load(sound) {
    const model = this.#model, limits = model.limits;
    model.load(sound);
    this.#selection = new Set();
    this.#cursorTicks = 0;
    this.#grid = { ...this.#grid, ticks: commonTicks(model.channels, limits.silent, limits.grid_ticks) };
    this.#notify();
  }

  // Another sound in place of this one, as one edit (an import, a draft).
  replace(sound) {
    this.#model.replace(sound);
    this.#selection = new Set();
    this.#notify();
  }

  saved() { this.#model.saved(); this.#notify(); }
  unsaved() { this.#model.unsaved(); this.#notify(); }

  isSelected(id) { return this.#selection.has(id); }
  // The ids selected: a set replaced, never changed, when the selection is;
  // during a drag it may still hold notes the drag has covered.
  get selectedIds() { return this.#selection; }
  // {channel, note} of every selected note, by channel then start.
  get selection() { return this.#model.picked(this.#selection).slice(); }
  get selectedCount() { return this.#model.picked(this.#selection).length; }
  // {channel, note} where one note alone is selected, else null.
  get selected() {
    const picked = this.#model.picked(this.#selection);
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
    const silent = this.limits.silent;
    this.#choose(this.channels.flatMap((list) => list.filter((n) => n.att < silent).map((n) => n.id)));
  }
  selectNone() { this.select(null); }

  // Where typing and pasting happen, in ticks.
  get cursor() { return this.#cursorTicks; }
  setCursor(tick) { this.#view(() => { this.#cursorTicks = Math.max(0, Math.round(tick) || 0); }); }

  // {ticks (a step's), steps (a bar's)}, and once a tempo is set, its
  // {tempo, meter, beat, value} (grid.js): a note value's step is then
  // grid.js's stepTicks, ticks its nearest whole; ticks given alone make
  // the step one of ticks again.  Each is held within the limits' range.
  get grid() { return { ...this.#grid }; }
  setGrid({ ticks, steps, ...timing }) {
    const limits = this.limits;
    const whole = (value, range, was) => (Number.isFinite(value) ? clamp(Math.round(value), range.least, range.most) : was);
    const was = this.#grid, ofTicks = ticks !== undefined && timing.value === undefined && was.value;
    const timed = timingWith(was, ofTicks ? { ...timing, value: null } : timing, limits.ticks_per_second);
    const step = timed.value ? valueTicks(timed.value, timed.beat) : ticks;
    const now = { ticks: whole(step, limits.grid_ticks, was.ticks), steps: whole(steps, limits.grid_steps, was.steps), ...timed };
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

  // SoundModel's add; the note alone selected.  Returns its id.
  add(channel, start, fields, ticks = undefined) {
    const id = this.#model.add(channel, start, fields, ticks);
    this.#selection = new Set([id]);
    this.#notify();
    return id;
  }

  change(id, fields) { if (this.#model.change(id, fields)) this.#notify(); }
  remove(id) { this.#edited(() => this.#model.remove(id)); }

  // SoundModel's edits, of the selected notes.
  moveSelection(moves = {}) { this.#edited(() => this.#model.move(this.#selection, moves)); }
  transpose(semitones) { this.moveSelection({ semitones }); }
  soften(steps) { this.#edited(() => this.#model.soften(this.#selection, steps)); }
  // The notes of ids (an attenuation bar's, or the selection's) at att.
  setAttenuation(ids, att) { this.#edited(() => this.#model.setAttenuation(new Set(ids), att)); }
  removeSelection() { this.#edited(() => this.#model.removeNotes(this.#selection)); }
  // To the grid's lines (gridTicks: a grid of whole steps that long instead).
  quantize(gridTicks = undefined) {
    const grid = gridTicks === undefined ? this.#grid : { ticks: Math.max(1, Math.round(gridTicks)) };
    this.#edited(() => this.#model.quantize(this.#selection, grid));
  }

  // The selection kept as the clip (not an edit).
  copy() {
    const clip = this.#model.clipOf(this.#selection);
    if (clip.length) this.#clip = clip;
  }
  cut() {
    this.copy();
    this.removeSelection();
  }
  // The clip's notes from tick at on, each on its channel; selected.
  paste(at = this.#cursorTicks) { this.#pasted(this.#model.paste(this.#clip, Math.max(0, Math.round(at) || 0))); }
  // The selection again right after its latest end; the copies selected.
  duplicate() { this.#pasted(this.#model.duplicate(this.#selection)); }

  begin() { this.#model.begin(); }
  end() { if (this.#model.end()) this.#notify(); }
  undo() { if (this.#model.undo()) this.#notify(); }
  redo() { if (this.#model.redo()) this.#notify(); }

  // An edit of the notes, told where it changed them.
  #edited(edit) {
    const was = this.#model.revision;
    edit();
    if (this.#model.revision !== was) this.#notify();
  }

  #pasted(ids) {
    if (!ids.length) return;
    this.#selection = new Set(ids);
    this.#notify();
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

  // The selection rid of notes gone (not during a drag), then every
  // listener told.
  #notify() {
    if (!this.#model.dragging) {
      const picked = this.#model.picked(this.#selection);
      if (picked.length !== this.#selection.size) this.#selection = new Set(picked.map(({ note }) => note.id));
    }
    for (const listener of this.#listeners) listener();
  }
}
