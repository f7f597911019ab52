// The rules of hearing the sound as the studio's four tracks (POST
// /api/pcm): the frames of the ticks, the spans fetched, the plan of a
// play (a first pass from where it starts, then the loop's passes), the
// pieces of spans each pass plays, what a track depends on, the loop's
// span, the length's text and the WAV the studio answers.  No DOM, no
// audio.
//
// Frames are the studio's, RATE a second; the frame of tick t is
// floor(t * RATE / ticksPerSecond).  Spans lie on a grid of SPAN_TICKS,
// but for the first of a play, which runs from where it starts to a line
// of the grid SPAN_TICKS / 2 on at least, so that a play starts on a short
// fetch.  A plan's frames are counted from its start ("elapsed").

import { isTone } from './note.js';

export const RATE = 44100;
export const TRACKS = 4;
const NOISE = 3;
const TONE_3 = 2;
// The noise rate that plays at tone 3's pitch.
const TONE_3_RATE = 3;
export const SPAN_TICKS = 120;
const FIRST_LEAST_TICKS = SPAN_TICKS / 2;

export function frameOf(tick, ticksPerSecond = 60) { return Math.floor((tick * RATE) / ticksPerSecond); }

// The spans that cover ticks [from, to), in order, each {from, to}; the
// first from `from` itself where quick is set, else the grid's span that
// holds it.
export function spansOf(from, to, quick = false) {
  const spans = [];
  if (from >= to) return spans;
  let at = from;
  if (quick && from % SPAN_TICKS) {
    let end = Math.ceil(from / SPAN_TICKS) * SPAN_TICKS;
    if (end - from < FIRST_LEAST_TICKS) end += SPAN_TICKS;
    spans.push({ from, to: end });
    at = end;
  } else {
    at = Math.floor(from / SPAN_TICKS) * SPAN_TICKS;
  }
  for (; at < to; at += SPAN_TICKS) spans.push({ from: at, to: at + SPAN_TICKS });
  return spans;
}

// The span a loop repeats: from the earliest start of the selection
// (model.selection's {note}s) to its latest end, or the whole sound of
// soundTicks where nothing is selected or that spans no tick; null where
// the sound has none.
export function loopSpan(selection, soundTicks) {
  let from = Infinity, to = -Infinity;
  for (const { note } of selection) {
    from = Math.min(from, note.start);
    to = Math.max(to, note.start + note.ticks);
  }
  if (to > from) return { from, to };
  return soundTicks > 0 ? { from: 0, to: soundTicks } : null;
}

// A play from the sound's frame startFrame: {start (the frame), loop
// (ticks {from, to}, or null), quick (its first span starts at start, a
// tick's frame)}.  With a loop it starts there where startFrame lies in
// the loop or before it, else at the loop's start.
export function planOf(startFrame, loop, quick = false, ticksPerSecond = 60) {
  if (loop && startFrame >= frameOf(loop.to, ticksPerSecond))
    return { start: frameOf(loop.from, ticksPerSecond), loop, quick };
  return { start: startFrame, loop, quick };
}

// Pass k of plan: {index, from, to (the sound's frames), at (its elapsed
// frame)}: pass 0 from the plan's start to the loop's end or the sound's
// (endTicks), then each pass the loop (what of it the sound still holds).
function passOf(plan, k, endTicks, perSecond) {
  const loop = plan.loop, loopTo = loop && Math.min(loop.to, endTicks);
  const first = { index: 0, from: plan.start, to: frameOf(loop ? loopTo : endTicks, perSecond), at: 0 };
  if (k === 0) return first;
  const from = frameOf(Math.min(loop.from, loopTo), perSecond), to = frameOf(loopTo, perSecond);
  return { index: k, from, to, at: first.to - first.from + (k - 1) * (to - from) };
}

// The sound's frame plan plays at elapsed frame e (>= 0), or null where
// it is past the end of a plan with no loop.
export function frameAt(plan, e, endTicks, perSecond = 60) {
  const first = passOf(plan, 0, endTicks, perSecond);
  if (e < first.to - first.from) return first.from + e;
  if (!plan.loop) return null;
  const second = passOf(plan, 1, endTicks, perSecond), frames = second.to - second.from;
  if (frames <= 0) return null;
  return second.from + ((e - second.at) % frames);
}

// The pieces plan plays over elapsed frames [fromE, toE): {id, span, at
// (its elapsed frame), offset (frames into the span), frames}, in order.
// id names a span of a pass; the span is in ticks.
export function piecesIn(plan, fromE, toE, endTicks, perSecond = 60) {
  const pieces = [], first = passOf(plan, 0, endTicks, perSecond), firstFrames = first.to - first.from;
  const second = plan.loop && passOf(plan, 1, endTicks, perSecond), loopFrames = second ? second.to - second.from : 0;
  let k = loopFrames > 0 && fromE >= firstFrames ? 1 + Math.floor((fromE - firstFrames) / loopFrames) : 0;
  for (; ; k++) {
    const pass = passOf(plan, k, endTicks, perSecond);
    if (pass.at >= toE || pass.to <= pass.from) break;
    const fromTick = Math.floor((pass.from * perSecond) / RATE), toTick = Math.ceil((pass.to * perSecond) / RATE);
    for (const span of spansOf(fromTick, toTick, k === 0 && plan.quick)) {
      const spanFrom = frameOf(span.from, perSecond);
      const begin = Math.max(spanFrom, pass.from), end = Math.min(frameOf(span.to, perSecond), pass.to);
      const at = pass.at + begin - pass.from;
      if (at >= toE) break;
      if (end > begin && at + end - begin > fromE)
        pieces.push({ id: k + ':' + span.from, span, at, offset: begin - spanFrom, frames: end - begin });
    }
    if (!plan.loop) break;
  }
  return pieces;
}

// What a track depends on, as a key: the notes of channel c of channels
// (the model's lists) that start by tick `to` (a change sounds a few
// frames early), for the noise tone 3's pitches and times too where a
// noise note plays at tone 3's pitch, and the tick the span ends at
// (clipped to the sound's end: a channel that ends rings a little on).
export function trackKey(channels, c, span, endTicks) {
  const own = hashesOf(channels[c]);
  let key = Math.min(span.to, endTicks) + ':' + prefixKey(own, own.all, span.to);
  if (c === NOISE && own.onTone3) {
    const tone3 = hashesOf(channels[TONE_3]);
    key += ':' + prefixKey(tone3, tone3.pitches, span.to);
  }
  return key;
}

// Two 32-bit hashes (FNV-1a's step, with two primes) of a list's fields,
// note after note.
const PRIMES = [0x01000193, 0x5bd1e995];

function mixed(hash, values) {
  for (const value of values) for (let i = 0; i < 2; i++) hash[i] = Math.imul(hash[i] ^ value, PRIMES[i]) >>> 0;
  return hash[0] + '.' + hash[1];
}

// Each list's starts and the keys of its notes up to each (all: every
// field; pitches: pitch and ticks), made once a list (lists never change).
const hashes = new WeakMap();

function hashesOf(list) {
  let kept = hashes.get(list);
  if (kept) return kept;
  const all = [0x811c9dc5, 0x811c9dc5], pitch = [0x811c9dc5, 0x811c9dc5], raw = (text) => [...text].map((ch) => ch.charCodeAt(0));
  kept = { starts: [], all: [], pitches: [], onTone3: false };
  for (const n of list) {
    const tone = isTone(n) ? n.count : 0x10000 | (n.white ? 0x100 : 0) | n.rate;
    kept.starts.push(n.start);
    kept.pitches.push(mixed(pitch, [tone, n.ticks]));
    kept.all.push(mixed(all, [tone, n.ticks, n.att, ...(n.raw === undefined ? [] : raw(n.raw))]));
    kept.onTone3 ||= !isTone(n) && n.rate === TONE_3_RATE;
  }
  hashes.set(list, kept);
  return kept;
}

// The key of the notes of a list (its hashesOf) that start by tick `to`,
// of keys (its all or its pitches): their count and their hash.
function prefixKey({ starts }, keys, to) {
  let low = 0, high = starts.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (starts[mid] <= to) low = mid + 1; else high = mid;
  }
  return low ? low + '.' + keys[low - 1] : '0';
}

// The channels of an entry ({tracks: [{key} or undefined] x 4}, or
// undefined) whose tracks are missing or not those of keys (their keys now).
export function staleChannels(entry, keys) {
  const stale = [];
  for (let c = 0; c < TRACKS; c++) if (entry?.tracks[c]?.key !== keys[c]) stale.push(c);
  return stale;
}

// "0:04.7": ticks as minutes, seconds and tenths (hours before them from
// an hour on), to the nearest tenth.
export function lengthText(ticks, ticksPerSecond = 60) {
  const tenths = Math.round((ticks * 10) / ticksPerSecond);
  const seconds = Math.floor(tenths / 10) % 60, minutes = Math.floor(tenths / 600), hours = Math.floor(minutes / 60);
  const clock = String(seconds).padStart(2, '0') + '.' + (tenths % 10);
  return hours ? hours + ':' + String(minutes % 60).padStart(2, '0') + ':' + clock : minutes + ':' + clock;
}

// The tracks of a WAV file's bytes (an ArrayBuffer of 16-bit PCM):
// {rate, frames, tracks: a Float32Array of samples (-1 to 1) for each of
// its channels}; only the channels of `wanted` are read, the others are
// null.  Throws where it is no such WAV.
export function wavTracks(bytes, wanted = null) {
  const view = new DataView(bytes);
  const tag = (at) => String.fromCharCode(...new Uint8Array(bytes, at, 4));
  if (bytes.byteLength < 12 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE') throw new Error('the studio answered no WAV');
  let format = null;
  for (let at = 12; at + 8 <= bytes.byteLength;) {
    const id = tag(at), size = view.getUint32(at + 4, true), body = at + 8;
    if (id === 'fmt ') {
      format = { kind: view.getUint16(body, true), channels: view.getUint16(body + 2, true),
        rate: view.getUint32(body + 4, true), bits: view.getUint16(body + 14, true) };
    } else if (id === 'data') {
      if (!format || format.bits !== 16 || (format.kind !== 1 && format.kind !== 0xfffe))
        throw new Error('the studio answered a WAV of no 16-bit PCM');
      return deinterleaved(view, body, Math.min(size, bytes.byteLength - body), format, wanted);
    }
    at = body + size + (size & 1);
  }
  throw new Error('the studio answered a WAV with no data');
}

function deinterleaved(view, at, size, { channels, rate }, wanted) {
  const frames = Math.floor(size / (2 * channels)), tracks = [];
  for (let c = 0; c < channels; c++) {
    if (wanted && !wanted.includes(c)) {
      tracks.push(null);
      continue;
    }
    const track = new Float32Array(frames);
    for (let f = 0, p = at + 2 * c; f < frames; f++, p += 2 * channels) track[f] = view.getInt16(p, true) / 32768;
    tracks.push(track);
  }
  return { rate, frames, tracks };
}
