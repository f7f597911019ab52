// The tempo, the meter and the grid's note value (#tempo, #meter,
// #gridvalue in the toolbar's grid group): set on the model's grid
// (grid.js), kept for each sound in the browser (tempos.js), guessed from
// a sound's notes where none was kept, and a MIDI file's own where one is
// imported.  The rules are plain functions; bindTempo binds the fields.

import { METER, NOTE_VALUES, TEMPO, isNoteValue } from './grid.js';
import { Tempos } from './tempos.js';

// The tempos a guess falls within and the one it leans to (beats a
// minute), and the meter it takes (beats a bar).
export const GUESS = { least: 60, most: 200, near: 120, meter: 4 };
// What an imported MIDI file's grid steps by, where a step of ticks was.
export const IMPORTED_VALUE = '1/16';

// The timing {tempo, meter, value} of a sound whose grid steps by
// stepTicks: the step as a beat or a subdivision of one, of the note
// values whose tempo falls in GUESS's range the one nearest GUESS.near
// (straight ones before triplets); a step of ticks at GUESS.near where
// none does.
export function guessTiming(stepTicks, ticksPerSecond) {
  let best = null;
  for (const triplets of [false, true]) {
    for (const [value, , beats] of NOTE_VALUES) {
      if (value.endsWith('t') !== triplets) continue;
      const tempo = 60 * ticksPerSecond * beats / stepTicks;
      const away = Math.abs(Math.log(tempo / GUESS.near));
      if (tempo >= GUESS.least && tempo <= GUESS.most && (!best || away < best.away)) best = { tempo, value, away };
    }
    if (best) return { tempo: best.tempo, meter: GUESS.meter, value: best.value };
  }
  return { tempo: GUESS.near, meter: GUESS.meter, value: null };
}

// A tempo as the field shows it: "120", "128.57".
export function tempoText(tempo) { return String(Math.round(tempo * 100) / 100); }

// {value} of #tempo's or #meter's text (name 'tempo' or 'meter'), or
// {refused: why}, as the page's fields refuse (fields.js): "tempo 1000
// refused: too high (tempo: 20 to 400)".  A tempo may be a fraction.
export function timingValue(name, text) {
  const range = name === 'tempo' ? TEMPO : METER, typed = String(text).trim(), n = Number(typed);
  const refused = (why) => ({ refused: name + (typed ? ' ' + typed : '') + ' refused: ' + why + ' (' + name + ': ' +
    range.least + ' to ' + range.most + ')' });
  if (typed === '') return refused('empty');
  if (!Number.isFinite(n)) return refused('not a number');
  if (name === 'meter' && !Number.isInteger(n)) return refused('not a whole number');
  if (n < range.least) return refused('too low');
  if (n > range.most) return refused('too high');
  return { value: n };
}

// The timing kept with a sound, or null where it holds none of use.
export function timingKept(kept) {
  const inRange = (n, range) => typeof n === 'number' && n >= range.least && n <= range.most &&
    (range !== METER || Number.isInteger(n));
  if (!kept || !inRange(kept.tempo, TEMPO) || !inRange(kept.meter, METER)) return null;
  const value = isNoteValue(kept.value) ? kept.value : null;
  return { tempo: kept.tempo, meter: kept.meter, value };
}

// The tempo and meter of an import's reply (POST /api/import), each held
// in its field's range; null for a VGM file's, which has none.
export function importedTiming({ tempo, meter }) {
  if (!Number.isFinite(tempo) || !Number.isInteger(meter)) return null;
  const held = (n, range) => Math.min(range.most, Math.max(range.least, n));
  return { tempo: held(tempo, TEMPO), meter: held(meter, METER) };
}

// The fields bound to the model's grid.  model: the editor (editor.js); session:
// what says which sound is open (its label); panels: the message line
// and the grid's fields; storage: localStorage; game: the game folder's
// or file's name.  What it returns is told when a sound is shown
// (shown()) and of an import's reply (imported(reply), before the sound
// it brings is shown).
export function bindTempo(doc, { model, session, panels, storage, game }) {
  const byId = (id) => doc.getElementById(id);
  const perSecond = model.limits.ticks_per_second;
  const tempos = new Tempos(storage, game);
  const state = { number: null, label: null, kept: false, imported: null };
  const timing = () => ({ tempo: model.grid.tempo, meter: model.grid.meter, value: model.grid.value });
  const keep = () => {
    state.kept = true;
    const refused = tempos.keep(state.number, timing());
    if (refused) panels.say(refused, true);
  };

  byId('gridvalue').replaceChildren(...[['ticks', 'ticks'], ...NOTE_VALUES].map(([value, label]) =>
    Object.assign(doc.createElement('option'), { value, textContent: label })));
  let said = null;  // the refusal shown, until a value is taken
  for (const id of ['tempo', 'meter']) {
    const range = id === 'tempo' ? TEMPO : METER;
    Object.assign(byId(id), { min: range.least, max: range.most });
    byId(id).addEventListener('change', () => {
      const got = timingValue(id, byId(id).value);
      if (got.refused !== undefined) {
        said = got.refused;
        panels.say(said, true);
      } else {
        if (said !== null && byId('message').textContent === said) panels.say('');
        said = null;
        model.setGrid({ [id]: got.value });
        keep();
      }
      panels.grid(model.grid);
    });
  }
  byId('gridvalue').addEventListener('change', () => {
    const value = byId('gridvalue').value;
    model.setGrid(value === 'ticks' ? { value: null, ticks: model.grid.ticks } : { value });
    keep();
  });

  // A save under another number (or a delete) changes what is open with no
  // sound shown: what was kept goes with the sound's new number.
  model.subscribe(() => {
    if (session.label === state.label) return;
    queueMicrotask(() => {
      if (session.label === state.label) return;
      state.label = session.label;
      state.number = Number(byId('number').value);
      if (state.kept) keep();
    });
  });

  return {
    shown() {
      state.label = session.label;
      state.number = Number(byId('number').value);
      const imported = state.imported;
      state.imported = null;
      if (imported) {
        // Kept under the number the page gives the import, once it has.
        model.setGrid({ ...imported, value: model.grid.value ?? IMPORTED_VALUE });
        state.kept = true;
        return queueMicrotask(() => {
          state.number = Number(byId('number').value);
          keep();
        });
      }
      const kept = timingKept(tempos.get(state.number));
      state.kept = kept !== null;
      model.setGrid(kept ?? guessTiming(model.grid.ticks, perSecond));
    },
    imported(reply) {
      state.imported = importedTiming(reply);
      return reply;
    },
  };
}
