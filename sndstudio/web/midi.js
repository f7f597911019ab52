// A MIDI keyboard as an input (the Web MIDI API): each key pressed places
// a note as a typed key does, at the cursor in the active tone lane (or,
// while the sound plays, at the playhead, the cursor left alone), heard as
// it is pressed; released, the note lasts as long as it was held, to the
// grid, a step at least.  A key pressed while another is held ends that
// one there (a lane sounds one note at a time).  #midi turns it on and off.

import { nextLine, snap } from './grid.js';

const NOTE_OFF = 0x80;
const NOTE_ON = 0x90;
const MS_A_SECOND = 1000;

// What a MIDI message's bytes say of the keys: {on: true, key, velocity},
// {on: false, key} (a note-off, or a note-on of velocity 0), or null for
// any other message.  Any of the 16 channels.
export function midiNote(data) {
  if (!data || data.length < 3) return null;
  const kind = data[0] & 0xf0, key = data[1] & 0x7f, velocity = data[2] & 0x7f;
  if (kind === NOTE_ON && velocity > 0) return { on: true, key, velocity };
  if (kind === NOTE_ON || kind === NOTE_OFF) return { on: false, key };
  return null;
}

// The tick a note from tick start ends at, held for ms: the grid's line
// nearest its held end, the next line after start at the soonest.
export function heldEnd(grid, start, ms, ticksPerSecond) {
  return Math.max(nextLine(grid, start), snap(grid, start + (ms * ticksPerSecond) / MS_A_SECOND));
}

// The notes of MIDI messages placed in the editor (editor.js) through a Typist.
export class MidiTake {
  #model;
  #typist;
  #held = new Map();  // key -> {id, start, ms, typed (at the cursor)}

  constructor({ model, typist }) {
    this.#model = model;
    this.#typist = typist;
  }

  // A message's bytes at ms (its time stamp); playhead: the playhead's tick
  // while the sound plays, else null.  Returns why a note was refused, or
  // null.
  message(data, ms, playhead = null) {
    const note = midiNote(data);
    if (!note) return null;
    if (!note.on) {
      this.#release(note.key, ms);
      return null;
    }
    for (const key of [...this.#held.keys()]) this.#release(key, ms);
    const model = this.#model, typed = playhead === null;
    const start = typed ? model.cursor : snap(model.grid, playhead);
    const id = this.#typist.note(note.key, typed ? null : start);
    if (id?.refused) return id.refused;
    this.#held.set(note.key, { id, start, ms, typed });
    return null;
  }

  // Whether a key is held.
  get holding() { return this.#held.size > 0; }

  #release(key, ms) {
    const held = this.#held.get(key);
    if (!held) return;
    this.#held.delete(key);
    const model = this.#model, end = heldEnd(model.grid, held.start, ms - held.ms, model.limits.ticks_per_second);
    if (held.typed) this.#typist.lengthen(held.id, held.start, end);
    else model.change(held.id, { ticks: end - held.start });
  }
}

// #midi (aria-pressed) bound: on, the inputs navigator.requestMIDIAccess
// gives (and those connected later) feed a MidiTake; the message line says
// which, or why there are none.  hearing: its busy and audition(); the
// playhead's tick read from #playhead's data-tick.
export function bindMidi(doc, { model, hearing, panels, typist, navigator }) {
  const byId = (id) => doc.getElementById(id), button = byId('midi');
  const take = new MidiTake({ model, typist });
  let access = null;
  const heard = (event) => {
    const playhead = hearing.busy ? Number(byId('playhead')?.dataset.tick ?? model.cursor) : null;
    const refused = take.message(event.data, event.timeStamp, playhead);
    if (refused) return panels.say(refused, true);
    const note = midiNote(event.data), lane = model.active;
    if (note?.on && model.selected) hearing.audition(lane, model.selected.note);
  };
  const inputs = () => (access ? [...access.inputs.values()] : []);
  const listen = (on) => {
    for (const input of inputs()) {
      if (on) input.addEventListener('midimessage', heard);
      else input.removeEventListener('midimessage', heard);
    }
  };
  const told = () => {
    const names = inputs().map((input) => input.name || 'an unnamed input');
    panels.say(names.length ? 'MIDI keys from ' + names.join(', ') : 'MIDI on: no MIDI input is connected');
  };
  const changed = () => {
    listen(true);  // those connected since too; a listener added again is added once
    told();
  };
  const pressed = (on) => button.setAttribute('aria-pressed', on);
  button.addEventListener('click', async () => {
    button.blur();
    if (access) {
      listen(false);
      access.removeEventListener('statechange', changed);
      access = null;
      pressed(false);
      return panels.say('MIDI off');
    }
    if (typeof navigator.requestMIDIAccess !== 'function') {
      return panels.say('no MIDI: this browser has no Web MIDI (navigator.requestMIDIAccess)', true);
    }
    try {
      access = await navigator.requestMIDIAccess();
    } catch (e) {
      return panels.say('no MIDI: the browser refused MIDI access (' + (e.name || 'Error') + ': ' + e.message + ')', true);
    }
    access.addEventListener('statechange', changed);
    listen(true);
    pressed(true);
    told();
  });
}
