// The page's text, drawn from the session and the model: the side column
// (the game, its VOL files' use, its leftovers, its sounds), the sound's
// number, the page's title, the size meter and the length, the inspector
// of the selected note and the message line, the grid's fields, and the
// loop's toggle.

import { asChoices, interpreterText } from './heard.js';
import { NOISE } from './model.js';
import { lengthText } from './tracks.js';
import { tempoText } from './tempo.js';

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

// Numbers grouped by threes ("12,345"); made once, for toLocaleString
// makes a formatter at every call, and the size is written at every edit.
const GROUPED = new Intl.NumberFormat('en-US');

// "12,345"
export function grouped(n) { return GROUPED.format(n); }

// "12,345 / 65,535 bytes"
export function sizeText({ bytes, most }) {
  return grouped(bytes) + ' / ' + grouped(most) + ' bytes';
}

// What the side column says of the VOL files' use ({held, unnamed},
// bytes), in the pieces it keeps whole on a line: "VOL files: 130,159
// bytes in use, 975,286 unused".
export function volPieces({ held, unnamed }) {
  return ['VOL files: ' + grouped(held) + ' bytes in use,', grouped(unnamed) + ' unused'];
}

export class Panels {
  #doc;
  #byId;
  #pitch = null;
  #playSaid = false;  // the message line says what plays

  constructor(doc) {
    this.#doc = doc;
    this.#byId = (id) => doc.getElementById(id);
  }

  // The pitch of the chip's numbers (pitch.js), once the studio gave them.
  set pitch(pitch) { this.#pitch = pitch; }

  // game: what GET /api/game says; current: the open sound's number, or null.
  game(game, current) {
    const byId = this.#byId;
    byId('title').textContent = game.folder ?? game.file;
    byId('interp').textContent = interpreterText(game);
    this.#choices(game);
    byId('run').hidden = !game.folder;
    byId('volpanel').hidden = !game.vol;
    byId('vol').replaceChildren(...(game.vol ? volPieces(game.vol) : []).flatMap((piece, k) => {
      const span = this.#doc.createElement('span');
      span.textContent = piece;
      return k ? [' ', span] : [span];
    }));
    byId('leftovers').replaceChildren(...(game.leftovers ?? []).map((l) => this.#line(leftoverNote(l))));
    byId('sounds').replaceChildren(...game.sounds.map((s) => {
      const div = this.#line(soundLine(s), s.fault ? 'fault' : s.number === current ? 'current' : '');
      div.dataset.number = s.number;
      if (s.fault) {
        const clear = this.#doc.createElement('button');
        clear.className = 'clear';
        clear.textContent = 'Clear';
        clear.title = 'clear the damaged entry of sound ' + s.number;
        div.append(' ', clear);
      }
      return div;
    }));
  }

  number(n) { this.#byId('number').value = n ?? ''; }

  // label: what is open ("game: sound 3"), or null; dirty: it holds
  // unsaved changes.
  title(label, dirty) { this.#doc.title = (dirty ? '* ' : '') + (label ? label + ' - sndstudio' : 'sndstudio'); }

  // size: {bytes, most}.
  size(size) {
    const meter = this.#byId('size');
    meter.textContent = sizeText(size);
    meter.classList.toggle('over', size.bytes > size.most);
  }

  // The sound's length, "0:04.7".
  length(ticks, ticksPerSecond) { this.#byId('length').textContent = lengthText(ticks, ticksPerSecond); }

  // What plays: #loop pressed where the loop is on, and, for a script to
  // read, data-playing ("true" once it sounds) and data-swaps (the sources
  // swapped for edits since the play began, channel by channel: "0 1 0 0").
  // The message of a play (sayPlaying), or the one said as its sound
  // began to be prepared, is cleared once nothing plays.
  heard({ looping, playing, swaps, preparing = false }) {
    const play = this.#byId('play');
    if (preparing && play.dataset.preparing !== 'true') this.#playSaid = true;
    if (this.#playSaid && !playing && !preparing) this.say('');
    play.dataset.preparing = preparing;
    const loop = this.#byId('loop');
    loop.setAttribute('aria-pressed', looping);
    loop.dataset.playing = playing;
    loop.dataset.swaps = swaps.join(' ');
  }

  // grid: the model's (grid.js), shown where no one is typing into its
  // field: its ticks, steps, and once a tempo is set, the tempo, the meter
  // and the note value ("ticks" for a step of ticks).
  grid(grid) {
    const timed = grid.tempo !== undefined;
    for (const [id, value] of [['grid', grid.ticks], ['steps', grid.steps], ['tempo', timed && tempoText(grid.tempo)],
      ['meter', timed && grid.meter], ['gridvalue', timed && (grid.value ?? 'ticks')]]) {
      const field = this.#byId(id);
      if (field && value !== false && this.#doc.activeElement !== field) field.value = value;
    }
  }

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
    const { channel, note } = selected, tone = channel !== NOISE, pitch = this.#pitch;
    byId('count').disabled = byId('hz').disabled = !tone;
    byId('count').value = tone ? note.count : '';
    byId('hz').value = tone ? pitch.hzOf(note.count).toFixed(1) : '';
    byId('name').textContent = tone ? pitch.noteName(note.count) : (note.white ? 'white ' : 'periodic ') + note.rate;
    byId('att').value = note.att;
    byId('ticks').value = note.ticks;
  }

  say(text, error = false) {
    const message = this.#byId('message');
    message.textContent = text;
    message.classList.toggle('error', error);
    this.#playSaid = false;
  }

  // What plays ("playing 3.20 s"), said until it ends or is stopped.
  sayPlaying(text) {
    this.say(text);
    this.#playSaid = true;
  }

  // #as's choices as the game offers them, the one chosen kept where it
  // is among them.
  #choices(game) {
    const select = this.#byId('as'), was = select.value;
    const choices = asChoices(game);
    select.replaceChildren(...choices.map(([value, label]) => {
      const option = this.#doc.createElement('option');
      Object.assign(option, { value, textContent: label });
      return option;
    }));
    select.value = choices.some(([value]) => value === was) ? was : 'game';
  }

  #line(text, className) {
    const div = this.#doc.createElement('div');
    div.textContent = text;
    if (className) div.className = className;
    return div;
  }
}
