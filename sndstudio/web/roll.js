// The piano roll, drawn from the model: the lanes as wide as the whole
// sound, and the time labels and notes of what the box shows and a box's
// width on either side of it, drawn again as it scrolls.

import * as layout from './layout.js';
import { CHANNELS } from './model.js';

const SVG_NS = 'http://www.w3.org/2000/svg';

function svgElement(name, attributes) {
  const element = document.createElementNS(SVG_NS, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
  return element;
}

export class Roll {
  #svg;
  #box;
  #model;
  #lanes;
  #perSecond;
  #scale;
  #drawn = null;
  #playhead = null;
  #playheadTick = 0;

  constructor(svg, box, model) {
    this.#svg = svg;
    this.#box = box;
    this.#model = model;
    this.#lanes = layout.lanesOf(model.limits);
    this.#perSecond = model.limits.ticks_per_second;
    this.#scale = layout.scaleOf(0, this.#perSecond);
  }

  // {tickPx, width} of the sound as last drawn.
  get scale() { return this.#scale; }
  // The lanes' geometry (layout.lanesOf).
  get lanes() { return this.#lanes; }

  draw() {
    const model = this.#model, lanes = this.#lanes, perSecond = this.#perSecond;
    this.#scale = layout.scaleOf(model.ticks(), perSecond);
    const { tickPx, width } = this.#scale, height = lanes.rollHeight();
    this.#svg.setAttribute('width', width);
    this.#svg.setAttribute('height', height);
    const span = layout.spanDrawn(this.#box.scrollLeft, this.#box.clientWidth, tickPx);
    const parts = document.createDocumentFragment();
    for (let c = 0; c < CHANNELS; c++) {
      parts.append(svgElement('rect', {
        class: c % 2 ? 'lane odd' : 'lane', 'data-lane': c, x: 0, y: lanes.laneTop(c), width,
        height: lanes.laneHeight(c),
      }));
      const name = svgElement('text', { x: 4, y: lanes.laneTop(c) + 12 });
      name.textContent = lanes.laneName(c);
      parts.append(name);
    }
    for (const seconds of layout.labelsIn(span, tickPx, perSecond)) {
      const label = svgElement('text', { class: 'time', x: seconds * perSecond * tickPx + 2, y: 11 });
      label.textContent = layout.timeLabel(seconds);
      parts.append(label);
    }
    const selected = model.selected?.note.id;
    for (let c = 0; c < CHANNELS; c++) {
      for (const note of model.sounding(c, span.from, span.to)) {
        parts.append(svgElement('rect', {
          class: 'note ch' + (c + 1) + (note.id === selected ? ' selected' : ''),
          'data-channel': c + 1, 'data-start': note.start, 'data-ticks': note.ticks, 'data-id': note.id,
          x: note.start * tickPx, y: lanes.noteY(c, note), width: Math.max(note.ticks * tickPx, 1),
          height: lanes.noteHeight(c), 'fill-opacity': (1 - note.att / 16).toFixed(2),
        }));
      }
    }
    this.#playhead = svgElement('line', { id: 'playhead', y1: 0, y2: height });
    parts.append(this.#playhead);
    this.#svg.replaceChildren(parts);
    this.#drawn = span;
    this.playheadAt(this.#playheadTick);
  }

  // After a scroll or a resize: drawn again once what shows is more than
  // what was drawn.
  scrolled() {
    const shown = layout.spanShown(this.#box.scrollLeft, this.#box.clientWidth, this.#scale.tickPx);
    if (!this.#drawn || !layout.spanHolds(this.#drawn, shown)) this.draw();
  }

  playheadAt(tick) {
    this.#playheadTick = tick;
    if (!this.#playhead) return;
    const x = tick * this.#scale.tickPx;
    this.#playhead.setAttribute('x1', x);
    this.#playhead.setAttribute('x2', x);
    this.#playhead.setAttribute('data-tick', Math.round(tick));
  }

  // The tick and the roll's y under a mouse event.
  pointAt(event) {
    const box = this.#svg.getBoundingClientRect();
    return {
      tick: Math.max(0, Math.round((event.clientX - box.left) / this.#scale.tickPx)),
      y: event.clientY - box.top,
    };
  }
}
