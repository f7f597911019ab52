// The roll's lanes, in the roll's SVG pixels from its top: a lane for
// each channel, one under another, each a head (its name), its rows and a
// strip of attenuation bars.  A tone lane's rows are semitones (MIDI keys,
// pitch.js), high at the top, over the keys its notes reach and an octave
// either way; the noise lane has a row for each white rate, then each
// periodic one.  No DOM.

import { pitchOf } from './pitch.js';

const NOISE = 3;
const CHANNELS = 4;
const OCTAVE = 12;

// Px a row: the default, and the zoom's bounds.
export const ROW_PX = 6;
export const LEAST_ROW_PX = 3;
export const MOST_ROW_PX = 24;
// Noise rows stay tall enough to hold their names.
export const LEAST_NOISE_ROW_PX = 12;
export const LANE_HEAD_PX = 20;
export const ATT_PX = 22;
export const LANE_GAP_PX = 6;
// Rows a tone lane shows at least, and where an empty one shows them.
export const LEAST_ROWS = 2 * OCTAVE;
export const EMPTY_LANE_KEY = 72;

// The keys the chip sounds, {low, high}: those of the lowest and the
// highest pitch.
export function chipKeys(pitch, limits) {
  return { low: pitch.keyOf(limits.max_count), high: pitch.keyOf(1) };
}

// The keys of a tone lane's rows, {low, high} (MIDI keys, both shown):
// from an octave under the lowest of notesKeys ({low, high}, or null for
// a lane with no note) to an octave over its highest, within chip's keys
// (chipKeys), LEAST_ROWS at least.
export function toneRows(notesKeys, chip) {
  let low = Math.max(chip.low, (notesKeys?.low ?? EMPTY_LANE_KEY) - OCTAVE);
  let high = Math.min(chip.high, (notesKeys?.high ?? EMPTY_LANE_KEY) + OCTAVE);
  if (high - low + 1 < LEAST_ROWS) {
    if (low === chip.low) high = Math.min(chip.high, low + LEAST_ROWS - 1);
    else low = Math.max(chip.low, high - LEAST_ROWS + 1);
  }
  return { low, high };
}

// The lowest and highest key of a tone channel's sounding notes, or null.
export function keysOf(list, pitch, silent) {
  let low = Infinity, high = -Infinity;
  for (const note of list) {
    if (note.att >= silent) continue;
    const key = pitch.keyOf(note.count);
    if (key < low) low = key;
    if (key > high) high = key;
  }
  return low <= high ? { low, high } : null;
}

// "white 0" .. "white 3", "periodic 0" .. "periodic 3": the noise rows.
export function noiseNames(rates) {
  const names = [];
  for (const kind of ['white', 'periodic']) for (let r = 0; r < rates; r++) names.push(kind + ' ' + r);
  return names;
}

// Row px after a zoom by factor: a whole number of px within the bounds,
// a px further at least where the factor asks for a change.
export function zoomedRowPx(rowPx, factor) {
  let next = Math.round(rowPx * factor);
  if (next === rowPx && factor !== 1) next += factor > 1 ? 1 : -1;
  return Math.max(LEAST_ROW_PX, Math.min(MOST_ROW_PX, next));
}

export function laneName(channel) { return channel === NOISE ? 'noise' : 'tone ' + (channel + 1); }

// The geometry of the lanes: rowPx a tone row, rows[c] each tone lane's
// {low, high} keys (toneRows).  Every y here is the roll's.
export function lanesOf(limits, { rowPx = ROW_PX, rows = [] } = {}) {
  const pitch = pitchOf(limits), rates = limits.noise_rates, silent = limits.silent;
  const noiseRowPx = Math.max(rowPx, LEAST_NOISE_ROW_PX);
  const lanes = [];
  for (let c = 0, top = 0; c < CHANNELS; c++) {
    const keys = c === NOISE ? null : rows[c] ?? toneRows(null, chipKeys(pitch, limits));
    const count = c === NOISE ? 2 * rates : keys.high - keys.low + 1;
    const px = c === NOISE ? noiseRowPx : rowPx, rowsTop = top + LANE_HEAD_PX, attTop = rowsTop + count * px;
    lanes.push({ channel: c, top, rowsTop, rowPx: px, rows: count, attTop, bottom: attTop + ATT_PX, keys });
    top = attTop + ATT_PX + LANE_GAP_PX;
  }
  const clamp = (v, low, high) => Math.max(low, Math.min(high, v));
  const noiseRow = (note) => (note.white ? 0 : rates) + note.rate;
  const noiseOfRow = (row) => {
    const r = clamp(row, 0, 2 * rates - 1);
    return { white: r < rates, rate: r % rates };
  };
  // The row (0 at the lane's top) at y, within the lane's rows.
  const rowAt = (c, y) => clamp(Math.floor((y - lanes[c].rowsTop) / lanes[c].rowPx), 0, lanes[c].rows - 1);
  const laneOfY = (y) => lanes.findIndex((l) => y >= l.top && y < l.bottom);
  return {
    pitch, rowPx, noiseRowPx, lanes, noiseRow, noiseOfRow, laneOfY, rowAt,
    height: lanes[NOISE].bottom + LANE_GAP_PX,
    // 'head', 'rows' or 'att' of the lane at y, or 'none'.
    partOfY(y) {
      const l = lanes[laneOfY(y)];
      if (!l) return 'none';
      return y < l.rowsTop ? 'head' : y < l.attTop ? 'rows' : 'att';
    },
    // The MIDI key of a tone lane's row (0 at the top), and the row of a key.
    keyOfRow: (c, row) => lanes[c].keys.high - row,
    rowOfKey: (c, key) => clamp(lanes[c].keys.high - key, 0, lanes[c].rows - 1),
    // A note's row, from the lane's top row.
    rowOfNote(c, note) { return c === NOISE ? noiseRow(note) : this.rowOfKey(c, pitch.keyOf(note.count)); },
    noteY(c, note) { return lanes[c].rowsTop + this.rowOfNote(c, note) * lanes[c].rowPx; },
    noteHeight: (c) => lanes[c].rowPx,
    // The pitch fields of the row at y: {count} on a tone lane, {white, rate} on the noise.
    pitchAt(c, y) {
      if (c === NOISE) return noiseOfRow(rowAt(c, y));
      return { count: pitch.countOfKey(this.keyOfRow(c, rowAt(c, y))) };
    },
    // The attenuation of a bar reaching up to y in channel c's strip: its
    // bottom 0 px tall at silent, its top full at 0; within 0 to silent - 1.
    attAt(c, y) {
      const tall = lanes[c].bottom - y;
      return clamp(Math.round(silent * (1 - tall / ATT_PX)), 0, silent - 1);
    },
    attBarPx: (att) => (ATT_PX * (silent - Math.min(att, silent))) / silent,
    // Rows moved by a rise of risePx (up positive) in channel c's lane.
    rowsOf: (risePx, c = 0) => Math.round(risePx / (c === NOISE ? noiseRowPx : rowPx)),
  };
}
