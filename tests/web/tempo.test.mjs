// The tempo's rules, in Node: the guess from a sound's grid step, the
// tempo an import brings, and what is kept of each sound in the browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { guessTiming, importedTiming, tempoText, timingKept, timingValue } from '../../sndstudio/web/tempo.js';
import { Tempos } from '../../sndstudio/web/tempos.js';
import { stepTicks, timingWith } from '../../sndstudio/web/grid.js';

test('the tempo is guessed from the grid\'s step, taken as a beat or a part of one, nearest 120 in 60 to 200', () => {
  const cases = [
    // step (ticks), tempo, value
    [15, 120, '1/8'], [30, 120, '1/4'], [7, 900 / 7, '1/16'], [10, 90, '1/16'], [60, 60, '1/4'], [45, 80, '1/4'],
    [4, 112.5, '1/32'], [2, 150, '1/32t'], [1, 120, null],
  ];
  for (const [step, tempo, value] of cases) {
    const guess = guessTiming(step, 60);
    assert.deepEqual(guess, { tempo: guess.tempo, meter: 4, value }, `${step} ticks`);
    assert.ok(Math.abs(guess.tempo - tempo) < 1e-9, `${step} ticks: ${guess.tempo} a minute`);
    if (value) {
      const grid = { ticks: step, steps: 4, ...timingWith({}, guess, 60) };
      assert.ok(Math.abs(stepTicks(grid) - step) < 1e-9, `${step} ticks: the grid's step kept`);
    }
  }
});

test('a tempo shown, refused, kept and imported', () => {
  assert.deepEqual([120, 900 / 7, 97.5, 20].map(tempoText), ['120', '128.57', '97.5', '20']);
  const typed = [
    ['tempo', ' 97.5 ', { value: 97.5 }], ['tempo', '400', { value: 400 }], ['meter', '7', { value: 7 }],
    ['tempo', '1000', { refused: 'tempo 1000 refused: too high (tempo: 20 to 400)' }],
    ['tempo', '19.99', { refused: 'tempo 19.99 refused: too low (tempo: 20 to 400)' }],
    ['tempo', 'fast', { refused: 'tempo fast refused: not a number (tempo: 20 to 400)' }],
    ['tempo', '', { refused: 'tempo refused: empty (tempo: 20 to 400)' }],
    ['meter', '2.5', { refused: 'meter 2.5 refused: not a whole number (meter: 1 to 32)' }],
    ['meter', '0', { refused: 'meter 0 refused: too low (meter: 1 to 32)' }],
  ];
  for (const [name, text, want] of typed) assert.deepEqual(timingValue(name, text), want, `${name} ${text}`);
  const kept = [
    [{ tempo: 97.5, meter: 3, value: '1/8t' }, { tempo: 97.5, meter: 3, value: '1/8t' }],
    [{ tempo: 97.5, meter: 3, value: 'half' }, { tempo: 97.5, meter: 3, value: null }],
    [{ tempo: 97.5, meter: 3, value: null }, { tempo: 97.5, meter: 3, value: null }],
    [{ tempo: 5, meter: 3, value: '1/8' }, null], [{ tempo: 97.5, meter: 1.5, value: '1/8' }, null],
    [{ tempo: '97', meter: 3 }, null], [null, null],
  ];
  for (const [stored, want] of kept) assert.deepEqual(timingKept(stored), want, JSON.stringify(stored));
  const replies = [
    [{ tempo: 130.0002, meter: 3 }, { tempo: 130.0002, meter: 3 }], [{ tempo: 1000, meter: 64 }, { tempo: 400, meter: 32 }],
    [{ tempo: 3.58, meter: 4 }, { tempo: 20, meter: 4 }], [{ tempo: null, meter: null }, null],
  ];
  for (const [reply, want] of replies) assert.deepEqual(importedTiming({ sound: {}, notices: [], ...reply }), want);
});

test('each game\'s sounds keep their own timing in the storage', () => {
  const items = new Map();
  const storage = { getItem: (k) => items.get(k) ?? null, setItem: (k, v) => items.set(k, String(v)) };
  const one = new Tempos(storage, 'kq 1'), other = new Tempos(storage, 'kq');
  assert.equal(one.keep(3, { tempo: 90, meter: 3, value: '1/16' }), null);
  assert.deepEqual(one.get(3), { tempo: 90, meter: 3, value: '1/16' });
  assert.deepEqual([one.get(4), other.get(3)], [null, null]);
  items.set('sndstudio-tempo:kq%201:5', '{not json');
  assert.equal(one.get(5), null);
  const full = new Tempos({ setItem: () => { throw new Error('quota exceeded'); } }, 'kq');
  assert.equal(full.keep(1, {}), 'the tempo could not be kept in the browser: quota exceeded');
});
