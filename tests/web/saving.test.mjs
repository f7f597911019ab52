// What the page asks and sends before a save or a delete, and its drafts,
// in Node: a number checked, the question before replacing another sound,
// the condition of the ETag it opened, drafts kept per game and number,
// and the sound a page opens first.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { deleteCondition, freeNumber, numberOf, saveCondition } from '../../sndstudio/web/saving.js';
import { Drafts, firstShown } from '../../sndstudio/web/drafts.js';

const SOUNDS = [
  { number: 1, seconds: 2.5, notes: [1, 0, 0, 0], etag: '"0000000000000001"', bytes: 20 },
  { number: 2, fault: 'offset 0xF0000 lies past the end of VOL.0' },
  { number: 12, seconds: 52.31, notes: [9, 9, 9, 9], etag: '"000000000000000c"', bytes: 200 },
];

test('a sound number is a whole number from 0 to 255, and a new one the lowest free', () => {
  const cases = [['0', 0], ['12', 12], [' 255 ', 255], ['', null], ['256', null], ['-1', null], ['1.5', null],
    ['1e2', null], ['x', null], ['0x10', null]];
  for (const [text, want] of cases) assert.equal(numberOf(text), want, JSON.stringify(text));
  assert.equal(freeNumber(SOUNDS), 0);
  assert.equal(freeNumber([{ number: 0 }, { number: 1 }, { number: 3 }]), 2);
});

test('a save over the sound opened goes as its ETag; over another, after asking; a free number, if still free', () => {
  const opened = { number: 1, etag: '"00000000000000aa"' };
  const cases = [
    ['the one opened', 1, opened, { question: null, condition: { etag: opened.etag } }],
    ['another sound', 12, opened, { question: 'Replace sound 12 (52.3 s)?', condition: { etag: SOUNDS[2].etag } }],
    ['another, from a new sound', 1, null, { question: 'Replace sound 1 (2.5 s)?', condition: { etag: SOUNDS[0].etag } }],
    ['a damaged entry', 2, opened,
      { question: 'Replace sound 2 (damaged: offset 0xF0000 lies past the end of VOL.0)?', condition: null }],
    ['a free number', 5, opened, { question: null, condition: { free: true } }],
  ];
  for (const [label, number, open, want] of cases) assert.deepEqual(saveCondition(number, open, SOUNDS), want, label);

  assert.deepEqual(deleteCondition(1, opened, SOUNDS),
    { question: 'Delete sound 1 (2.5 s) from the game?', condition: { etag: opened.etag } });
  assert.deepEqual(deleteCondition(12, opened, SOUNDS).condition, { etag: SOUNDS[2].etag });
  assert.deepEqual(deleteCondition(5, opened, SOUNDS), { refusal: 'no sound 5 in the game' });
});

// localStorage as Node lacks it: a Storage of a quota in characters.
class Storage {
  #items = new Map();
  constructor(quota = Infinity) { this.quota = quota; }
  get length() { return this.#items.size; }
  key(i) { return [...this.#items.keys()][i] ?? null; }
  getItem(key) { return this.#items.has(key) ? this.#items.get(key) : null; }
  setItem(key, value) {
    if (value.length > this.quota) throw new Error('the quota has been exceeded');
    this.#items.set(key, String(value));
  }
  removeItem(key) { this.#items.delete(key); }
}

test('drafts are kept per game and sound number; the latest is found; a full storage is said', async () => {
  const storage = new Storage();
  const game = new Drafts(storage, 'game'), other = new Drafts(storage, 'other/game');
  const sound = (count) => ({ channels: [[{ count, att: 0, ticks: 5 }], [], [], []] });
  assert.equal(game.latest(), null);
  assert.equal(game.keep(3, sound(1), '"00000000000000aa"'), null);
  await new Promise((resolve) => setTimeout(resolve, 2));
  game.keep(7, sound(2), null);
  other.keep(9, sound(3), null);
  assert.deepEqual(game.get(3).sound, sound(1));
  assert.equal(game.get(3).etag, '"00000000000000aa"');
  assert.equal(other.get(3), null);
  assert.equal(game.latest(), 7);
  game.drop(7);
  assert.equal(game.latest(), 3);
  assert.equal(other.latest(), 9);
  storage.setItem('sndstudio-draft:game:4', '{not json');
  assert.equal(game.get(4), null, 'a draft that does not read is none');
  storage.quota = 10;
  assert.equal(game.keep(3, sound(4), null), 'the draft could not be kept in the browser: the quota has been exceeded');
  assert.deepEqual(game.get(3).sound, sound(1), 'the draft before it stays');
});

test('a page opens the sound of the draft kept last, else the sound open last, else the first that opens', () => {
  const cases = [
    ['nothing kept', null, null, { open: 1 }],
    ['the sound open last', null, 12, { open: 12 }],
    ['a draft over the sound open last', 12, 1, { open: 12 }],
    ['a draft of a sound no longer listed', 5, 12, { fresh: 5 }],
    ['the sound open last since deleted', null, 5, { open: 1 }],
    ['the sound open last since damaged', null, 2, { open: 1 }],
    ['a draft of a damaged entry', 2, 12, { open: 12 }],
  ];
  for (const [name, drafted, last, want] of cases) assert.deepEqual(firstShown(drafted, last, SOUNDS), want, name);
  assert.deepEqual(firstShown(null, 3, [SOUNDS[1]]), { fresh: null }, 'no sound opens: a new one');
});

test('the sound open last is kept per game, apart from its drafts', () => {
  const storage = new Storage();
  const game = new Drafts(storage, 'game'), other = new Drafts(storage, 'other/game');
  assert.equal(game.lastOpen, null);
  game.lastOpen = 0;
  other.lastOpen = 12;
  assert.equal(game.lastOpen, 0);
  assert.equal(other.lastOpen, 12);
  assert.equal(game.latest(), null, 'it is no draft');
  storage.quota = 0;
  game.lastOpen = 3;
  assert.equal(game.lastOpen, 0, 'a full storage keeps what it held');
  storage.quota = Infinity;
  storage.setItem('sndstudio-last:game', 'x');
  assert.equal(game.lastOpen, null, 'a number that does not read is none');
});
