// The keys of the page (keymap.js says what each commands) and notes
// typed: a Typist places a typed key's note at the cursor in the active
// tone lane, lasting to the grid's next line, where the cursor moves; a
// rest moves the cursor alone; Backspace takes the last of either back.
// bindKeys binds the page's keydown, each command to the widget that
// bound it.

import { nextLine, prevLine } from './grid.js';
import { commandOf, pianoKey } from './keymap.js';
import { hzOfKey, pitchOf, reachRefusal } from './pitch.js';

const OCTAVES = { least: 0, most: 8, unset: 4 };

// A field the keys type into: the page's shortcuts leave it alone.
function typingIn(target) {
  return target.tagName === 'SELECT' || target.tagName === 'TEXTAREA' ||
    (target.tagName === 'INPUT' && target.type !== 'checkbox');
}

// The lane's name, as its head reads.
export function laneName(channel) { return 'tone ' + (channel + 1); }

// Notes typed into the editor (editor.js).  What was typed since the cursor was last
// set elsewhere is kept, to be taken back last first: each {id (null for
// a rest), from, to}, the cursor moved from `from` to `to`.
export class Typist {
  #model;
  #pitch;
  #typed = [];

  constructor(model) {
    this.#model = model;
    this.#pitch = pitchOf(model.limits);
  }

  // The note of MIDI key at the cursor (at: at that tick, the cursor left
  // alone) in the active lane, to the grid's next line.  Returns its id, or
  // {refused: why} where the lane cannot sound it.
  note(key, at = null) {
    const model = this.#model, lane = model.active;
    const refused = reachRefusal(key, laneName(lane), model.limits);
    if (refused) return { refused };
    const from = at ?? model.cursor, to = nextLine(model.grid, from), hz = hzOfKey(key);
    const kept = at === null ? this.#kept() : null;
    const id = model.add(lane, from, { count: this.#pitch.countOfHz(hz), hz }, to - from);
    if (kept) {
      kept.push({ id, from, to });
      model.setCursor(to);
    }
    return id;
  }

  // The note of id, typed from tick from, made to end at tick end; the
  // cursor there where the note was the last typed.
  lengthen(id, from, end) {
    const model = this.#model, kept = this.#kept(), last = kept[kept.length - 1];
    if (!model.find(id)) return;
    model.change(id, { ticks: Math.max(1, end - from) });
    if (last?.id === id) {
      last.to = end;
      model.setCursor(end);
    }
  }

  // The cursor to the grid's next line, no note placed.
  rest() {
    const model = this.#model, kept = this.#kept(), from = model.cursor, to = nextLine(model.grid, from);
    kept.push({ id: null, from, to });
    model.setCursor(to);
  }

  // The last note typed taken away (a rest in its place), or the last rest
  // taken back, and the cursor where it was before it; false where nothing
  // typed since the cursor was set is left.
  back() {
    const model = this.#model, last = this.#kept().pop();
    if (!last) return false;
    if (last.id !== null) model.remove(last.id);
    model.setCursor(last.from);
    return true;
  }

  // What was typed, forgotten once the cursor is not where the last typing
  // left it or the last note typed is not as it was placed.
  #kept() {
    const model = this.#model, last = this.#typed[this.#typed.length - 1];
    if (!last) return this.#typed;
    const found = last.id === null ? null : model.find(last.id);
    const placed = last.id === null || (found && found.note.start === last.from && found.note.start + found.note.ticks === last.to);
    if (model.cursor !== last.to || !placed) this.#typed = [];
    return this.#typed;
  }
}

// The ticks that move the selection's earliest note to the grid's next
// line (amount 1) or the last one before it (-1).
export function lineShift(model, amount) {
  const picked = model.selection;
  if (!picked.length) return 0;
  const earliest = Math.min(...picked.map(({ note }) => note.start));
  return (amount > 0 ? nextLine(model.grid, earliest) : prevLine(model.grid, earliest)) - earliest;
}

// The page's keys: each press's command run by the widget that bound it
// (on), none while a dialog is open (but the help's own key) or a field is
// typed into (but Ctrl+S; Esc leaves the field).  The keys typed (piano,
// rest, untype) are bound here; a note of a key out of the lane's reach
// is refused on the message line.  Returns {on(commands)}: commands maps
// a command's name (keymap.js) to what runs it, given the command.
export function bindKeys(doc, { model, panels, help, typist }) {
  const byId = (id) => doc.getElementById(id);
  const wholeIn = (text, low, high) => {
    const n = Number(text);
    return String(text).trim() !== '' && Number.isInteger(n) && n >= low && n <= high ? n : null;
  };
  const octave = () => wholeIn(byId('octave').value, OCTAVES.least, OCTAVES.most) ?? OCTAVES.unset;
  const typed = (result) => { if (result?.refused) panels.say(result.refused, true); };
  const run = {
    piano: ({ amount }) => typed(typist.note(pianoKey(octave(), amount))),
    rest: () => typist.rest(),
    untype: () => typist.back() || model.removeSelection(),
  };

  doc.defaultView.addEventListener('keydown', (event) => {
    const target = event.target;
    if (typingIn(target)) {
      if (event.key === 'Escape') target.blur();
      if (!((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 's')) return;
    }
    const command = commandOf(event, byId('keys').checked);
    if (!command || !run[command.name]) return;
    const dialogOpen = doc.querySelector('dialog[open]');
    if (dialogOpen && !(command.name === 'help' && help.open)) return;
    if ((command.name === 'piano' || command.name === 'rest') && event.repeat) return event.preventDefault();
    event.preventDefault();
    run[command.name](command);
  });
  return { on(commands) { Object.assign(run, commands); } };
}
