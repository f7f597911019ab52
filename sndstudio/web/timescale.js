// The roll's time: px a tick (its zoom), the roll's width, the span of
// ticks drawn, the grid's lines, the ruler's bars and beats, and time
// labels.  viewPx is the width of the roll that the box shows (the box
// less the pitch axis).  No DOM.

import { barAt, barBeatOf, barTicks, beatAt, beatOf, lineAt, stepTicks } from './grid.js';

// Browsers lay out boxes up to about 2^25 px, and SVG coordinates are
// single floats, exact to a pixel up to 2^24: the roll stays within
// MAX_ROLL_PX, so px a tick is at most what puts its whole width there.
export const MAX_ROLL_PX = 2 ** 23;
export const MOST_TICK_PX = 32;
// A sound opened is fitted to the box unless that is less than this.
export const OPEN_TICK_PX = 0.25;
// A box's width at least is drawn on either side of what shows.
export const MIN_ROLL_PX = 800;
// Room after a sound's end, to add notes there.
export const TAIL_SECONDS = 10;
// Grid lines at least this far apart.
export const GRID_GAP_PX = 4;

// Ticks the roll lasts: the sound and its tail.
export function rollTicks(soundTicks, ticksPerSecond) { return soundTicks + TAIL_SECONDS * ticksPerSecond; }

// Px a tick that shows the whole sound (a second at least) in viewPx.
export function fitTickPx(soundTicks, ticksPerSecond, viewPx) {
  return Math.max(1, viewPx) / Math.max(soundTicks, ticksPerSecond);
}

// {least, most} px a tick: at most MOST_TICK_PX and what keeps the roll
// within MAX_ROLL_PX; at least the fit, or OPEN_TICK_PX where that is
// less (room to write a short sound on).
export function tickPxBounds(soundTicks, ticksPerSecond, viewPx) {
  const most = Math.min(MOST_TICK_PX, MAX_ROLL_PX / rollTicks(soundTicks, ticksPerSecond));
  const fit = fitTickPx(soundTicks, ticksPerSecond, viewPx);
  return { least: Math.min(most, fit, OPEN_TICK_PX), most };
}

export function clampTickPx(tickPx, bounds) { return Math.max(bounds.least, Math.min(bounds.most, tickPx)); }

// Px a tick of a sound just opened: the fit where that is OPEN_TICK_PX or
// more, else OPEN_TICK_PX, within the bounds.
export function openTickPx(soundTicks, ticksPerSecond, viewPx) {
  const fit = fitTickPx(soundTicks, ticksPerSecond, viewPx);
  return clampTickPx(Math.max(fit, OPEN_TICK_PX), tickPxBounds(soundTicks, ticksPerSecond, viewPx));
}

// The roll's width in px: the sound and its tail, the view at least.
export function rollWidth(soundTicks, ticksPerSecond, tickPx, viewPx) {
  return Math.max(Math.ceil(viewPx), Math.ceil(rollTicks(soundTicks, ticksPerSecond) * tickPx));
}

// The box's scrollLeft that shows tick at viewX px from the view's left
// edge, at tickPx (0 at least: the roll starts at tick 0).
export function scrollKeeping(tick, tickPx, viewX) { return Math.max(0, tick * tickPx - viewX); }

// {tickPx, scrollLeft} after a zoom by factor within bounds that keeps
// tick at viewX px from the view's left edge.
export function zoomAround(tickPx, factor, bounds, tick, viewX) {
  const zoomed = clampTickPx(tickPx * factor, bounds);
  return { tickPx: zoomed, scrollLeft: scrollKeeping(tick, zoomed, viewX) };
}

// The ticks to draw for a box scrolled to scrollLeft, showing viewPx of
// the roll: what shows and a box's width on either side, so that a scroll
// redraws once a box's width at most.
export function spanDrawn(scrollLeft, viewPx, tickPx) {
  const margin = Math.max(viewPx, MIN_ROLL_PX);
  return {
    from: Math.max(0, Math.floor((scrollLeft - margin) / tickPx)),
    to: Math.ceil((scrollLeft + viewPx + margin) / tickPx),
  };
}
export function spanShown(scrollLeft, viewPx, tickPx) {
  return { from: Math.max(0, Math.floor(scrollLeft / tickPx)), to: Math.ceil((scrollLeft + viewPx) / tickPx) };
}
export function spanHolds(outer, inner) { return outer.from <= inner.from && inner.to <= outer.to; }

// The grid's lines over span (grid.js's grid): {tick, bar} on each step
// (grid.js lineAt) and each bar (barAt), bar set on a bar's; only the
// beats and bars where steps would be closer than GRID_GAP_PX, only the
// bars where beats would be too, none where bars would be.
export function gridLines(span, tickPx, grid) {
  if (!grid || !(stepTicks(grid) > 0)) return [];
  const step = stepTicks(grid), beat = beatOf(grid), bar = barTicks(grid);
  const apart = (ticks) => ticks * tickPx >= GRID_GAP_PX;
  const lines = new Map();
  const mark = (exact, at, isBar) => {
    for (let k = Math.max(0, Math.floor(span.from / exact)); ; k++) {
      const tick = at(k);
      if (tick >= span.to) break;
      if (tick >= span.from) lines.set(tick, isBar || lines.get(tick) === true);
    }
  };
  if (!apart(bar)) return [];
  mark(bar, (k) => barAt(grid, k), true);
  if (apart(step)) mark(step, (k) => lineAt(grid, k), false);
  else if (grid.beat && apart(beat)) mark(beat, (k) => beatAt(grid, k), false);
  return [...lines].sort((a, b) => a[0] - b[0]).map(([tick, isBar]) => ({ tick, bar: isBar }));
}

// Bars numbered at least this far apart on the ruler, beats marked at
// least this far apart.
export const BAR_LABEL_GAP_PX = 60;
export const BEAT_MARK_GAP_PX = 6;

// Bars between the ruler's numbers: the first of 1, 2, 4, 8 ... that puts
// them BAR_LABEL_GAP_PX apart.
export function barLabelEvery(tickPx, grid) {
  let every = 1;
  while (every * barTicks(grid) * tickPx < BAR_LABEL_GAP_PX && every < 2 ** 40) every *= 2;
  return every;
}

// The ruler's marks over span: labels [{tick, text}] (each bar numbered
// from 1 at tick 0, every barLabelEvery bars), bars [tick] (every bar,
// where they are GRID_GAP_PX apart; else those labelled) and beats [tick]
// (the beats within bars, where BEAT_MARK_GAP_PX apart).
export function rulerMarks(span, tickPx, grid) {
  const marks = { labels: [], bars: [], beats: [] };
  if (!grid || !(barTicks(grid) > 0)) return marks;
  const bar = barTicks(grid), beat = beatOf(grid), every = barLabelEvery(tickPx, grid);
  const allBars = bar * tickPx >= GRID_GAP_PX;
  for (let k = Math.max(0, Math.floor(span.from / bar)); barAt(grid, k) < span.to; k++) {
    const tick = barAt(grid, k);
    if (tick < span.from) continue;
    if (k % every === 0) marks.labels.push({ tick, text: String(k + 1) });
    if (allBars || k % every === 0) marks.bars.push(tick);
  }
  if (beat * tickPx >= BEAT_MARK_GAP_PX) {
    const beats = grid.beat ? grid.meter : Math.max(1, grid.steps);
    for (let k = Math.max(0, Math.floor(span.from / beat)); beatAt(grid, k) < span.to; k++)
      if (k % beats && beatAt(grid, k) >= span.from) marks.beats.push(beatAt(grid, k));
  }
  return marks;
}

// What the ruler tells of the time at tick: "bar 3 beat 2 · 4.50 s",
// "bar 40 beat 1 · 1:18.00".
export function timeAt(grid, tick, ticksPerSecond) {
  const { bar, beat } = barBeatOf(grid, tick), seconds = tick / ticksPerSecond;
  const clock = seconds < 60 ? seconds.toFixed(2) + ' s'
    : Math.floor(seconds / 60) + ':' + (seconds % 60).toFixed(2).padStart(5, '0');
  return 'bar ' + bar + ' beat ' + beat + ' \u00b7 ' + clock;
}

