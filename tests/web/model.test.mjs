// The page's model in Node, without a browser: the JSON sound to notes
// and back, editing with undo and redo, and the notes found for a span.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { notesFromSound, soundFromNotes, SoundModel } from '../../sndstudio/web/model.js';

const tone = (count, att, ticks) => ({ count, att, ticks });
const noise = (white, rate, att, ticks) => ({ white, rate, att, ticks });
const note = (id, start, ticks, fields) => ({ id, start, ticks, att: 4, ...fields });

test('a sound read as notes with their starts is written back as the same sound', () => {
  const sound = {
    channels: [
      [tone(254, 0, 30), tone(0, 15, 12), tone(381, 2, 0), tone(1023, 7, 65534)],
      [],
      [tone(1, 15, 5)],
      [noise(true, 3, 0, 10), noise(false, 1, 15, 20), noise(false, 2, 4, 1)],
    ],
  };
  const channels = notesFromSound(sound, 7);
  assert.deepEqual(channels[0].map((n) => n.start), [0, 30, 42, 42]);
  assert.deepEqual(channels[3].map((n) => n.start), [0, 10, 30]);
  assert.deepEqual(channels.flat().map((n) => n.id), [7, 8, 9, 10, 11, 12, 13, 14]);
  assert.deepEqual(soundFromNotes(channels), sound);
});

test('notes are written in order of start, gaps as rests, overlaps cut', () => {
  const cases = [
    {
      label: 'a gap is a rest on the pitch before it; one at the start on count 0',
      notes: [note(1, 10, 5, { count: 300 }), note(2, 20, 5, { count: 200 })],
      want: [tone(0, 15, 10), tone(300, 4, 5), tone(300, 15, 5), tone(200, 4, 5)],
    },
    {
      label: 'a later start cuts the note before it',
      notes: [note(1, 0, 30, { count: 300 }), note(2, 12, 5, { count: 200 })],
      want: [tone(300, 4, 12), tone(200, 4, 5)],
    },
    {
      label: 'of two notes that start together the later made is heard',
      notes: [note(5, 0, 9, { count: 200 }), note(1, 0, 30, { count: 300 })],
      want: [tone(200, 4, 9)],
    },
    {
      label: 'notes listed out of order',
      notes: [note(1, 40, 5, { count: 2 }), note(2, 0, 40, { count: 1 })],
      want: [tone(1, 4, 40), tone(2, 4, 5)],
    },
    {
      label: 'a note of no ticks stays',
      notes: [note(1, 0, 0, { count: 9 }), note(2, 0, 3, { count: 8 })],
      want: [tone(9, 4, 0), tone(8, 4, 3)],
    },
    {
      label: 'a rest longer than 65534 ticks is split',
      notes: [note(1, 0, 1, { count: 50 }), note(2, 1 + 65534 * 2 + 7, 2, { count: 60 })],
      want: [tone(50, 4, 1), tone(50, 15, 65534), tone(50, 15, 65534), tone(50, 15, 7), tone(60, 4, 2)],
    },
  ];
  for (const c of cases) assert.deepEqual(soundFromNotes([c.notes, [], [], []]).channels[0], c.want, c.label);

  const noiseNotes = [note(1, 5, 5, { white: false, rate: 2 }), note(2, 12, 3, { white: true, rate: 1 })];
  assert.deepEqual(soundFromNotes([[], [], [], noiseNotes]).channels[3],
    [noise(false, 0, 15, 5), noise(false, 2, 4, 5), noise(false, 2, 15, 2), noise(true, 1, 4, 3)]);
});

test('a silenced channel keeps its times, every note silent', () => {
  const channels = [[note(1, 2, 5, { count: 300 })], [note(2, 0, 4, { count: 100 })], [], []];
  assert.deepEqual(soundFromNotes(channels, [true, false, false, false]).channels,
    [[tone(0, 15, 2), tone(300, 15, 5)], [tone(100, 4, 4)], [], []]);
});

test('each edit is undone and redone; a drag is one step; a new edit ends the redo', () => {
  const model = new SoundModel({ channels: [[tone(254, 0, 30)], [], [], []] });
  let told = 0;
  model.subscribe(() => told++);
  const written = () => JSON.stringify(model.toSound().channels);
  const loaded = written();
  assert.equal(model.dirty, false);
  assert.equal(model.canUndo, false);

  const added = model.add(1, 20, { count: 100 });
  assert.equal(model.selected.note.id, added);
  assert.deepEqual(model.toSound().channels[1], [tone(0, 15, 20), tone(100, 4, 15)]);  // as long and loud as default
  const withAdded = written();

  model.begin();
  for (const start of [25, 30, 35]) model.change(added, { start });
  const toldBefore = told;
  model.change(added, { start: 35 });  // no change: no step, nothing to draw again
  assert.equal(told, toldBefore);
  model.end();
  assert.equal(model.find(added).note.start, 35);

  model.change(added, { ticks: 40, att: 2 });
  model.add(2, 0, { count: 50 });
  assert.deepEqual(model.toSound().channels[2], [tone(50, 2, 40)], 'a new note takes the length and att last set');
  assert.equal(model.dirty, true);

  model.undo();
  model.undo();
  model.undo();
  assert.equal(model.find(added).note.start, 20, 'the whole drag undone at once');
  assert.equal(written(), withAdded);
  model.redo();
  assert.equal(model.find(added).note.start, 35);
  model.undo();
  model.undo();
  assert.equal(written(), loaded);
  assert.equal(model.dirty, false, 'undone back to what was loaded');
  assert.equal(model.selected, null, 'the selected note is gone');
  model.redo();
  model.remove(added);
  assert.equal(model.canRedo, false);
  assert.equal(written(), loaded);
  assert.equal(model.dirty, true, 'the same notes, yet by another way than undo');

  model.replace({ channels: [[], [], [], [noise(true, 0, 0, 6)]] });
  assert.equal(model.toSound().channels[3].length, 1);
  model.undo();
  assert.equal(written(), loaded, 'an import is undone as one edit');

  model.load({ channels: [[], [], [], []] });
  assert.equal(model.canUndo, false);
  assert.equal(model.dirty, false);
  model.saved();
  assert.equal(model.dirty, false);
});

test('the notes sounding over a span are those a scan of every note finds', () => {
  let seed = 1983;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const channels = [[], [], [], []];
  for (let c = 0; c < 4; c++) {
    for (let i = 0; i < 300; i++) {
      const long = random(10) === 0;
      channels[c].push(note(c * 1000 + i, random(20000), long ? random(65535) : random(40), {
        count: 100, att: random(4) === 0 ? 15 : 3,
      }));
    }
  }
  const model = new SoundModel();
  for (let c = 0; c < 4; c++) for (const n of channels[c]) model.add(c, n.start, { count: 100, ticks: n.ticks, att: n.att });
  const all = model.channels;
  for (let round = 0; round < 200; round++) {
    const from = random(90000), to = from + random(3000);
    for (let c = 0; c < 4; c++) {
      const want = all[c].filter((n) => n.att < 15 && n.start < to && n.start + Math.max(n.ticks, 1) > from);
      const got = model.sounding(c, from, to);
      assert.deepEqual(got.map((n) => n.id).sort((a, b) => a - b), want.map((n) => n.id).sort((a, b) => a - b));
    }
  }
  assert.equal(model.ticks(), Math.max(...all.flat().map((n) => n.start + Math.max(n.ticks, 1))));
});
