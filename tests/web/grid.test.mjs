// The grid's lines, in Node: whole-tick steps and fractional ones, each
// line on the nearest tick of its exact step, and snapping to them; the
// bars and note values at a tempo, as the model's grid carries them, the
// lines drawn and the ruler's bars.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { barAt, floorLine, lineAt, nextLine, prevLine, snap } from '../../sndstudio/web/grid.js';
import { Editor } from '../../sndstudio/web/editor.js';
import { BAR_LABEL_GAP_PX, gridLines, rulerMarks, timeAt } from '../../sndstudio/web/timescale.js';
import { LIMITS } from './limits.mjs';

test('times snap to the nearest line, and step to the lines either side', () => {
  const whole = { ticks: 15 };
  const cases = [
    // tick, snap, floor, next, prev
    [0, 0, 0, 15, 0], [7, 0, 0, 15, 0], [8, 15, 0, 15, 0], [15, 15, 15, 30, 0], [22, 15, 15, 30, 15],
    [23, 30, 15, 30, 15], [44, 45, 30, 45, 30],
  ];
  for (const [tick, near, floor, next, prev] of cases) {
    assert.deepEqual([snap(whole, tick), floorLine(whole, tick), nextLine(whole, tick), prevLine(whole, tick)],
      [near, floor, next, prev], 'tick ' + tick);
  }
});

test('a fractional step puts each line on the nearest tick of its exact step', () => {
  const third = { ticks: 10 / 3 };  // lines at 0, 3, 7, 10, 13, 17, 20
  const lines = [];
  for (let t = 0; t < 20; t = nextLine(third, t)) lines.push(t);
  assert.deepEqual(lines, [0, 3, 7, 10, 13, 17]);
  assert.deepEqual([snap(third, 5), snap(third, 4), floorLine(third, 9), prevLine(third, 10)], [7, 3, 7, 7]);
});

// A grid at tempo beats a minute, meter beats a bar, stepping by value
// (null: ticks), as the model gives it.
function timed(tempo, meter, value, ticks = 15) {
  const model = new Editor(LIMITS);
  model.setGrid({ ticks });
  model.setGrid({ tempo, meter, value });
  return model.grid;
}

// The first n of marks at(k).
const first = (n, at) => Array.from({ length: n }, (_, k) => at(k));

test('at a tempo, bars fall every meter beats and a note value\'s lines on the nearest tick of each step', () => {
  const cases = [
    // tempo, meter, value, the first bars, the first lines, the step's whole ticks
    [120, 4, '1/8', [0, 120, 240, 360], [0, 15, 30, 45, 60, 75, 90], 15],
    [100, 3, '1/16', [0, 108, 216, 324], [0, 9, 18, 27, 36, 45, 54], 9],
    [90, 4, '1/8t', [0, 160, 320, 480], [0, 13, 27, 40, 53, 67, 80], 13],
    [130, 4, '1/16', [0, 111, 222, 332], [0, 7, 14, 21, 28, 35, 42], 7],
    [140, 7, '1/32t', [0, 180, 360, 540], [0, 2, 4, 6, 9, 11, 13], 2],
    [60, 2, '1/4', [0, 120, 240, 360], [0, 60, 120, 180, 240, 300, 360], 60],
    [120, 4, null, [0, 120, 240, 360], [0, 7, 14, 21, 28, 35, 42], 7],  // a grid of 7 ticks
  ];
  for (const [tempo, meter, value, bars, lines, ticks] of cases) {
    const grid = timed(tempo, meter, value, 7), label = `${tempo} ${meter} ${value}`;
    assert.deepEqual(first(4, (k) => barAt(grid, k)), bars, label);
    assert.deepEqual(first(7, (k) => lineAt(grid, k)), lines, label);
    const walked = [0];
    while (walked.length < lines.length) walked.push(nextLine(grid, walked.at(-1)));
    assert.deepEqual(walked, lines, label + ': nextLine walks the lines');
    assert.equal(grid.ticks, ticks, label + ': the step\'s whole ticks');
  }
  assert.deepEqual([snap(timed(90, 4, '1/8t'), 20), snap(timed(90, 4, '1/8t'), 21)], [27, 27]);
  assert.deepEqual([floorLine(timed(130, 4, '1/16'), 41), prevLine(timed(130, 4, '1/16'), 42)], [35, 35]);
});

test('the model\'s grid: a tempo, a meter and a note value set it, a tick step set alone returns to ticks', () => {
  const model = new Editor(LIMITS);
  model.setGrid({ ticks: 10 });
  assert.deepEqual(model.grid, { ticks: 10, steps: 4 }, 'no timing until one is set');
  model.setGrid({ value: '1/16' });
  assert.deepEqual(model.grid, { ticks: 8, steps: 4, tempo: 120, meter: 4, beat: 30, value: '1/16' },
    '120 a minute, 4 a bar, where only a value was given; ticks the step\'s nearest');
  model.setGrid({ tempo: 150 });
  assert.equal(model.grid.ticks, 6);
  for (const refused of [{ tempo: 19 }, { tempo: 401 }, { tempo: NaN }, { meter: 0 }, { meter: 2.5 }, { meter: 33 },
    { value: '1/5' }])
    model.setGrid(refused);
  assert.deepEqual(model.grid, { ticks: 6, steps: 4, tempo: 150, meter: 4, beat: 24, value: '1/16' }, 'refused: kept');
  model.setGrid({ ticks: 12 });
  assert.deepEqual(model.grid, { ticks: 12, steps: 4, tempo: 150, meter: 4, beat: 24, value: null });
  let told = 0;
  model.subscribe(() => told++);
  model.setGrid({ meter: 3 });
  model.setGrid({ meter: 3 });
  assert.equal(told, 1, 'told once, where it changed');
  model.load({ channels: [[{ count: 254, att: 2, ticks: 20 }], [], [], []] });
  assert.deepEqual([model.grid.ticks, model.grid.tempo, model.grid.meter], [20, 150, 3], 'a load keeps the timing');
});

test('the grid\'s step and bar are held within the limits the studio gives, and a sound of no notes opens on its unset step', () => {
  const limits = { ...LIMITS, grid_ticks: { least: 3, most: 24, unset: 12 }, grid_steps: { least: 2, most: 8, unset: 3 } };
  const model = new Editor(limits);
  assert.deepEqual(model.grid, { ticks: 12, steps: 3 });
  const cases = [
    // set, the grid then
    [{ ticks: 30, steps: 9 }, { ticks: 24, steps: 8 }],
    [{ ticks: 1, steps: 1 }, { ticks: 3, steps: 2 }],
    [{ ticks: 7.4, steps: 5 }, { ticks: 7, steps: 5 }],
  ];
  for (const [set, want] of cases) {
    model.setGrid(set);
    assert.deepEqual(model.grid, want, JSON.stringify(set));
  }
  model.load({ channels: [[{ count: 254, att: 2, ticks: 40 }, { count: 254, att: 2, ticks: 40 }], [], [], []] });
  assert.equal(model.grid.ticks, 24, 'the notes\' common length, held to the most');
  model.load({ channels: [[], [], [], []] });
  assert.equal(model.grid.ticks, 12);
});

test('the grid drawn at a tempo: bars stronger, off-step bars drawn, steps thinned to beats then bars', () => {
  const sevens = timed(120, 4, null, 7), span = { from: 100, to: 250 };
  assert.deepEqual(gridLines(span, 1, sevens).filter((l) => l.bar || l.tick < 130),
    [{ tick: 105, bar: false }, { tick: 112, bar: false }, { tick: 119, bar: false }, { tick: 120, bar: true },
      { tick: 126, bar: false }, { tick: 240, bar: true }]);
  const eighths = timed(120, 4, '1/8'), whole = { from: 0, to: 480 };
  const cases = [
    // px a tick, ticks between lines drawn
    [1, 15], [4 / 15, 15], [0.2, 30], [4 / 30, 30], [0.1, 120], [4 / 120, 120], [0.03, null],
  ];
  for (const [tickPx, every] of cases) {
    const lines = gridLines(whole, tickPx, eighths);
    assert.deepEqual(lines.map((l) => l.tick), every ? first(480 / every, (k) => k * every) : [], `${tickPx} px a tick`);
    for (const line of lines) assert.equal(line.bar, line.tick % 120 === 0);
  }
});

test('the ruler numbers every bar from 1, thinned where they would crowd, with beats between', () => {
  const grid = timed(120, 4, '1/8'), span = { from: 0, to: 1000 };
  const marks = rulerMarks(span, 1, grid);
  assert.deepEqual(marks.labels.slice(0, 3), [{ tick: 0, text: '1' }, { tick: 120, text: '2' }, { tick: 240, text: '3' }]);
  assert.deepEqual(marks.beats.slice(0, 4), [30, 60, 90, 150], 'no beat mark on a bar');
  assert.deepEqual(rulerMarks(span, 0.25, grid).labels.map((l) => l.text), ['1', '3', '5', '7', '9']);
  for (const tickPx of [32, 1, 0.25, 0.1, 1 / 64, 2 ** -12]) {
    const { labels, bars, beats } = rulerMarks({ from: 0, to: 200000 }, tickPx, timed(97, 3, '1/16'));
    for (let i = 1; i < labels.length; i++)
      assert.ok((labels[i].tick - labels[i - 1].tick) * tickPx >= BAR_LABEL_GAP_PX, `${tickPx}: labels apart`);
    assert.ok(labels.length >= 1 && labels[0].text === '1');
    assert.ok(labels.every((l) => bars.includes(l.tick)), `${tickPx}: a labelled bar marked`);
    for (let i = 1; i < beats.length; i++) assert.ok((beats[i] - beats[i - 1]) * tickPx >= 5, `${tickPx}: beats apart`);
  }
  const third = timed(90, 3, '1/4');  // 40 ticks a beat, 120 a bar
  assert.deepEqual(rulerMarks({ from: 100, to: 300 }, 1, third), { labels: [{ tick: 120, text: '2' },
    { tick: 240, text: '3' }], bars: [120, 240], beats: [160, 200, 280] }, 'within the span only');
});

test('the time under the pointer: bar, beat and seconds', () => {
  const cases = [
    [timed(120, 4, '1/8'), 270, 'bar 3 beat 2 \u00b7 4.50 s'], [timed(120, 4, '1/8'), 0, 'bar 1 beat 1 \u00b7 0.00 s'],
    [timed(120, 4, '1/8'), 239, 'bar 2 beat 4 \u00b7 3.98 s'], [timed(90, 3, '1/4'), 4710, 'bar 40 beat 1 \u00b7 1:18.50'],
    [timed(130, 4, '1/16'), 111, 'bar 2 beat 1 \u00b7 1.85 s'], [timed(130, 4, '1/16'), 110, 'bar 1 beat 4 \u00b7 1.83 s'],
  ];
  for (const [grid, tick, want] of cases) assert.equal(timeAt(grid, tick, 60), want, `tick ${tick}`);
});
