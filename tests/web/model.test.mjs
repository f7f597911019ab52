// The page's model in Node, without a browser: each channel the sequence
// the object holds, every edit keeping it one (a note at a time, rests in
// the gaps), undone and redone, and the stored bytes kept on what no edit
// touched.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { SoundModel } from '../../sndstudio/web/model.js';
import { LIMITS } from './limits.mjs';

const tone = (count, att, ticks) => ({ count, att, ticks });
const noise = (white, rate, att, ticks) => ({ white, rate, att, ticks });
const rest = (count, ticks) => tone(count, 15, ticks);
const sound = (...channels) => ({ channels: [0, 1, 2, 3].map((c) => channels[c] ?? []) });
const A = tone(300, 4, 10), B = tone(200, 2, 10), C = tone(100, 6, 10), D = tone(50, 0, 20);

// The id of the note of channel c at index i.
const idAt = (model, c, i) => model.channels[c][i].id;

// Every channel one note after another from tick 0, and the notes that
// sound never overlapping.
function assertSequences(model, label) {
  model.channels.forEach((list, c) => {
    let at = 0;
    for (const n of list) {
      assert.equal(n.start, at, `${label}: channel ${c + 1} note ${n.id} starts where the one before ends`);
      at += n.ticks;
    }
    const sounding = model.sounding(c, 0, Infinity);
    for (let i = 1; i < sounding.length; i++)
      assert.ok(sounding[i].start >= sounding[i - 1].start + sounding[i - 1].ticks, `${label}: overlap`);
  });
}

test('a sound read and written back is the same sound, rests and stored bytes included', () => {
  const given = sound(
    [tone(254, 0, 30), rest(0, 12), { ...tone(381, 2, 0), raw: 'ae000000ff' }, tone(1023, 7, 65534)],
    [],
    [rest(1, 5)],
    [noise(true, 3, 0, 10), noise(false, 1, 15, 20), noise(false, 2, 4, 1)],
  );
  const model = new SoundModel(LIMITS, given);
  assert.deepEqual(model.toSound(), given);
  assert.deepEqual(model.channels[0].map((n) => n.start), [0, 30, 42, 42]);
  assert.deepEqual(model.sounding(0, 0, 100).map((n) => n.count), [254, 381, 1023], 'the rest is not drawn');
  assert.equal(model.ticks(), 42 + 65534);
  assertSequences(model, 'loaded');
});

test('an edit over rests and notes keeps the channel one note at a time, and undo brings it all back', () => {
  const cases = [
    {
      label: 'lengthened into the rest after it: the rest gives its ticks',
      channel: [A, rest(7, 20), B],
      edit: (m) => m.change(idAt(m, 0, 0), { ticks: 25 }),
      want: [{ ...A, ticks: 25 }, rest(7, 5), B],
    },
    {
      label: 'lengthened past the rest: the next note starts where it ends',
      channel: [A, rest(7, 20), B],
      edit: (m) => m.change(idAt(m, 0, 0), { ticks: 35 }),
      want: [{ ...A, ticks: 35 }, { ...B, ticks: 5 }],
    },
    {
      label: 'moved onto a rest: a rest where it was, the rest around it',
      channel: [A, rest(7, 20), B],
      edit: (m) => m.change(idAt(m, 0, 0), { start: 15 }),
      want: [rest(0, 15), A, rest(7, 5), B],
    },
    {
      label: 'moved onto another note: the earlier ends where it starts, the later starts where it ends',
      channel: [A, B, C],
      edit: (m) => m.change(idAt(m, 0, 0), { start: 15 }),
      want: [rest(0, 10), { ...B, ticks: 5 }, A, { ...C, ticks: 5 }],
    },
    {
      label: 'moved over two notes: the one it covers whole goes, and its own place at the end',
      channel: [A, B, C, D],
      edit: (m) => m.change(idAt(m, 0, 3), { start: 5 }),
      want: [{ ...A, ticks: 5 }, D, { ...C, ticks: 5 }],
    },
    {
      label: 'added over a note: the note ends where it starts, a rest after it',
      channel: [tone(300, 4, 30), B],
      edit: (m) => m.add(0, 10, { count: 99, ticks: 5, att: 1 }),
      want: [A, tone(99, 1, 5), rest(300, 15), B],
    },
    {
      label: 'added past the end: a rest up to it',
      channel: [A],
      edit: (m) => m.add(0, 25, { count: 99, ticks: 5, att: 1 }),
      want: [A, rest(300, 15), tone(99, 1, 5)],
    },
    {
      label: 'removed between two notes: a rest in its place',
      channel: [A, B, C],
      edit: (m) => m.remove(idAt(m, 0, 1)),
      want: [A, rest(300, 10), C],
    },
    {
      label: 'the last note removed, or shortened: the channel ends with the note before it',
      channel: [A, B],
      edit: (m) => m.remove(idAt(m, 0, 1)),
      want: [A],
    },
    {
      label: 'a rest the sound ends with stays, taking the ticks let go',
      channel: [A, rest(7, 30)],
      edit: (m) => m.change(idAt(m, 0, 0), { ticks: 4 }),
      want: [{ ...A, ticks: 4 }, rest(0, 36)],
    },
    {
      label: 'a note made silent is a rest',
      channel: [A, rest(7, 5), B],
      edit: (m) => m.change(idAt(m, 0, 2), { att: 15 }),
      want: [A, rest(7, 15)],
    },
    {
      label: 'on the noise channel, a rest before a note added',
      channel: [],
      noise: true,
      edit: (m) => m.add(3, 6, { white: true, rate: 2, ticks: 3, att: 0 }),
      want: [noise(false, 0, 15, 6), noise(true, 2, 0, 3)],
    },
  ];
  for (const c of cases) {
    const given = c.noise ? sound([], [], [], c.channel) : sound(c.channel, [tone(9, 0, 4)]);
    const model = new SoundModel(LIMITS, given);
    c.edit(model);
    assert.deepEqual(model.toSound().channels[c.noise ? 3 : 0], c.want, c.label);
    assertSequences(model, c.label);
    assert.equal(model.dirty, true, c.label);
    model.undo();
    assert.deepEqual(model.toSound(), given, c.label + ', undone');
    assert.equal(model.dirty, false, c.label + ', undone');
    model.redo();
    assert.deepEqual(model.toSound().channels[c.noise ? 3 : 0], c.want, c.label + ', redone');
  }
});

test('a drag is one step made on the sound as it began: over a note and back leaves it whole', () => {
  const given = sound([A, B, C]);
  const model = new SoundModel(LIMITS, given);
  const a = idAt(model, 0, 0);
  model.begin();
  for (const start of [5, 10, 15, 20]) model.change(a, { start });
  assert.deepEqual(model.toSound().channels[0], [rest(0, 10), B, A]);
  model.change(a, { start: 0 });
  model.end();
  assert.deepEqual(model.toSound(), given, 'the note it passed over is whole again');
  assert.equal(model.dirty, false);
  assert.equal(model.canUndo, false, 'a drag back where it began leaves no step');

  model.begin();
  for (const start of [5, 10, 15, 20]) model.change(a, { start });
  model.end();
  assert.deepEqual(model.toSound().channels[0], [rest(0, 10), B, A]);
  model.undo();
  assert.deepEqual(model.toSound(), given, 'the whole drag undone at once');
});

test('the stored bytes stay on every note no edit touched, and go from each that changed', () => {
  const raw = (note, bytes) => ({ ...note, raw: bytes });
  const given = sound([raw(A, '0a00abcdef'), raw(rest(7, 20), '1400000fff'), raw(B, '0a00aa0001'), raw(C, '0a00aa0002')],
    [raw(tone(5, 0, 8), '0800000000')]);
  const edits = [
    { label: 'a pitch set', edit: (m) => m.change(idAt(m, 0, 2), { count: 44 }), changed: [2] },
    { label: 'moved into the rest', edit: (m) => m.change(idAt(m, 0, 2), { start: 25 }), changed: [1, 2] },
    { label: 'moved onto the next', edit: (m) => m.change(idAt(m, 0, 2), { start: 35 }), changed: [2, 3] },
    { label: 'lengthened', edit: (m) => m.change(idAt(m, 0, 0), { ticks: 15 }), changed: [0, 1] },
  ];
  for (const { label, edit, changed } of edits) {
    const model = new SoundModel(LIMITS, given);
    const before = model.channels[0].map((n) => n.id);
    edit(model);
    for (const note of model.channels[0]) {
      const was = before.indexOf(note.id);
      const original = given.channels[0][was];
      if (was >= 0 && !changed.includes(was)) assert.equal(note.raw, original.raw, `${label}: note ${was} kept`);
      else assert.equal(note.raw, undefined, `${label}: note ${was} changed`);
    }
    assert.deepEqual(model.toSound().channels[1], given.channels[1], `${label}: another channel untouched`);
  }
  const model = new SoundModel(LIMITS, given);
  assert.deepEqual(model.toSound([true]).channels[0].map((n) => [n.att, n.raw]),
    [[15, undefined], [15, undefined], [15, undefined], [15, undefined]], 'a muted channel is not its bytes');
});

test('after any edits, each channel is still a sequence and is written as what the roll shows', () => {
  let seed = 1983;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const model = new SoundModel(LIMITS, sound([A, rest(3, 40), B, C], [D, D], [], [noise(true, 1, 3, 30)]));
  for (let step = 0; step < 400; step++) {
    const c = random(4), list = model.channels[c], pick = list[random(list.length || 1)];
    const pitch = c === 3 ? { white: random(2) === 0, rate: random(4) } : { count: 1 + random(1023) };
    const kind = random(5);
    if (kind === 0 || !pick) model.add(c, random(300), { ...pitch, ticks: 1 + random(60), att: random(15) });
    else if (kind === 1) model.remove(pick.id);
    else if (kind === 2) model.undo();
    else model.change(pick.id, random(2) ? { start: random(300) } : { ticks: 1 + random(80), ...pitch });
    assertSequences(model, `step ${step}`);
    // What is written, read again, sounds where the roll drew each note.
    const again = new SoundModel(LIMITS, model.toSound());
    for (let k = 0; k < 4; k++) {
      const drawn = (m) => m.sounding(k, 0, Infinity).map((n) => [n.start, n.ticks, n.count ?? n.rate, n.att]);
      assert.deepEqual(drawn(again), drawn(model), `step ${step}, channel ${k + 1}`);
    }
  }
});

test('each edit is undone and redone; a new note takes what was last set; a new edit ends the redo', () => {
  const model = new SoundModel(LIMITS, sound([tone(254, 0, 30)]));
  let told = 0;
  model.subscribe(() => told++);
  const loaded = JSON.stringify(model.toSound());
  assert.equal(model.canUndo, false);

  const added = model.add(1, 20, { count: 100 });
  assert.equal(model.selected.note.id, added);
  assert.deepEqual(model.toSound().channels[1], [rest(0, 20), tone(100, 4, 15)], 'as long and loud as default');
  const toldBefore = told;
  model.change(added, { start: 20 });
  assert.equal(told, toldBefore, 'no change: nothing to draw again');

  model.change(added, { ticks: 40, att: 2 });
  model.add(2, 0, { count: 50 });
  assert.deepEqual(model.toSound().channels[2], [tone(50, 2, 40)], 'the length and att last set');
  model.undo();
  model.undo();
  model.undo();
  assert.equal(JSON.stringify(model.toSound()), loaded);
  assert.equal(model.dirty, false, 'undone back to what was loaded');
  assert.equal(model.selected, null, 'the selected note is gone with its edit');
  model.redo();
  model.remove(added);
  assert.equal(model.canRedo, false);
  assert.equal(JSON.stringify(model.toSound()), loaded);
  assert.equal(model.dirty, true, 'the same notes, yet by another way than undo');

  model.replace(sound([], [], [], [noise(true, 0, 0, 6)]));
  model.undo();
  assert.equal(JSON.stringify(model.toSound()), loaded, 'an import is undone as one edit');
  model.saved();
  assert.equal(model.dirty, false);
  model.unsaved();
  assert.equal(model.dirty, true, 'held nowhere else once the game\'s copy is deleted');
  model.load(sound());
  assert.equal(model.canUndo, false);
  assert.equal(model.dirty, false);
});

test('the object\'s size is counted as the studio packs it, a rest past the longest note as several', () => {
  const model = new SoundModel(LIMITS, sound([A, B], [], [C]));
  assert.deepEqual(model.size(), { bytes: 8 + (2 * 5 + 2) + 2 + (5 + 2) + 2, most: 65535 });
  const far = 2 * 65534 + 9;
  model.add(1, far, { count: 7 });
  assert.deepEqual(model.toSound().channels[1].map((n) => n.ticks), [65534, 65534, 9, 15]);
  assert.equal(model.size().bytes, 8 + (2 * 5 + 2) + (4 * 5 + 2) + (5 + 2) + 2);
});

test('the notes sounding over a span are those a scan of every note finds', () => {
  let seed = 7;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const channels = [0, 1, 2, 3].map((c) => Array.from({ length: 300 }, () => {
    const ticks = random(10) === 0 ? random(65535) : random(40);
    const att = random(4) === 0 ? 15 : 3;
    return c === 3 ? noise(true, 1, att, ticks) : tone(100, att, ticks);
  }));
  const model = new SoundModel(LIMITS, sound(...channels));
  for (let round = 0; round < 200; round++) {
    const from = random(2000000), to = from + random(30000);
    for (let c = 0; c < 4; c++) {
      const want = model.channels[c].filter((n) => n.att < 15 && n.start < to && n.start + Math.max(n.ticks, 1) > from);
      assert.deepEqual(model.sounding(c, from, to).map((n) => n.id), want.map((n) => n.id));
    }
  }
});
