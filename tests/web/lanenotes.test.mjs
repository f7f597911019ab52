// A lane's notes drawn again after an edit, a zoom and a scroll, in Node
// with a stand-in for the few DOM calls the drawing makes: the rect of an
// unchanged note is kept, a changed one's redrawn, one out of the span
// dropped, and every rect and bar is drawn at its note's start and ticks
// times px a tick at every scale, also where ticks pass what a single float
// holds, a px short where the next note on its row starts at its end.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { BLOCK_TICKS, GAP_PX, LaneNotes } from '../../sndstudio/web/lanenotes.js';
import { lanesOf, ATT_PX } from '../../sndstudio/web/layout.js';
import { Editor } from '../../sndstudio/web/editor.js';
import { LIMITS } from './limits.mjs';

// Elements that hold attributes, children and classes: all the drawing asks of a DOM.
class StandIn {
  constructor(name) {
    this.name = name;
    this.attributes = new Map();
    this.children = [];
    this.parent = null;
    const classes = () => new Set((this.attributes.get('class') ?? '').split(' ').filter(Boolean));
    this.classList = {
      contains: (c) => classes().has(c),
      toggle: (c, on) => {
        const set = classes();
        if (on) set.add(c); else set.delete(c);
        this.attributes.set('class', [...set].join(' '));
      },
    };
  }
  setAttribute(key, value) { this.attributes.set(key, String(value)); }
  getAttribute(key) { return this.attributes.get(key) ?? null; }
  append(...elements) {
    for (const e of elements) {
      e.remove();
      e.parent = this;
      this.children.push(e);
    }
  }
  remove() {
    if (this.parent) this.parent.children = this.parent.children.filter((e) => e !== this);
    this.parent = null;
  }
}

let saved;
beforeEach(() => {
  saved = globalThis.document;
  globalThis.document = { createElementNS: (ns, name) => new StandIn(name) };
});
afterEach(() => { globalThis.document = saved; });

const tone = (count, att, ticks) => ({ count, att, ticks });
// Tone 1: ten notes of 10 ticks, a rest among them, then one of no ticks.
const SOUND = {
  channels: [
    [tone(254, 0, 10), tone(254, 15, 10), ...Array.from({ length: 8 }, (_, i) => tone(300 - i, i, 10)), tone(200, 3, 0)],
    [], [], [],
  ],
};

function drawn(parent) {
  const [rows, bars, marks] = parent.children;
  const inBlocks = (g) => g.children.flatMap((block) => block.children);
  return { rects: inBlocks(rows), bars: inBlocks(bars), marks: marks.children };
}

// An element's x and width as drawn: through its block's translate and scale.
function drawnX(element) {
  const [, moved, scale] = /^translate\((\S+) 0\) scale\((\S+) 1\)$/.exec(element.parent.getAttribute('transform'));
  const x = Number(element.getAttribute('x')), width = Number(element.getAttribute('width'));
  assert.ok(x >= 0 && x + width < 2 ** 21, `x ${x} and width ${width} kept small`);
  return { x: Number(moved) + Number(scale) * x, width: Number(scale) * width };
}

const near = (a, b, what) => assert.ok(Math.abs(a - b) <= 1e-9 * Math.max(1, Math.abs(b)), `${what}: ${a} is not ${b}`);

// Whether the next note of channel c to sound starts where note ends, on its row.
function joined(model, geometry, note, c = 0) {
  const next = model.channels[c].find((n) => n.start === note.start + note.ticks && n.ticks > 0 && n.att < LIMITS.silent);
  return note.ticks > 0 && next !== undefined && geometry.rowOfNote(c, next) === geometry.rowOfNote(c, note);
}

// Px a note is drawn wide: its ticks', GAP_PX less (none less) where joined.
function widthPx(model, geometry, note, tickPx, c = 0) {
  return joined(model, geometry, note, c) ? Math.max(0, note.ticks * tickPx - GAP_PX) : note.ticks * tickPx;
}

function assertPlaced(rects, model, tickPx, geometry) {
  for (const rect of rects) {
    const note = model.find(Number(rect.getAttribute('data-id'))).note, { x, width } = drawnX(rect);
    near(x, note.start * tickPx, `note ${note.id} x`);
    near(width, widthPx(model, geometry, note, tickPx), `note ${note.id} width`);
    assert.equal(Number(rect.getAttribute('y')), geometry.rowOfNote(0, note) * geometry.rowPx);
    assert.equal(rect.getAttribute('data-start'), String(note.start));
    assert.equal(rect.getAttribute('data-ticks'), String(note.ticks));
  }
}

test('each sounding note of the span has a rect on its row and a bar as tall as it is loud', () => {
  const model = new Editor(LIMITS, SOUND), geometry = lanesOf(LIMITS), parent = new StandIn('g');
  const lane = new LaneNotes(0, parent);
  lane.draw(model, { from: 0, to: 1000 }, 2, geometry, () => false);
  const { rects, bars, marks } = drawn(parent);
  assert.equal(rects.length, 10, 'the rest left out');
  assertPlaced(rects, model, 2, geometry);
  for (const bar of bars) {
    const note = model.find(Number(bar.getAttribute('data-id'))).note;
    assert.equal(Number(bar.getAttribute('height')), geometry.attBarPx(note.att));
    assert.equal(Number(bar.getAttribute('y')) + Number(bar.getAttribute('height')), ATT_PX, 'standing on the strip');
  }
  assert.equal(marks.length, 1, 'the note of no ticks marked');
  assert.equal(rects.find((r) => r.getAttribute('data-ticks') === '0').getAttribute('width'), '0');
});

test('notes far into a long sound are drawn at their ticks, and a block is gone with its last note', () => {
  // Rests of 65,534 ticks between notes of 9: the sound passes 2^27 ticks.
  const rest = { count: 0, att: 15, ticks: 65534 };
  const notes = Array.from({ length: 2100 }, (_, i) => (i % 2 ? rest : tone(400 + (i % 50), 2, 9)));
  const model = new Editor(LIMITS, { channels: [notes, [], [], []] }), parent = new StandIn('g');
  const geometry = lanesOf(LIMITS), lane = new LaneNotes(0, parent), end = model.ticks();
  assert.ok(end > 2 ** 26, `${end} ticks`);
  for (const tickPx of [2 ** -12, 0.25, 3]) {
    lane.draw(model, { from: 0, to: end }, tickPx, geometry, () => false);
    assertPlaced(drawn(parent).rects, model, tickPx, geometry);
  }
  const blocks = () => parent.children[0].children.length;
  assert.equal(blocks(), Math.ceil(end / BLOCK_TICKS));
  lane.draw(model, { from: 0, to: 10 }, 3, geometry, () => false);
  assert.deepEqual([blocks(), parent.children[1].children.length], [1, 1], 'the blocks of no note dropped');
});

test('a draw after an edit keeps the rects of the notes it left alone', () => {
  const model = new Editor(LIMITS, SOUND), geometry = lanesOf(LIMITS), parent = new StandIn('g');
  const lane = new LaneNotes(0, parent), span = { from: 0, to: 1000 };
  let selected = new Set();
  const draw = () => lane.draw(model, span, 2, geometry, (id) => selected.has(id));
  draw();
  const before = new Map(drawn(parent).rects.map((r) => [r.getAttribute('data-id'), r]));
  const moved = model.channels[0][3], gone = model.channels[0][5];
  selected = new Set([moved.id]);
  model.change(moved.id, { count: 100 });
  model.remove(gone.id);
  draw();
  const after = drawn(parent).rects;
  assert.equal(after.length, 9);
  assert.ok(!after.some((r) => r.getAttribute('data-id') === String(gone.id)), 'the note taken away has no rect');
  for (const rect of after) {
    const id = rect.getAttribute('data-id');
    if (id !== String(moved.id)) assert.equal(rect, before.get(id), `note ${id}: the same rect`);
  }
  const changed = after.find((r) => r.getAttribute('data-id') === String(moved.id));
  assert.ok(changed.classList.contains('selected'), 'drawn selected');
  assertPlaced(after, model, 2, geometry);
  lane.mark(moved.id, false);
  assert.ok(!changed.classList.contains('selected'));
});

test('a zoom moves every rect to its note times the new scale; a scroll drops what left the span', () => {
  const model = new Editor(LIMITS, SOUND), geometry = lanesOf(LIMITS), parent = new StandIn('g');
  const lane = new LaneNotes(0, parent);
  lane.draw(model, { from: 0, to: 1000 }, 2, geometry, () => false);
  const before = [...drawn(parent).rects];
  for (const tickPx of [32, 0.3, 1 / 3, 2 ** -12]) {
    lane.draw(model, { from: 0, to: 1000 }, tickPx, geometry, () => false);
    assert.deepEqual(drawn(parent).rects, before, `${tickPx} px a tick: the same rects`);
    assertPlaced(before, model, tickPx, geometry);
    for (const bar of drawn(parent).bars) {
      const note = model.find(Number(bar.getAttribute('data-id'))).note, { x, width } = drawnX(bar);
      near(x, note.start * tickPx, `bar ${note.id} x`);
      near(width, widthPx(model, geometry, note, tickPx), `bar ${note.id} width`);
    }
  }
  lane.draw(model, { from: 45, to: 62 }, 1, geometry, () => false);
  const starts = drawn(parent).rects.map((r) => Number(r.getAttribute('data-start'))).sort((a, b) => a - b);
  assert.deepEqual(starts, [40, 50, 60], 'the notes that sound in ticks 45 to 62');
  assert.equal(drawn(parent).bars.length, 3);
  // Scrolled on: the rects of the notes that left are those of the notes that came, drawn as theirs.
  const first = model.channels[0][0].id;
  lane.draw(model, { from: 0, to: 25 }, 1, geometry, (id) => id === first);
  lane.draw(model, { from: 70, to: 120 }, 1, geometry, () => false);
  const { rects, bars, marks } = drawn(parent);
  assert.deepEqual(rects.map((r) => Number(r.getAttribute('data-start'))).sort((a, b) => a - b), [70, 80, 90, 100]);
  assertPlaced(rects, model, 1, geometry);
  assert.ok(!rects.some((r) => r.classList.contains('selected')), 'no rect keeps another note\'s selection');
  for (const bar of bars) {
    const note = model.find(Number(bar.getAttribute('data-id'))).note;
    assert.equal(Number(bar.getAttribute('height')), geometry.attBarPx(note.att), `note ${note.id}'s bar`);
    near(drawnX(bar).x, note.start, `bar ${note.id} x`);
  }
  assert.deepEqual(marks.map((m) => m.getAttribute('data-id')), [String(model.channels[0][10].id)]);
  // Rows grown over the lane: every rect moved with its row.
  const grown = lanesOf(LIMITS, { rows: [{ low: 40, high: 100 }] });
  lane.draw(model, { from: 45, to: 62 }, 1, grown, () => false);
  assertPlaced(drawn(parent).rects, model, 1, grown);
});

test('a note that runs straight into the next on its row is drawn a px short of it at every zoom', () => {
  // Tone 1: A A B, a rest, B B: the As joined, the first B not (a rest
  // after it), the last Bs joined; the noise: white 2 twice, then periodic 2.
  const a = 254, b = 200, white = (rate, ticks) => ({ white: true, rate, att: 2, ticks });
  const sound = {
    channels: [[tone(a, 2, 10), tone(a, 5, 10), tone(b, 2, 10), tone(b, 15, 10), tone(b, 2, 10), tone(b, 2, 10)],
      [], [], [white(2, 10), white(2, 10), { white: false, rate: 2, att: 2, ticks: 10 }]],
  };
  const model = new Editor(LIMITS, sound), geometry = lanesOf(LIMITS);
  const lanes = [0, 3].map((c) => ({ c, parent: new StandIn('g') })).map((l) => ({ ...l, lane: new LaneNotes(l.c, l.parent) }));
  const gapsAt = (tickPx) => lanes.map(({ c, lane, parent }) => {
    lane.draw(model, { from: 0, to: 1000 }, tickPx, geometry, () => false);
    const noteOf = (e) => model.find(Number(e.getAttribute('data-id'))).note;
    const { rects, bars } = drawn(parent), shown = rects.sort((p, q) => noteOf(p).start - noteOf(q).start);
    for (const rect of shown) {
      const note = noteOf(rect), bar = bars.find((e) => noteOf(e) === note);
      near(drawnX(rect).width, widthPx(model, geometry, note, tickPx, c), `channel ${c} note at ${note.start}`);
      near(drawnX(bar).width, drawnX(rect).width, `channel ${c} bar at ${note.start}`);
    }
    // The px from each rect's end to the next's start.
    const ends = shown.map(drawnX);
    return ends.slice(1).map((r, i) => Math.round((r.x - ends[i].x - ends[i].width) * 1e6) / 1e6);
  });
  for (const tickPx of [32, 1, 0.3]) {
    assert.deepEqual(gapsAt(tickPx), [[1, 0, 10 * tickPx, 1], [1, 0]], `${tickPx} px a tick`);
  }
  // Narrower than a px: no width, still a px apart.
  assert.deepEqual(gapsAt(2 ** -6), [[10 / 64, 0, 10 / 64, 10 / 64], [10 / 64, 0]]);
  // The second A gone, the first (the same note) touches nothing and is drawn whole.
  model.remove(model.channels[0][1].id);
  assert.deepEqual(gapsAt(1)[0], [10, 10, 1]);
});
