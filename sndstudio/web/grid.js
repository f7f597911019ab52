// Where the grid's lines and the bars fall and how times snap to them.  A
// grid is what the model's grid gives: {ticks, steps}, a step of whole
// ticks and a bar of steps, and, once a tempo is set, {tempo (beats a
// minute), meter (beats a bar), beat (ticks a beat, exact), value (a
// step's note value, NOTE_VALUES' name, or null: a step of ticks)}.  A
// step or a bar may then be a fraction of a tick, its lines on the nearest
// tick of each exact step.  Times are ticks; every answer is a whole tick,
// 0 or more.

// Beats a minute and beats a bar: their ranges, and what a grid takes
// where a note value is set before them.
export const TEMPO = { least: 20, most: 400, unset: 120 };
export const METER = { least: 1, most: 32, unset: 4 };

// A step's note values: [name, what the menu says, beats (quarters) a step].
export const NOTE_VALUES = [
  ['1/4', '1/4', 1], ['1/8', '1/8', 1 / 2], ['1/16', '1/16', 1 / 4], ['1/32', '1/32', 1 / 8],
  ['1/4t', '1/4 triplet', 2 / 3], ['1/8t', '1/8 triplet', 1 / 3], ['1/16t', '1/16 triplet', 1 / 6],
  ['1/32t', '1/32 triplet', 1 / 12],
];
const BEATS = new Map(NOTE_VALUES.map(([name, , beats]) => [name, beats]));

// Whether name is one of NOTE_VALUES.
export function isNoteValue(name) { return BEATS.has(name); }

// Ticks a beat at tempo beats a minute.
export function beatTicks(tempo, ticksPerSecond) { return ticksPerSecond * 60 / tempo; }

// Ticks a step of note value name (NOTE_VALUES) at beat ticks a beat.
export function valueTicks(name, beat) { return beat * BEATS.get(name); }

// The timing of a grid once fields ({tempo, meter, value}, each where it
// is given) are set over was's: {tempo, meter, beat, value}, or {} where
// none was ever set.  A tempo or meter out of range, or a value that is
// not a note value (nor null), leaves was's.
export function timingWith(was, { tempo, meter, value }, ticksPerSecond) {
  const inRange = (n, range) => Number.isFinite(n) && n >= range.least && n <= range.most;
  const now = {
    tempo: inRange(tempo, TEMPO) ? tempo : was.tempo,
    meter: Number.isInteger(meter) && inRange(meter, METER) ? meter : was.meter,
    value: value === null || isNoteValue(value) ? value : was.value,
  };
  if (now.tempo === undefined && now.meter === undefined && now.value === undefined) return {};
  now.tempo ??= TEMPO.unset;
  now.meter ??= METER.unset;
  now.value ??= null;
  return { tempo: now.tempo, meter: now.meter, beat: beatTicks(now.tempo, ticksPerSecond), value: now.value };
}

// The exact step of the grid, in ticks.
export function stepTicks(grid) { return grid.value && grid.beat ? valueTicks(grid.value, grid.beat) : grid.ticks; }

// The exact length of a bar, in ticks: the meter's beats, or (no tempo
// set) the grid's steps.
export function barTicks(grid) { return grid.beat ? grid.beat * grid.meter : stepTicks(grid) * Math.max(1, grid.steps); }

// The exact length of a beat, in ticks: a step where no tempo is set.
export function beatOf(grid) { return grid.beat ?? stepTicks(grid); }

// The tick of line k.
export function lineAt(grid, k) { return Math.round(k * stepTicks(grid)); }

// The tick of bar k (bar 0 at tick 0), and of beat k.
export function barAt(grid, k) { return Math.round(k * barTicks(grid)); }
export function beatAt(grid, k) { return Math.round(k * beatOf(grid)); }

// The number of the mark at or before tick of marks at(k).
function markBefore(at, exact, tick) {
  let k = Math.floor(tick / exact);
  while (k > 0 && at(k) > tick) k--;
  while (at(k + 1) <= tick) k++;
  return Math.max(0, k);
}

function lineBefore(grid, tick) { return markBefore((k) => lineAt(grid, k), stepTicks(grid), tick); }

// The line at or before tick.
export function floorLine(grid, tick) { return lineAt(grid, lineBefore(grid, Math.max(0, tick))); }

// The line nearest tick (the later of two as near).
export function snap(grid, tick) {
  const k = lineBefore(grid, Math.max(0, tick)), low = lineAt(grid, k), high = lineAt(grid, k + 1);
  return tick - low < high - tick ? low : high;
}

// The first line after tick.
export function nextLine(grid, tick) { return lineAt(grid, lineBefore(grid, Math.max(0, tick)) + 1); }

// The last line before tick (0 at the start).
export function prevLine(grid, tick) {
  if (tick <= 0) return 0;
  const k = lineBefore(grid, tick), at = lineAt(grid, k);
  return at < tick ? at : lineAt(grid, Math.max(0, k - 1));
}

// Where tick falls: {bar, beat}, each counted from 1 (bar 1 beat 1 at
// tick 0), beats counted from the bar's first.
export function barBeatOf(grid, tick) {
  const t = Math.max(0, tick), bar = markBefore((k) => barAt(grid, k), barTicks(grid), t);
  const beat = markBefore((k) => beatAt(grid, k), beatOf(grid), t);
  const first = markBefore((k) => beatAt(grid, k), beatOf(grid), barAt(grid, bar));
  return { bar: bar + 1, beat: beat - first + 1 };
}
