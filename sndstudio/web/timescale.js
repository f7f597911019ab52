// The roll's time: px a tick (its zoom), the roll's width, the span of
// ticks drawn, the grid's lines and the ruler's labels.  viewPx is the
// width of the roll that the box shows (the box less the pitch axis).
// No DOM.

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
// Time labels at least this far apart.
export const LABEL_GAP_PX = 100;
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

// The grid's lines over span: {tick, bar} every step of grid.ticks, bar
// set each grid.steps steps; only the bars where steps would be closer
// than GRID_GAP_PX, none where bars would be too.
export function gridLines(span, tickPx, grid) {
  if (!grid || !(grid.ticks >= 1)) return [];
  const barTicks = grid.ticks * Math.max(1, grid.steps);
  const every = grid.ticks * tickPx >= GRID_GAP_PX ? grid.ticks : barTicks * tickPx >= GRID_GAP_PX ? barTicks : 0;
  const lines = [];
  if (!every) return lines;
  for (let tick = Math.ceil(span.from / every) * every; tick < span.to; tick += every)
    lines.push({ tick, bar: tick % barTicks === 0 });
  return lines;
}

const LABEL_SECONDS = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400];
const LABEL_PARTS = [1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30];

// Ticks between time labels: the first that puts them LABEL_GAP_PX apart
// at least, of the ticks that divide a second, then of 1, 2, 5, 10 s ...
// 1 day, then whole days.
export function labelStep(tickPx, ticksPerSecond) {
  const least = LABEL_GAP_PX / tickPx;
  const part = LABEL_PARTS.find((t) => t >= least && ticksPerSecond % t === 0 && t < ticksPerSecond);
  if (part) return part;
  const seconds = LABEL_SECONDS.find((s) => s * ticksPerSecond >= least);
  return ticksPerSecond * (seconds ?? 86400 * Math.ceil(least / ticksPerSecond / 86400));
}

// The tick of each label over span.
export function labelsIn(span, tickPx, ticksPerSecond) {
  const step = labelStep(tickPx, ticksPerSecond), ticks = [];
  for (let t = Math.ceil(span.from / step) * step; t < span.to; t += step) ticks.push(t);
  return ticks;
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

// A label's text: the time on a whole second, else the tick within it.
export function tickLabel(tick, ticksPerSecond) {
  const within = tick % ticksPerSecond;
  return within ? String(within) : timeLabel(tick / ticksPerSecond);
}
