// The roll's geometry, in SVG pixels: time runs left to right, each tone
// channel has a lane of semitone rows (pitch.js), the noise a lane of a
// row for each white rate, then each periodic one, under a ruler of time
// labels.  No DOM.

import { pitchOf } from './pitch.js';

export const RULER_PX = 16;
export const SEMITONES = 84;
export const SEMITONE_PX = 3;
export const NOISE_ROW_PX = 10;
const TONE_LANE_PX = SEMITONES * SEMITONE_PX + 6;
const NOISE = 3;

// Two pixels a tick, halved as often as a sound needs to stay within
// MAX_ROLL_PX: browsers lay out boxes up to about 2^25 px, and SVG
// coordinates are single floats, exact to a pixel up to 2^24.
export const TICK_PX = 2;
export const MAX_ROLL_PX = 2 ** 23;
export const MIN_ROLL_PX = 800;
// Room after a sound's end, to add notes there.
export const TAIL_SECONDS = 10;
// Time labels at least this far apart.
export const LABEL_GAP_PX = 100;

// The lanes of the chip that limits (GET /api/game) tells of.
export function lanesOf(limits) {
  const pitch = pitchOf(limits), rates = limits.noise_rates, noiseLanePx = 2 * rates * NOISE_ROW_PX;
  const laneTop = (channel) => RULER_PX + channel * TONE_LANE_PX;
  const laneHeight = (channel) => (channel === NOISE ? noiseLanePx : TONE_LANE_PX);
  // The noise lane's rows: white 0 to rates - 1, then periodic.
  const noiseRow = (note) => (note.white ? 0 : rates) + note.rate;
  const noiseOfRow = (row) => {
    const r = Math.max(0, Math.min(2 * rates - 1, row));
    return { white: r < rates, rate: r % rates };
  };
  return {
    pitch, laneTop, laneHeight, noiseRow, noiseOfRow,
    rollHeight: () => laneTop(NOISE) + noiseLanePx + 4,
    laneName: (channel) => (channel === NOISE ? 'noise' : 'tone ' + (channel + 1)),
    // The lane at y, or -1 (the ruler, or below the lanes).
    laneAt(y) {
      for (let c = 0; c <= NOISE; c++) if (y >= laneTop(c) && y < laneTop(c) + laneHeight(c)) return c;
      return -1;
    },
    // A tone row: the key of a count, from the lowest row up.
    rowOf: (count) => Math.max(0, Math.min(SEMITONES - 1, pitch.keyOf(count) - pitch.lowestKey)),
    countOfRow: (row) => pitch.countOfKey(pitch.lowestKey + Math.max(0, Math.min(SEMITONES - 1, row))),
    noteY(channel, note) {
      if (channel === NOISE) return laneTop(NOISE) + noiseRow(note) * NOISE_ROW_PX;
      return laneTop(channel) + (SEMITONES - 1 - this.rowOf(note.count)) * SEMITONE_PX;
    },
    noteHeight: (channel) => (channel === NOISE ? NOISE_ROW_PX - 1 : SEMITONE_PX),
    // What a click at y (in the lane's own pixels) in channel's lane adds.
    pitchAt(channel, y) {
      if (channel === NOISE) return noiseOfRow(Math.floor(y / NOISE_ROW_PX));
      return { count: this.countOfRow(SEMITONES - 1 - Math.floor(y / SEMITONE_PX)) };
    },
  };
}

// The horizontal scale of a sound that lasts soundTicks, ticksPerSecond
// ticks a second.
export function scaleOf(soundTicks, ticksPerSecond) {
  const ticks = soundTicks + TAIL_SECONDS * ticksPerSecond;
  let tickPx = TICK_PX;
  while (ticks * tickPx > MAX_ROLL_PX) tickPx /= 2;
  return { tickPx, width: Math.max(MIN_ROLL_PX, Math.ceil(ticks * tickPx)) };
}

// The ticks to draw for a box scrolled to scrollLeft, clientWidth wide:
// what shows and a box's width on either side, so that a scroll redraws
// once a box's width at most.
export function spanDrawn(scrollLeft, clientWidth, tickPx) {
  const margin = Math.max(clientWidth, MIN_ROLL_PX);
  return {
    from: Math.max(0, Math.floor((scrollLeft - margin) / tickPx)),
    to: Math.ceil((scrollLeft + clientWidth + margin) / tickPx),
  };
}
export function spanShown(scrollLeft, clientWidth, tickPx) {
  return { from: Math.max(0, Math.floor(scrollLeft / tickPx)), to: Math.ceil((scrollLeft + clientWidth) / tickPx) };
}
export function spanHolds(outer, inner) { return outer.from <= inner.from && inner.to <= outer.to; }

const LABEL_STEPS = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400];

// Seconds between time labels: the first step of 1, 2, 5, 10 s ... 1 day
// (then whole days) that puts them LABEL_GAP_PX apart at least.
export function labelStep(tickPx, ticksPerSecond) {
  const least = LABEL_GAP_PX / (tickPx * ticksPerSecond);
  const step = LABEL_STEPS.find((s) => s >= least);
  return step ?? 86400 * Math.ceil(least / 86400);
}

// The seconds of each label over span's ticks.
export function labelsIn(span, tickPx, ticksPerSecond) {
  const step = labelStep(tickPx, ticksPerSecond), seconds = [];
  for (let s = Math.ceil(span.from / ticksPerSecond / step) * step; s * ticksPerSecond < span.to; s += step)
    seconds.push(s);
  return seconds;
}

function twoDigits(n) { return String(n).padStart(2, '0'); }

// "7 s", "1:05", "2:00:00", "164 d 3:20:00".
export function timeLabel(seconds) {
  if (seconds < 60) return seconds + ' s';
  const d = Math.floor(seconds / 86400), h = Math.floor(seconds / 3600) % 24;
  const m = Math.floor(seconds / 60) % 60, s = seconds % 60;
  if (seconds < 3600) return m + ':' + twoDigits(s);
  const clock = h + ':' + twoDigits(m) + ':' + twoDigits(s);
  return d ? d + ' d ' + clock : clock;
}
