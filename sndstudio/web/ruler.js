// The time ruler over the lanes (its element stays in view as the roll
// scrolls down): the time labels (text.time) of the span drawn, and marks
// of the cursor and the playhead.

import { labelsIn, tickLabel } from './timescale.js';
import { setAttributes, svgElement } from './svg.js';

export class Ruler {
  #svg;
  #heightPx;
  #labels;
  #cursor;
  #playhead;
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
  }

  // The labels of span's ticks at tickPx, the ruler width px wide.
  draw(span, tickPx, width, ticksPerSecond) {
    this.#svg.setAttribute('width', width);
    const drawn = this.#drawn;
    if (drawn && drawn.from === span.from && drawn.to === span.to && drawn.tickPx === tickPx) return;
    this.#drawn = { ...span, tickPx };
    const parts = document.createDocumentFragment();
    for (const tick of labelsIn(span, tickPx, ticksPerSecond)) {
      const whole = tick % ticksPerSecond === 0, x = tick * tickPx;
      svgElement('line', { class: whole ? 'label' : 'label part', x1: x, x2: x, y1: whole ? 0 : 8, y2: this.#heightPx },
        parts);
      const label = svgElement('text', { class: whole ? 'time' : 'time part', x: x + 3, y: 11 }, parts);
      label.textContent = tickLabel(tick, ticksPerSecond);
    }
    this.#labels.replaceChildren(parts);
  }

  cursorAt(x) { setAttributes(this.#cursor, { transform: `translate(${x} 0)` }); }
  playheadAt(x) { setAttributes(this.#playhead, { x1: x, x2: x }); }
}
