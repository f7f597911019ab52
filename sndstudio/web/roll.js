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
  #scale = layout.scaleOf(0);
  #drawn = null;
  #playhead = null;
  #playheadTick = 0;

  constructor(svg, box, model) {
    this.#svg = svg;
    this.#box = box;
    this.#model = model;
  }

  // {tickPx, width} of the sound as last drawn.
  get scale() { return this.#scale; }

  draw() {
    const model = this.#model;
    this.#scale = layout.scaleOf(model.ticks());
    const { tickPx, width } = this.#scale, height = layout.rollHeight();
    this.#svg.setAttribute('width', width);
    this.#svg.setAttribute('height', height);
    const span = layout.spanDrawn(this.#box.scrollLeft, this.#box.clientWidth, tickPx);
    const parts = document.createDocumentFragment();
    for (let c = 0; c < CHANNELS; c++) {
      parts.append(svgElement('rect', {
        class: c % 2 ? 'lane odd' : 'lane', 'data-lane': c, x: 0, y: layout.laneTop(c), width,
        height: layout.laneHeight(c),
      }));
      const name = svgElement('text', { x: 4, y: layout.laneTop(c) + 12 });
      name.textContent = layout.laneName(c);
      parts.append(name);
    }
    for (const seconds of layout.labelsIn(span, tickPx)) {
      const label = svgElement('text', { class: 'time', x: seconds * layout.TICKS_PER_SECOND * tickPx + 2, y: 11 });
      label.textContent = layout.timeLabel(seconds);
      parts.append(label);
    }
    const selected = model.selected?.note.id;
    for (let c = 0; c < CHANNELS; c++) {
      for (const note of model.sounding(c, span.from, span.to)) {
        parts.append(svgElement('rect', {
          class: 'note ch' + (c + 1) + (note.id === selected ? ' selected' : ''),
          'data-channel': c + 1, 'data-start': note.start, 'data-ticks': note.ticks, 'data-id': note.id,
          x: note.start * tickPx, y: layout.noteY(c, note), width: Math.max(note.ticks * tickPx, 1),
          height: layout.noteHeight(c), 'fill-opacity': (1 - note.att / 16).toFixed(2),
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
