// The page's model in Node, without a browser: each channel the sequence
// the object holds, every edit keeping it one (a note at a time, rests in
// the gaps), undone and redone, and the stored bytes kept on what no edit
// touched.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { Editor } from '../../sndstudio/web/editor.js';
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
  const model = new Editor(LIMITS, given);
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
    const model = new Editor(LIMITS, given);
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
  const model = new Editor(LIMITS, given);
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
    const model = new Editor(LIMITS, given);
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
  const model = new Editor(LIMITS, given);
  assert.deepEqual(model.toSound([true]).channels[0].map((n) => [n.att, n.raw]),
    [[15, undefined], [15, undefined], [15, undefined], [15, undefined]], 'a muted channel is not its bytes');
});

test('after any edits, each channel is still a sequence and is written as what the roll shows', () => {
  let seed = 1983;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const model = new Editor(LIMITS, sound([A, rest(3, 40), B, C], [D, D], [], [noise(true, 1, 3, 30)]));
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
    const again = new Editor(LIMITS, model.toSound());
    for (let k = 0; k < 4; k++) {
      const drawn = (m) => m.sounding(k, 0, Infinity).map((n) => [n.start, n.ticks, n.count ?? n.rate, n.att]);
      assert.deepEqual(drawn(again), drawn(model), `step ${step}, channel ${k + 1}`);
    }
  }
});

test('each edit is undone and redone; a new note takes what was last set; a new edit ends the redo', () => {
  const model = new Editor(LIMITS, sound([tone(254, 0, 30)]));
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
  const model = new Editor(LIMITS, sound([A, B], [], [C]));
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
  const model = new Editor(LIMITS, sound(...channels));
  for (let round = 0; round < 200; round++) {
    const from = random(2000000), to = from + random(30000);
    for (let c = 0; c < 4; c++) {
      const want = model.channels[c].filter((n) => n.att < 15 && n.start < to && n.start + Math.max(n.ticks, 1) > from);
      assert.deepEqual(model.sounding(c, from, to).map((n) => n.id), want.map((n) => n.id));
    }
  }
});

// The ids of the notes of channel c at the indexes given.
const idsAt = (model, c, ...indexes) => indexes.map((i) => idAt(model, c, i));

test('a moved selection is lifted, then put over what the channels hold in start order', () => {
  const X = tone(80, 1, 10), Y = tone(90, 3, 30);
  const cases = [
    {
      label: 'two notes of a channel moved together: the rest where they were, the next note cut',
      given: sound([A, B, C]),
      pick: (m) => idsAt(m, 0, 0, 1),
      move: { ticks: 5 },
      want: sound([rest(0, 5), A, B, { ...C, ticks: 5 }]),
    },
    {
      label: 'moved earlier than tick 0: held where the earliest starts at 0',
      given: sound([rest(7, 10), A, B]),
      pick: (m) => idsAt(m, 0, 1, 2),
      move: { ticks: -30 },
      want: sound([A, B]),
    },
    {
      label: 'into another tone channel: over its notes, cutting one short and covering another',
      given: sound([A, B], [{ ...X, ticks: 16 }, tone(70, 2, 4), Y]),
      pick: (m) => idsAt(m, 0, 1),
      move: { ticks: 5, channel: 1 },
      want: sound([A], [{ ...X, ticks: 15 }, B, { ...Y, ticks: 25 }]),
    },
    {
      label: 'notes of two channels into a third at once: a later one over an earlier one',
      given: sound([D], [tone(60, 5, 5), X], [Y]),
      pick: (m) => [idAt(m, 0, 0), idAt(m, 1, 1)],
      move: { channel: 2 },
      want: sound([], [tone(60, 5, 5)], [{ ...D, ticks: 5 }, X, rest(50, 5), { ...Y, ticks: 10 }]),
    },
    {
      label: 'tone notes sent to a channel, the noise note staying on its own lane, a row lower',
      given: sound([A], [], [], [noise(true, 3, 2, 10)]),
      pick: (m) => [idAt(m, 0, 0), idAt(m, 3, 0)],
      move: { ticks: 10, channel: 2, noiseRows: 1, semitones: 12 },
      want: sound([], [], [rest(0, 10), tone(150, 4, 10)], [noise(false, 0, 15, 10), noise(false, 0, 2, 10)]),
    },
  ];
  for (const c of cases) {
    const model = new Editor(LIMITS, c.given);
    const picked = c.pick(model);
    model.selectMany(picked);
    model.moveSelection(c.move);
    assert.deepEqual(model.toSound(), c.want, c.label);
    assertSequences(model, c.label);
    assert.deepEqual(model.selection.map((s) => s.note.id).sort(), [...picked].sort(), c.label + ': still selected');
    model.undo();
    assert.deepEqual(model.toSound(), c.given, c.label + ', undone in one step');
    assert.equal(model.canUndo, false, c.label);
    model.redo();
    assert.deepEqual(model.toSound(), c.want, c.label + ', redone');
  }
});

test('a group edit sounds as its notes lifted one by one and then put one by one in start order', () => {
  let seed = 2024;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return Math.floor(seed / 65536) % n;
  };
  const drawn = (m) => [0, 1, 2, 3].map((c) => m.sounding(c, 0, Infinity).map((n) => [n.start, n.ticks, n.count ?? n.rate, n.att]));
  let compared = 0;
  for (let round = 0; round < 200; round++) {
    const given = sound(...[0, 1, 2, 3].map((c) => Array.from({ length: 3 + random(12) }, () => {
      const att = random(3) === 0 ? 15 : random(15), ticks = random(8) === 0 ? 0 : 1 + random(20);
      return c === 3 ? noise(random(2) === 0, random(4), att, ticks) : tone(1 + random(1023), att, ticks);
    })));
    const model = new Editor(LIMITS, given), reference = new Editor(LIMITS, given);
    model.selectMany(model.channels.flatMap((list) => list.filter((n) => n.att < 15 && random(3) === 0).map((n) => n.id)));
    const picked = model.selection, move = { ticks: random(41) - 20, channel: random(2) ? random(3) : null };
    const shift = Math.max(move.ticks, -Math.min(...picked.map((p) => p.note.start)));
    if (!picked.length || shift === 0) continue;
    model.moveSelection(move);

    // The same by hand (the two models share ids): each note taken away,
    // then each added where it goes.
    for (const { note } of picked) reference.remove(note.id);
    const targets = picked.map(({ channel, note: { count, white, rate, att, ticks, start } }) => ({
      channel: channel === 3 || move.channel === null ? channel : move.channel,
      start: start + shift,
      fields: channel === 3 ? { white, rate, att, ticks } : { count, att, ticks },
    }));
    for (const t of targets.sort((a, b) => a.start - b.start)) reference.add(t.channel, t.start, t.fields);

    assertSequences(model, `round ${round}`);
    assert.deepEqual(drawn(model), drawn(reference), `round ${round}: ${JSON.stringify(move)}`);
    compared++;
  }
  assert.ok(compared > 100, 'most rounds moved something');
});

test('every edit of the selection is one undo step, and with nothing selected does nothing', () => {
  const given = sound([A, rest(7, 5), B, C], [D], [], [noise(true, 1, 3, 10)]);
  const chosen = (m) => [idAt(m, 0, 0), idAt(m, 0, 2), idAt(m, 1, 0), idAt(m, 3, 0)];
  const edits = {
    'moved later': (m) => m.moveSelection({ ticks: 3 }),
    'moved into tone 3': (m) => m.moveSelection({ channel: 2 }),
    'transposed': (m) => m.transpose(-7),
    'softened': (m) => m.soften(2),
    'attenuation set': (m) => m.setAttenuation(m.selection.map((s) => s.note.id), 9),
    'removed': (m) => m.removeSelection(),
    'cut': (m) => m.cut(),
    'pasted': (m) => {
      m.copy();
      m.paste(40);
    },
    'duplicated': (m) => m.duplicate(),
    'quantized': (m) => m.quantize(4),
  };
  for (const [label, edit] of Object.entries(edits)) {
    const model = new Editor(LIMITS, given);
    model.selectMany(chosen(model));
    edit(model);
    const after = model.toSound();
    assert.notDeepEqual(after, given, label);
    assertSequences(model, label);
    model.undo();
    assert.deepEqual(model.toSound(), given, label + ': undone in one step');
    assert.equal(model.canUndo, false, label);
    assert.equal(model.dirty, false, label);
    model.redo();
    assert.deepEqual(model.toSound(), after, label + ': redone');

    const idle = new Editor(LIMITS, given);
    let told = 0;
    idle.subscribe(() => told++);
    edit(idle);
    assert.deepEqual(idle.toSound(), given, label + ' with nothing selected');
    assert.equal(idle.canUndo, false, label + ' with nothing selected: no step');
    assert.equal(idle.revision, new Editor(LIMITS, given).revision, label + ' with nothing selected: no change');
    assert.equal(told, 0, label + ' with nothing selected: nothing to draw again');
  }
});

test('a drag of the selection is one step, each move made from where the drag began', () => {
  const given = sound([A, B, C], [tone(80, 1, 10), D]);
  const model = new Editor(LIMITS, given), once = new Editor(LIMITS, given);
  for (const m of [model, once]) m.selectMany(idsAt(m, 0, 0, 1));
  model.begin();
  for (const ticks of [5, 10, 25]) model.moveSelection({ ticks, semitones: ticks / 5 });
  once.moveSelection({ ticks: 25, semitones: 5 });
  assert.deepEqual(model.toSound(), once.toSound(), 'the last move made from the start, not one on another');
  model.moveSelection({ ticks: 0 });
  model.end();
  assert.deepEqual(model.toSound(), given, 'back where it began: every note it passed over whole');
  assert.equal(model.canUndo, false, 'and no step');

  // Tone 1's note put into tone 2 under the selected note there, covered
  // whole, then taken back out: still selected.
  const a = idAt(model, 0, 0), x = idAt(model, 1, 0);
  model.selectMany([a, x]);
  model.begin();
  model.moveSelection({ channel: 1 });
  assert.equal(model.find(a), null, 'covered by the later put');
  assert.deepEqual(model.selection.map((s) => s.note.id), [x]);
  model.moveSelection({ ticks: 20 });
  model.end();
  assert.deepEqual(model.selection.map((s) => s.note.id), [a, x], 'the covered note came back selected');
  assert.deepEqual(model.toSound(), sound([rest(0, 10), B, A], [rest(0, 10), { ...D, ticks: 10 }, tone(80, 1, 10)]));
  model.undo();
  assert.deepEqual(model.toSound(), given, 'the drag undone at once');
});

test('a transposition moves each tone count to the nearest frequency; noise and untouched bytes stay', () => {
  const raw = (note, bytes) => ({ ...note, raw: bytes });
  const given = sound([raw(tone(254, 2, 10), '0a00aabbcc'), raw(tone(1, 2, 10), '0a00aa0001')], [raw(tone(0, 3, 5), '0500000000')],
    [], [raw(noise(true, 1, 3, 10), '0a00e50003')]);
  const cases = [
    { semitones: 12, want: [[127, undefined], [1, '0a00aa0001']], tone2: [512, undefined], label: 'an octave up, 1 held' },
    { semitones: -1, want: [[269, undefined], [1, '0a00aa0001']], tone2: [1023, undefined],
      label: 'a semitone down: 1.06 is 1 still, its bytes kept' },
  ];
  for (const { semitones, want, tone2, label } of cases) {
    const model = new Editor(LIMITS, given);
    model.selectAll();
    model.transpose(semitones);
    const { channels } = model.toSound();
    assert.deepEqual(channels[0].map((n) => [n.count, n.raw]), want, label);
    assert.deepEqual(channels[1].map((n) => [n.count, n.raw]), [tone2], label + ': count 0 sounds as max_count + 1');
    assert.deepEqual(channels[3], given.channels[3], label + ': the noise note as it was, bytes and all');
  }
});

test('quantizing puts each selected start and length on the nearest step, a step long at least', () => {
  const cases = [
    {
      label: 'a start rounded down and one up, the rests between made one, the next note cut',
      given: sound([tone(300, 4, 13), rest(7, 3), tone(200, 2, 6), C]),
      pick: (m) => idsAt(m, 0, 0, 2),
      step: 10,
      want: sound([tone(300, 4, 10), rest(0, 10), tone(200, 2, 10), { ...C, ticks: 2 }]),
    },
    {
      label: 'a note shorter than half a step made a step long, on the grid\'s own step',
      given: sound([], [], [], [noise(true, 0, 9, 4), noise(false, 2, 1, 2)]),
      pick: (m) => idsAt(m, 3, 1),
      grid: 5,
      want: sound([], [], [], [noise(true, 0, 9, 4), noise(true, 0, 15, 1), noise(false, 2, 1, 5)]),
    },
  ];
  for (const c of cases) {
    const model = new Editor(LIMITS, c.given);
    if (c.grid) model.setGrid({ ticks: c.grid });
    model.selectMany(c.pick(model));
    model.quantize(c.step);
    assert.deepEqual(model.toSound(), c.want, c.label);
    assertSequences(model, c.label);
  }
});

test('quantize on a note value at a tempo puts starts and ends on the nearest tick of each exact step', () => {
  // 1/16 at 130 a minute: a step of 6.92 ticks, lines at 0, 7, 14, 21, 28 ...
  const model = new Editor(LIMITS, sound([tone(300, 2, 9), tone(300, 2, 12), tone(300, 2, 2)]));
  model.setGrid({ tempo: 130, value: '1/16' });
  model.selectMany(idsAt(model, 0, 1, 2));
  model.quantize();
  // The second note 9 -> 7, its end 7 + 12 -> 21; the third 21, its end 23 -> 21, a step long at least: 28;
  // the first, not selected, ends where the second now starts.
  assert.deepEqual(model.toSound(), sound([tone(300, 2, 7), tone(300, 2, 14), tone(300, 2, 7)]));
});

test('copy, cut and paste at the cursor put each note on its own channel, rests around; duplicate follows', () => {
  const N = noise(true, 1, 3, 5);
  const model = new Editor(LIMITS, sound([A, B], [], [], [N]));
  model.selectMany([idAt(model, 0, 1), idAt(model, 3, 0)]);
  model.copy();
  model.setCursor(50);
  model.paste();
  assert.deepEqual(model.toSound(), sound([A, B, rest(200, 40), B], [], [], [N, noise(true, 1, 15, 45), N]),
    'each note as far from the cursor as from the earliest copied');
  assertSequences(model, 'pasted');
  assert.deepEqual(model.selection.map(({ channel, note }) => [channel, note.start]), [[0, 60], [3, 50]],
    'the pasted notes selected');

  model.select(idAt(model, 0, 0));
  model.cut();
  assert.deepEqual(model.toSound().channels[0], [rest(0, 10), B, rest(200, 40), B]);
  assert.equal(model.selectedCount, 0);
  model.paste(15);
  assert.deepEqual(model.toSound().channels[0], [rest(0, 10), { ...B, ticks: 5 }, A, rest(200, 35), B],
    'pasted over a note: it ends where the paste starts');
  model.undo();
  model.undo();
  assert.deepEqual(model.toSound().channels[0], [A, B, rest(200, 40), B], 'the cut is one step, the paste another');

  model.selectMany(idsAt(model, 0, 0, 1));
  model.duplicate();
  assert.deepEqual(model.toSound().channels[0], [A, B, A, B, rest(200, 20), B], 'right after the selection\'s end');
  assert.deepEqual(model.selection.map(({ note }) => note.start), [20, 30], 'the copies selected');
  model.paste(100);
  assert.deepEqual(model.selection.map(({ channel, note }) => [channel, note.start, note.count]), [[0, 100, 300]],
    'the clip is still what was cut');
});

test('softer and louder stop short of silence and at the loudest', () => {
  const cases = [
    { label: 'softer', edit: (m) => m.soften(3), want: [3, 10, 14] },
    { label: 'softer than silent', edit: (m) => m.soften(20), want: [14, 14, 14] },
    { label: 'louder than the loudest', edit: (m) => m.soften(-20), want: [0, 0, 0] },
    { label: 'set past silent', edit: (m) => m.setAttenuation(m.selection.map((s) => s.note.id), 99), want: [14, 14, 14] },
    { label: 'set below 0, one note', edit: (m) => m.setAttenuation([idAt(m, 0, 2)], -5), want: [0, 7, 0] },
  ];
  for (const { label, edit, want } of cases) {
    const model = new Editor(LIMITS, sound([tone(10, 0, 5), tone(11, 7, 5), tone(12, 14, 5)]));
    model.selectAll();
    edit(model);
    assert.deepEqual(model.toSound().channels[0].map((n) => n.att), want, label);
    assert.equal(model.selectedCount, 3, label + ': every note sounds still, and stays selected');
  }
});

test('the selection holds the notes that sound and still exist, by channel then start', () => {
  const model = new Editor(LIMITS, sound([A, rest(7, 5), B], [C], [], [noise(false, 2, 15, 4), noise(true, 1, 5, 4)]));
  let told = 0;
  model.subscribe(() => told++);
  model.selectAll();
  assert.deepEqual(model.selection.map(({ channel, note }) => [channel, note.start]), [[0, 0], [0, 15], [1, 0], [3, 4]],
    'rests left out');
  assert.equal(model.selected, null, 'no one note alone');
  model.select(idAt(model, 0, 1));
  assert.equal(model.selectedCount, 0, 'a rest is not selected');
  const b = idAt(model, 0, 2), c = idAt(model, 1, 0);
  model.select(b);
  const toldBefore = told;
  model.select(b);
  assert.equal(told, toldBefore, 'the same selection: nothing to draw again');
  assert.equal(model.selected.note.id, b);
  model.selectMany([c], true);
  model.toggle(b);
  assert.deepEqual(model.selection.map((s) => s.note.id), [c], 'added to, then toggled out');
  assert.equal(model.isSelected(b), false);
  model.selectMany([b, c]);
  model.remove(b);
  assert.deepEqual(model.selection.map((s) => s.note.id), [c], 'a note gone drops out');
  assert.equal(model.isSelected(b), false);
  model.undo();
  assert.equal(model.isSelected(b), false, 'and stays out when it comes back');
  const added = model.add(2, 0, { count: 9 });
  assert.deepEqual(model.selection.map((s) => s.note.id), [added], 'a new note alone selected');
  model.undo();
  assert.equal(model.selectedCount, 0);
  model.selectNone();
  assert.equal(model.selectedCount, 0);
});

test('the grid starts at the length most notes have; cursor, grid and active channel stay in range', () => {
  const cases = [
    { notes: [tone(1, 0, 10), tone(1, 0, 10), tone(1, 0, 20)], want: 10, label: 'the most common length' },
    { notes: [tone(1, 0, 8), tone(1, 0, 5), tone(1, 0, 8), tone(1, 0, 5)], want: 5, label: 'a tie: the shorter' },
    { notes: [rest(1, 30), rest(1, 30), tone(1, 0, 12)], want: 12, label: 'rests not counted' },
    { notes: [tone(1, 0, 90), tone(1, 0, 90), tone(1, 0, 4)], want: 60, label: 'held at 60' },
    { notes: [tone(1, 0, 0), tone(1, 0, 0), tone(1, 0, 7)], want: 1, label: 'held at 1' },
    { notes: [rest(1, 30)], want: 15, label: 'no notes' },
  ];
  const model = new Editor(LIMITS);
  model.setGrid({ steps: 3 });
  for (const { notes, want, label } of cases) {
    model.load(sound([], [], notes));
    assert.deepEqual(model.grid, { ticks: want, steps: 3 }, label);
  }
  model.replace(sound([tone(1, 0, 40)]));
  assert.equal(model.grid.ticks, 15, 'a sound put in place of another keeps the grid');
  model.setGrid({ ticks: 0, steps: 100 });
  assert.deepEqual(model.grid, { ticks: 1, steps: 64 });
  model.setGrid({ ticks: 7.4 });
  assert.deepEqual(model.grid, { ticks: 7, steps: 64 });

  let told = 0;
  model.subscribe(() => told++);
  model.setCursor(-5);
  assert.equal(model.cursor, 0, 'held at 0, where a load put it: no change');
  model.setCursor(12.6);
  assert.equal(model.cursor, 13);
  assert.equal(model.active, 0);
  for (const channel of [3, -1, 1.5, 2]) model.setActive(channel);
  assert.equal(model.active, 2, 'the noise, and no channel, ignored');
  assert.equal(told, 2, 'told of each change, and only of those');
});

test('a note keeps the pitch a transposition gave it: a transposition and its inverse give back its count', () => {
  const cases = [
    // [count, the steps in turn, the counts after each]
    [127, [12, -12], [64, 127]],
    [127, [12, 12, -24], [64, 32, 127]],
    [98, [1, -1, 1], [93, 98, 93]],
    [300, [7, -7, -7, 7], [200, 300, 449, 300]],
  ];
  for (const [count, steps, want] of cases) {
    const model = new Editor(LIMITS, sound([tone(count, 4, 10), tone(500, 4, 10)]));
    model.selectMany([idAt(model, 0, 0)]);
    const counts = [];
    for (const semitones of steps) {
      model.transpose(semitones);
      if (semitones === steps[0]) model.moveSelection({ ticks: 5 });  // a move in time keeps the pitch
      counts.push(model.channels[0].find((n) => n.att < 15).count);
    }
    assert.deepEqual(counts, want, `${count} by ${steps}`);
  }
});

test('a count set anew is the pitch a transposition starts from', () => {
  const model = new Editor(LIMITS, sound([tone(127, 4, 10)]));
  const id = idAt(model, 0, 0);
  model.select(id);
  model.transpose(12);
  model.change(id, { count: 64 });  // the inspector's count, as the note holds already: nothing changes
  model.change(id, { count: 65 });
  model.change(id, { count: 64 });
  model.transpose(-12);
  assert.equal(model.find(id).note.count, 128, 'from count 64\'s own pitch');
  model.change(id, { ticks: 20 });  // a length set keeps the pitch
  model.transpose(12);
  model.transpose(-12);
  assert.equal(model.find(id).note.count, 128);
});

test('the notes and their history are edited by id alone; the view\'s state stays through undo and redo', () => {
  const notes = new SoundModel(LIMITS, sound([A, B]));
  const first = new Set([idAt(notes, 0, 0)]);
  notes.move(first, { ticks: 5 });
  assert.deepEqual(notes.toSound().channels[0], [rest(0, 5), A, { ...B, ticks: 5 }]);
  const pasted = notes.paste(notes.clipOf(first), 40);
  assert.equal(pasted.length, 1);
  assert.deepEqual(notes.find(pasted[0]), { channel: 0, note: notes.channels[0].at(-1) });
  assert.deepEqual(notes.paste([], 40), [], 'an empty clip: nothing pasted');
  assert.deepEqual([notes.undo(), notes.undo(), notes.undo()], [true, true, false]);
  assert.deepEqual(notes.toSound(), sound([A, B]));

  const editor = new Editor(LIMITS, sound([A, B], [C]));
  editor.setCursor(30);
  editor.setGrid({ ticks: 6, steps: 3 });
  editor.setActive(1);
  editor.select(idAt(editor, 1, 0));
  editor.copy();
  editor.paste();
  const copy = [...editor.selectedIds];
  assert.equal(editor.find(copy[0]).note.start, 30, 'pasted at the cursor, the copy alone selected');
  editor.undo();
  const view = () => [editor.cursor, editor.grid, editor.active, editor.canPaste, editor.selectedCount];
  assert.deepEqual(view(), [30, { ticks: 6, steps: 3 }, 1, true, 0], 'undone: the copy gone from the selection, the rest kept');
  editor.redo();
  assert.deepEqual(view(), [30, { ticks: 6, steps: 3 }, 1, true, 0], 'redone: the notes back, the selection as it was');
  assert.notEqual(editor.find(copy[0]), null);
});
