// The roll's geometry, in SVG pixels: time runs left to right, each tone
// channel has a lane of semitones, the noise a lane of eight rows (white
// 0-3, then periodic 0-3), under a ruler of time labels.  No DOM.

import { semitoneOf, countOfSemitone } from './pitch.js';

export const TICKS_PER_SECOND = 60;
export const RULER_PX = 16;
export const SEMITONES = 84;
export const SEMITONE_PX = 3;
export const NOISE_ROW_PX = 10;
const TONE_LANE_PX = SEMITONES * SEMITONE_PX + 6;
const NOISE_LANE_PX = 8 * NOISE_ROW_PX;
const NOISE = 3;

// Two pixels a tick, halved as often as a sound needs to stay within
// MAX_ROLL_PX: browsers lay out boxes up to about 2^25 px, and SVG
// coordinates are single floats, exact to a pixel up to 2^24.
export const TICK_PX = 2;
export const MAX_ROLL_PX = 2 ** 23;
export const MIN_ROLL_PX = 800;
// Room after a sound's end, to add notes there: 10 s.
export const TAIL_TICKS = 600;
// Time labels at least this far apart.
export const LABEL_GAP_PX = 100;

export function laneTop(channel) { return RULER_PX + channel * TONE_LANE_PX; }
export function laneHeight(channel) { return channel === NOISE ? NOISE_LANE_PX : TONE_LANE_PX; }
export function rollHeight() { return laneTop(NOISE) + NOISE_LANE_PX + 4; }
export function laneName(channel) { return channel === NOISE ? 'noise' : 'tone ' + (channel + 1); }

// The lane at y, or -1 (the ruler, or below the lanes).
export function laneAt(y) {
  for (let c = 0; c <= NOISE; c++) if (y >= laneTop(c) && y < laneTop(c) + laneHeight(c)) return c;
  return -1;
}

// The noise lane's rows: white 0 to 3, then periodic 0 to 3.
export function noiseRow(note) { return (note.white ? 0 : 4) + note.rate; }
export function noiseOfRow(row) {
  const r = Math.max(0, Math.min(7, row));
  return { white: r < 4, rate: r % 4 };
}

export function noteY(channel, note) {
  if (channel === NOISE) return laneTop(NOISE) + noiseRow(note) * NOISE_ROW_PX;
  const s = Math.max(0, Math.min(SEMITONES - 1, Math.round(semitoneOf(note.count))));
  return laneTop(channel) + (SEMITONES - 1 - s) * SEMITONE_PX;
}
export function noteHeight(channel) { return channel === NOISE ? NOISE_ROW_PX - 1 : SEMITONE_PX; }

// What a click at y (in the lane's own pixels) in channel's lane adds.
export function pitchAt(channel, y) {
  if (channel === NOISE) return noiseOfRow(Math.floor(y / NOISE_ROW_PX));
  return { count: countOfSemitone(SEMITONES - 1 - Math.floor(y / SEMITONE_PX)) };
}

// The horizontal scale of a sound that lasts soundTicks.
export function scaleOf(soundTicks) {
  const ticks = soundTicks + TAIL_TICKS;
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
export function labelStep(tickPx) {
  const least = LABEL_GAP_PX / (tickPx * TICKS_PER_SECOND);
  const step = LABEL_STEPS.find((s) => s >= least);
  return step ?? 86400 * Math.ceil(least / 86400);
}

// The seconds of each label over span's ticks.
export function labelsIn(span, tickPx) {
  const step = labelStep(tickPx), seconds = [];
  for (let s = Math.ceil(span.from / TICKS_PER_SECOND / step) * step; s * TICKS_PER_SECOND < span.to; s += step)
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
