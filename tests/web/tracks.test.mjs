// The rules of hearing the sound in spans of the studio's four tracks, in
// Node without a browser: the frames of ticks, the spans a play fetches
// and the pieces it plays (a loop's passes among them), the tracks an
// edit changes, the loop's span, the length's text and the WAV read.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { Editor } from '../../sndstudio/web/editor.js';
import {
  frameAt, frameOf, lengthText, loopSpan, piecesIn, planOf, spansOf, staleChannels, trackKey, wavTracks,
} from '../../sndstudio/web/tracks.js';
import { LIMITS } from './limits.mjs';

const tone = (count, att, ticks) => ({ count, att, ticks });
const noise = (white, rate, att, ticks) => ({ white, rate, att, ticks });
const spans = (...pairs) => pairs.map(([from, to]) => ({ from, to }));

test('the frame of a tick is floor(tick * 44100 / ticks a second)', () => {
  for (const [tick, perSecond, frame] of [[0, 60, 0], [1, 60, 735], [60, 60, 44100], [857 * 60, 60, 857 * 44100],
    [1, 50, 882], [1, 70, 630], [2, 70, 1260]])
    assert.equal(frameOf(tick, perSecond), frame, `tick ${tick} at ${perSecond} a second`);
});

test('a play fetches a short first span from where it starts, then spans of the grid', () => {
  const CASES = [
    // [from, to, quick, spans]
    [0, 300, true, spans([0, 120], [120, 240], [240, 360])],
    [90, 300, true, spans([90, 240], [240, 360])],        // 30 ticks to the grid's line: on to the next
    [50, 130, true, spans([50, 120], [120, 240])],
    [120, 121, true, spans([120, 240])],
    [90, 300, false, spans([0, 120], [120, 240], [240, 360])],
    [100, 100, true, []],
  ];
  for (const [from, to, quick, expected] of CASES)
    assert.deepEqual(spansOf(from, to, quick), expected, `${from} to ${to}${quick ? ', quick' : ''}`);
});

test('the pieces of a play: its spans from the cursor, then the loop\'s passes back to back', () => {
  const at = (tick) => frameOf(tick);
  const CASES = [
    // [label, plan, elapsed from, to, end ticks, pieces as [id, span from, at, offset, frames]]
    ['from tick 90 to the end', planOf(at(90), null, true), 0, Infinity, 300,
      [['0:90', 90, 0, 0, at(150)], ['0:240', 240, at(150), 0, at(60)]]],
    ['only those over the frames asked', planOf(at(90), null, true), at(150), at(151), 300,
      [['0:240', 240, at(150), 0, at(60)]]],
    ['a loop of 60 to 90 from tick 0', planOf(0, { from: 60, to: 90 }, true), 0, at(150), 480,
      [['0:0', 0, 0, 0, at(90)], ['1:0', 0, at(90), at(60), at(30)], ['2:0', 0, at(120), at(60), at(30)]]],
    ['a loop across spans, its tenth pass', planOf(0, { from: 100, to: 130 }, true), at(130 + 9 * 30), at(130 + 9 * 30 + 1), 480,
      [['10:0', 0, at(130 + 9 * 30), at(100), at(20)]]],
    ['a loop started after its end plays from its start', planOf(at(200), { from: 60, to: 90 }, true), 0, at(31), 480,
      [['0:60', 60, 0, 0, at(30)], ['1:0', 0, at(30), at(60), at(30)]]],
    ['a replan from a frame inside a tick', planOf(at(130) + 7, null, false), 0, at(200), 300,
      [['0:120', 120, 0, at(10) + 7, at(110) - 7], ['0:240', 240, at(110) - 7, 0, at(60)]]],
  ];
  for (const [label, plan, fromE, toE, end, expected] of CASES) {
    const pieces = piecesIn(plan, fromE, toE, end).map((p) => [p.id, p.span.from, p.at, p.offset, p.frames]);
    assert.deepEqual(pieces, expected, label);
  }
});

test('the frame played at an elapsed frame wraps at the loop\'s end and ends with the sound', () => {
  const at = (tick) => frameOf(tick), looped = planOf(0, { from: 60, to: 90 }, true), plain = planOf(at(90), null, true);
  const CASES = [
    [looped, 0, 0], [looped, at(90) - 1, at(90) - 1], [looped, at(90), at(60)], [looped, at(120) - 1, at(90) - 1],
    [looped, at(120) + 5, at(60) + 5], [plain, 0, at(90)], [plain, at(210) - 1, at(300) - 1], [plain, at(210), null],
  ];
  for (const [plan, e, frame] of CASES) assert.equal(frameAt(plan, e, 300), frame, `elapsed ${e}`);
});

test('the loop is the selection\'s span, else the whole sound', () => {
  const picked = (...notes) => notes.map(([start, ticks]) => ({ channel: 0, note: { start, ticks } }));
  const CASES = [
    [picked([60, 30]), 480, { from: 60, to: 90 }],
    [picked([200, 40], [30, 10], [100, 150]), 480, { from: 30, to: 250 }],
    [picked(), 480, { from: 0, to: 480 }],
    [picked([50, 0]), 480, { from: 0, to: 480 }],  // a note of no ticks spans none
    [picked(), 0, null],
  ];
  for (const [selection, ticks, expected] of CASES) assert.deepEqual(loopSpan(selection, ticks), expected);
});

// The channels that need fetching again for each span after edit(model),
// from keys of the sound before it.
function refetched(sound, edit, spanList) {
  const model = new Editor(LIMITS, sound);
  const keysOf = (span) => [0, 1, 2, 3].map((c) => trackKey(model.channels, c, span, model.ticks()));
  const before = spanList.map((span) => ({ tracks: keysOf(span).map((key) => ({ key })) }));
  edit(model);
  return spanList.map((span, i) => staleChannels(before[i], keysOf(span)));
}

test('an edit makes only its channels\' tracks stale, from the span it sounds in on', () => {
  const grid = spans([0, 120], [120, 240], [240, 360]);
  const busy = {
    channels: [[tone(254, 2, 100), tone(200, 2, 20), tone(254, 2, 180)], [tone(300, 3, 60), tone(320, 3, 240)],
      [tone(400, 4, 150), tone(450, 4, 150)], [noise(true, 3, 3, 200), noise(false, 1, 3, 100)]],
  };
  const note = (model, c, i) => model.channels[c][i].id;
  const CASES = [
    ['nothing changed', () => {}, [[], [], []]],
    ['tone 2 at 60 a row up', (m) => m.change(note(m, 1, 1), { count: 280 }), [[1], [1], [1]]],
    ['tone 1\'s note at 100 longer', (m) => m.change(note(m, 0, 1), { ticks: 50 }), [[0], [0], [0]]],
    // A change at a span's end sounds a few frames before it.
    ['tone 1\'s note at 120 a row up', (m) => m.change(note(m, 0, 2), { count: 240 }), [[0], [0], [0]]],
    ['tone 1\'s note at 120 a row up, after a span ending at 110', (m) => m.change(note(m, 0, 2), { count: 240 }),
      [[], [0]], spans([0, 110], [110, 230])],
    // The noise at rate 3 plays at tone 3's pitch, whatever tone 3's attenuation.
    ['tone 3\'s pitch at 150', (m) => m.change(note(m, 2, 1), { count: 500 }), [[], [2, 3], [2, 3]]],
    ['tone 3\'s attenuation at 150', (m) => m.change(note(m, 2, 1), { att: 9 }), [[], [2], [2]]],
    ['the noise\'s at 200', (m) => m.change(note(m, 3, 1), { att: 1 }), [[], [3], [3]]],
    // The same notes made anew (a drag back where it began) change nothing.
    ['tone 1 moved and moved back', (m) => {
      m.select(note(m, 0, 0));
      m.moveSelection({ semitones: 1 });
      m.moveSelection({ semitones: -1 });
    }, [[], [], []]],
    // A sound made longer: the span that held its end rings on past it.
    ['a note after the end', (m) => m.add(0, 300, { count: 100 }, 40), [[], [], [0, 1, 2, 3]]],
  ];
  for (const [label, edit, expected, spanList = grid] of CASES)
    assert.deepEqual(refetched(busy, edit, spanList), expected, label);
  const plain = { channels: [[tone(254, 2, 300)], [], [tone(400, 4, 300)], [noise(true, 1, 3, 300)]] };
  assert.deepEqual(refetched(plain, (m) => m.change(m.channels[2][0].id, { count: 500 }), grid), [[2], [2], [2]],
    'a noise off tone 3\'s pitch keeps its tracks when tone 3 changes');
});

test('the tracks of an entry are stale where missing or of other keys', () => {
  const entry = { tracks: [{ key: 'a' }, { key: 'b' }, undefined, { key: 'd' }] };
  const CASES = [[['a', 'b', 'c', 'd'], [2]], [['a', 'x', 'c', 'y'], [1, 2, 3]], [['a', 'b', undefined, 'd'], []]];
  for (const [keys, stale] of CASES) assert.deepEqual(staleChannels(entry, keys), stale);
  assert.deepEqual(staleChannels(undefined, ['a', 'b', 'c', 'd']), [0, 1, 2, 3]);
});

test('the length is minutes, seconds and tenths', () => {
  const CASES = [[0, '0:00.0'], [282, '0:04.7'], [285, '0:04.8'], [3597, '1:00.0'], [857 * 60, '14:17.0'],
    [3600 * 60 + 6, '1:00:00.1'], [36 * 3600 * 60, '36:00:00.0']];
  for (const [ticks, text] of CASES) assert.equal(lengthText(ticks, 60), text, `${ticks} ticks`);
  assert.equal(lengthText(50, 50), '0:01.0');
});

// A WAV file's bytes: a chunk of its own between fmt and data, as a
// writer may put one (odd-sized: padded), and frames of four tracks.
function wavOf(frames, { bits = 16, kind = 1, data = true } = {}) {
  const chunks = [];
  const chunk = (id, body) => chunks.push([id, body]);
  const fmt = new DataView(new ArrayBuffer(16));
  fmt.setUint16(0, kind, true);
  fmt.setUint16(2, 4, true);
  fmt.setUint32(4, 44100, true);
  fmt.setUint32(8, 44100 * 8, true);
  fmt.setUint16(12, 8, true);
  fmt.setUint16(14, bits, true);
  chunk('fmt ', new Uint8Array(fmt.buffer));
  chunk('LIST', new Uint8Array([1, 2, 3]));
  if (data) chunk('data', new Uint8Array(new Int16Array(frames.flat()).buffer));
  const size = 12 + chunks.reduce((n, [, body]) => n + 8 + body.length + (body.length & 1), 0);
  const bytes = new Uint8Array(size), view = new DataView(bytes.buffer);
  const tag = (at, id) => [...id].forEach((ch, i) => { bytes[at + i] = ch.charCodeAt(0); });
  tag(0, 'RIFF');
  view.setUint32(4, size - 8, true);
  tag(8, 'WAVE');
  let at = 12;
  for (const [id, body] of chunks) {
    tag(at, id);
    view.setUint32(at + 4, body.length, true);
    bytes.set(body, at + 8);
    at += 8 + body.length + (body.length & 1);
  }
  return bytes.buffer;
}

test('a four-track WAV is read track by track', () => {
  const frames = [[0, 16384, -32768, 1], [32767, -16384, 0, 2], [-1, 0, 8192, 3]];
  const read = wavTracks(wavOf(frames));
  assert.equal(read.rate, 44100);
  assert.equal(read.frames, 3);
  assert.deepEqual(read.tracks.map((t) => [...t]), [0, 1, 2, 3].map((c) => frames.map((f) => f[c] / 32768)));
  const some = wavTracks(wavOf(frames), [1, 3]);
  assert.deepEqual(some.tracks.map((t) => t && [...t]), [null, [0.5, -0.5, 0], null, [1, 2, 3].map((v) => v / 32768)]);
  for (const [label, options] of [['8-bit', { bits: 8 }], ['float', { kind: 3 }], ['no data', { data: false }]])
    assert.throws(() => wavTracks(wavOf(frames, options)), /WAV/, label);
  assert.throws(() => wavTracks(new TextEncoder().encode('{"error": "no"}').buffer), /no WAV/);
});
