// The time ruler over the lanes (its element stays in view as the roll
// scrolls down): the bars of the span drawn, numbered from 1 (text.time,
// thinned where they would crowd; line.label at each bar, line.beat at
// each beat), marks of the cursor and the playhead, and, under the
// pointer, where it is (g.readout: "bar 3 beat 2 · 4.50 s").  The bars
// are those of the grid (grid.js) it is drawn with.

import { barTicks, beatOf } from './grid.js';
import { rulerMarks, timeAt } from './timescale.js';
import { setAttributes, svgElement } from './svg.js';

// The readout's room: px from the pointer, and a character's width.
const READOUT_GAP_PX = 8;
const READOUT_CHAR_PX = 6.2;

export class Ruler {
  #svg;
  #heightPx;
  #labels;
  #cursor;
  #playhead;
  #readout;
  #drawn = null;

  constructor(svg, heightPx) {
    this.#svg = svg;
    this.#heightPx = heightPx;
    svg.setAttribute('height', heightPx);
    svg.replaceChildren();
    this.#labels = svgElement('g', { class: 'labels' }, svg);
    const h = heightPx;
    this.#cursor = svgElement('path', { class: 'cursor', d: `M-5 ${h - 8}h10l-5 8z` }, svg);
    this.#playhead = svgElement('line', { class: 'playhead', y1: 0, y2: h }, svg);
    this.#readout = svgElement('g', { class: 'readout', visibility: 'hidden' }, svg);
    svgElement('rect', { y: 1, height: h - 2, rx: 3 }, this.#readout);
    svgElement('text', { y: 14 }, this.#readout);
    svg.addEventListener('mousemove', (event) => this.#tell(event));
    svg.addEventListener('mouseleave', () => setAttributes(this.#readout, { visibility: 'hidden' }));
  }

  // The bars of span's ticks at tickPx of grid (or none), the ruler
  // width px wide.
  draw(span, tickPx, width, ticksPerSecond, grid = null) {
    this.#svg.setAttribute('width', width);
    const drawn = { ...span, tickPx, ticksPerSecond, grid, bar: grid && barTicks(grid), beat: grid && beatOf(grid) };
    const was = this.#drawn;
    this.#drawn = drawn;
    if (was && ['from', 'to', 'tickPx', 'bar', 'beat'].every((k) => was[k] === drawn[k])) return;
    const parts = document.createDocumentFragment(), h = this.#heightPx;
    const marks = rulerMarks(span, tickPx, grid);
    for (const tick of marks.beats)
      svgElement('line', { class: 'beat', x1: tick * tickPx, x2: tick * tickPx, y1: h - 5, y2: h }, parts);
    for (const tick of marks.bars)
      svgElement('line', { class: 'label', x1: tick * tickPx, x2: tick * tickPx, y1: 0, y2: h }, parts);
    for (const { tick, text } of marks.labels) {
      const label = svgElement('text', { class: 'time', x: tick * tickPx + 3, y: 11, 'data-tick': tick }, parts);
      label.textContent = text;
    }
    this.#labels.replaceChildren(parts);
  }

  cursorAt(x) { setAttributes(this.#cursor, { transform: `translate(${x} 0)` }); }
  playheadAt(x) { setAttributes(this.#playhead, { x1: x, x2: x }); }

  // The time under the pointer, beside it (on its left near the end).
  #tell(event) {
    const drawn = this.#drawn;
    if (!drawn?.grid) return;
    const box = this.#svg.getBoundingClientRect(), x = event.clientX - box.left;
    const text = timeAt(drawn.grid, Math.max(0, Math.round(x / drawn.tickPx)), drawn.ticksPerSecond);
    const width = text.length * READOUT_CHAR_PX + 8;
    const left = x + READOUT_GAP_PX + width <= box.width ? x + READOUT_GAP_PX : Math.max(0, x - READOUT_GAP_PX - width);
    const [rect, label] = this.#readout.children;
    setAttributes(rect, { x: left, width });
    setAttributes(label, { x: left + 4 });
    label.textContent = text;
    setAttributes(this.#readout, { visibility: 'visible' });
  }
}
