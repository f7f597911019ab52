// The page's text, drawn from the session and the model: the side column
// (the game, its leftovers, its sounds), the sound's number, the
// inspector of the selected note and the message line.

import { hzOf, noteName } from './pitch.js';
import { NOISE } from './model.js';

// What the side column says of a temporary an interrupted write left.
export function leftoverNote(leftover) {
  return 'left from an interrupted write: ' + leftover.name + ' (' + leftover.bytes.toLocaleString('en-US') +
    ' bytes); nothing reads it, it can be deleted';
}

// A line of the list of sounds.
export function soundLine(sound) {
  if (sound.fault) return sound.number + ': ' + sound.fault;
  return sound.number + ': ' + sound.seconds.toFixed(2) + ' s, ' + sound.notes.join('/');
}

function line(text, className) {
  const div = document.createElement('div');
  div.textContent = text;
  if (className) div.className = className;
  return div;
}

export class Panels {
  #byId;

  constructor(doc) { this.#byId = (id) => doc.getElementById(id); }

  // game: what GET /api/game says; current: the open sound's number, or null.
  game(game, current) {
    const byId = this.#byId;
    byId('title').textContent = game.folder ?? game.file;
    byId('interp').textContent = 'interpreter ' + (game.interpreter ?? 'unknown');
    byId('leftovers').replaceChildren(...(game.leftovers ?? []).map((l) => line(leftoverNote(l))));
    byId('sounds').replaceChildren(...game.sounds.map((s) => {
      const div = line(soundLine(s), s.fault ? 'fault' : s.number === current ? 'current' : '');
      div.dataset.number = s.number;
      return div;
    }));
  }

  number(n) { this.#byId('number').value = n ?? ''; }

  // selected: {channel, note} or null.
  inspect(selected) {
    const byId = this.#byId;
    const fields = ['count', 'hz', 'att', 'ticks'].map(byId);
    for (const field of fields) field.disabled = !selected;
    if (!selected) {
      for (const field of fields) field.value = '';
      byId('name').textContent = '';
      return;
    }
    const { channel, note } = selected, tone = channel !== NOISE;
    byId('count').disabled = byId('hz').disabled = !tone;
    byId('count').value = tone ? note.count : '';
    byId('hz').value = tone ? hzOf(note.count).toFixed(1) : '';
    byId('name').textContent = tone ? noteName(note.count) : (note.white ? 'white ' : 'periodic ') + note.rate;
    byId('att').value = note.att;
    byId('ticks').value = note.ticks;
  }

  say(text, error = false) {
    const message = this.#byId('message');
    message.textContent = text;
    message.classList.toggle('error', error);
  }
}
