// The piano roll, drawn from the model: in the scrolling box, the time
// ruler (kept in view as it scrolls down), the pitch axis (kept in view as
// it scrolls sideways) and the lanes (layout.js) as wide as the whole
// sound, zoomed in time (px a tick, timescale.js) and in rows.  The notes,
// the grid and the labels are those of what the box shows and a box's
// width on either side of it, drawn again as it scrolls; a draw after an
// edit redraws only what changed (lanenotes.js).
//
// Roll coordinates are the lanes' SVG's px: x = tick * tickPx, y from the
// top lane's head.

import * as layout from './layout.js';
import * as time from './timescale.js';
import { CHANNELS, NOISE } from './model.js';
import { PitchAxis } from './keyboard.js';
import { Ground } from './ground.js';
import { Ruler } from './ruler.js';
import { LaneNotes } from './lanenotes.js';
import { setAttributes, svgElement } from './svg.js';

// The ruler's height and the axis' width, as studio.css lays them out.
export const RULER_PX = 20;
export const AXIS_PX = 64;
// Px from the view's left edge a followed playhead is put at.
const FOLLOW_PX = 40;

const sameKeys = (a, b) => a === b || (a && b && a.low === b.low && a.high === b.high);
const touches = (a0, a1, b0, b1) => (a0 === a1 || b0 === b1 ? a0 <= b1 && b0 <= a1 : a0 < b1 && b0 < a1);

export class Roll {
  #box;
  #svg;
  #ruler;
  #rulerElement;
  #axis;
  #axisElement;
  #model;
  #perSecond;
  #chipKeys;
  #tickPx = null;
  #rowPx = layout.ROW_PX;
  #width = 0;
  #geometry;
  #keysOf = new WeakMap();
  #layers = {};
  #lanes;
  #drawn = null;
  #ground;
  #selection = new Set();  // the ids marked selected, as the model last had them
  #playheadTick = 0;
  // What follow() last left the box at: {left, tickPx, viewPx}; null once
  // something else has scrolled it.
  #followed = null;
  // The box as last measured: scrollLeft, and the px of the roll it shows.
  #view = { left: 0, px: 1 };

  // The elements: box the scrolling box (#rollbox), svg the lanes' SVG
  // (#roll), ruler the ruler's SVG (#ruler), axis the pitch axis' element
  // (#axis).
  constructor(elements, model) {
    const { box, svg, ruler, axis } = elements;
    this.#box = box;
    this.#svg = svg;
    this.#model = model;
    this.#perSecond = model.limits.ticks_per_second;
    this.#rulerElement = ruler;
    this.#ruler = new Ruler(ruler, RULER_PX);
    this.#axisElement = axis;
    this.#axis = new PitchAxis(axis, AXIS_PX);
    this.#geometry = layout.lanesOf(model.limits, { rowPx: this.#rowPx });
    this.#chipKeys = layout.chipKeys(this.#geometry.pitch, model.limits);
    svg.replaceChildren();
    for (const name of ['backgrounds', 'grid', 'lanenotes', 'overlay'])
      this.#layers[name] = svgElement('g', { class: name }, svg);
    this.#ground = new Ground(this.#layers.backgrounds, this.#layers.grid);
    this.#lanes = Array.from({ length: CHANNELS }, (_, c) => new LaneNotes(c, this.#layers.lanenotes));
    const overlay = this.#layers.overlay;
    this.#layers.cursor = svgElement('line', { id: 'cursor', y1: 0 }, overlay);
    this.#layers.playhead = svgElement('line', { id: 'playhead', y1: 0 }, overlay);
    this.#layers.marquee = null;
    this.#measure();
    if (typeof ResizeObserver === 'function') new ResizeObserver(() => this.scrolled()).observe(box);
  }

  // {tickPx, width} as last drawn.
  get scale() { return { tickPx: this.#tickPx ?? time.OPEN_TICK_PX, width: this.#width }; }
  // The lanes' geometry (layout.lanesOf) as last drawn.
  get lanes() { return this.#geometry; }
  // Px a tone row.
  get rowPx() { return this.#rowPx; }
  // Rows moved by a drag that rose dyPx (up positive), in channel's lane.
  rowsOf(dyPx, channel = 0) { return this.#geometry.rowsOf(dyPx, channel); }
  laneOfY(y) { return this.#geometry.laneOfY(y); }
  attAt(channel, y) { return this.#geometry.attAt(channel, y); }

  draw() {
    const model = this.#model, viewPx = this.#view.px;
    const bounds = time.tickPxBounds(model.ticks(), this.#perSecond, viewPx);
    this.#tickPx = time.clampTickPx(this.#tickPx ?? time.openTickPx(model.ticks(), this.#perSecond, viewPx), bounds);
    this.#layOut();
    const tickPx = this.#tickPx, geometry = this.#geometry;
    this.#svg.setAttribute('data-tick-px', tickPx);
    const span = time.spanDrawn(this.#view.left, viewPx, tickPx);
    const selected = this.#model.selectedIds;
    for (const lane of this.#lanes) lane.draw(model, span, tickPx, geometry, (id) => selected.has(id));
    this.#markSelection(selected);
    this.#ground.drawLanes(geometry, model.active ?? -1);
    this.#ground.drawGrid(span, tickPx, model.grid, geometry.height);
    this.#ruler.draw(span, tickPx, this.#width, this.#perSecond, model.grid);
    this.#axis.draw(geometry, model.active ?? -1);
    const cursor = model.cursor ?? 0;
    setAttributes(this.#layers.cursor, { x1: cursor * tickPx, x2: cursor * tickPx, 'data-tick': cursor });
    this.#ruler.cursorAt(cursor * tickPx);
    this.#drawn = { span, viewPx };
    this.playheadAt(this.#playheadTick);
  }

  // After a scroll or a resize: drawn again once what shows is more than
  // what was drawn (and fitted anew where the box had no width before).
  scrolled() {
    const before = this.#view.px;
    this.#measure();
    if (before <= 1 && this.#view.px > 1) this.#tickPx = null;
    const viewPx = this.#view.px, shown = time.spanShown(this.#view.left, viewPx, this.scale.tickPx);
    if (!this.#drawn || this.#drawn.viewPx !== viewPx || !time.spanHolds(this.#drawn.span, shown)) this.draw();
  }

  // A new sound opened: fitted to the box where that is OPEN_TICK_PX or
  // more, else at OPEN_TICK_PX; scrolled to its start.
  reset() {
    this.#tickPx = null;
    this.#box.scrollLeft = 0;
    this.#view.left = 0;
    this.draw();
  }

  // The whole sound (a second at least) in the box's width.
  fitTime() {
    this.#measure();
    this.#rescale(time.fitTickPx(this.#model.ticks(), this.#perSecond, this.#view.px), 0);
  }

  // Px a tick times factor, within the bounds, keeping aroundTick (else
  // the tick under clientX, else the cursor) under clientX, else where it
  // shows (at the middle where it does not).
  zoomTime(factor, aroundTick, clientX) {
    this.#measure();
    const tickPx = this.scale.tickPx, viewLeft = this.#viewLeft(), { left, px } = this.#view;
    const pointerX = clientX == null ? null : clientX - viewLeft;
    const tick = aroundTick ?? (pointerX === null ? this.#model.cursor ?? 0 : (left + pointerX) / tickPx);
    let viewX = pointerX ?? tick * tickPx - left;
    if (pointerX === null && (viewX < 0 || viewX > px)) viewX = px / 2;
    const bounds = time.tickPxBounds(this.#model.ticks(), this.#perSecond, px);
    const zoomed = time.zoomAround(tickPx, factor, bounds, tick, viewX);
    this.#rescale(zoomed.tickPx, zoomed.scrollLeft);
  }

  // Px a row times factor, within LEAST_ROW_PX to MOST_ROW_PX.
  zoomRows(factor) {
    const before = this.#geometry.height, rowPx = layout.zoomedRowPx(this.#rowPx, factor);
    if (rowPx === this.#rowPx) return;
    this.#rowPx = rowPx;
    this.#layOut();
    this.#box.scrollTop = Math.round((this.#box.scrollTop * this.#geometry.height) / before);
    this.draw();
  }

  playheadAt(tick) {
    this.#playheadTick = tick;
    const x = tick * this.scale.tickPx;
    setAttributes(this.#layers.playhead, { x1: x, x2: x, 'data-tick': Math.round(tick) });
    this.#ruler.playheadAt(x);
  }

  // While playing: the playhead's tick kept in view, the box scrolled on
  // by a view (the playhead FOLLOW_PX from its left) once it leaves the
  // view, until the box is scrolled by anything else (its scrollLeft is no
  // longer what this left, at the same zoom and width: the user scrolled);
  // then left alone until anew (a new play) starts following again.
  follow(tick, anew = false) {
    const box = this.#box, tickPx = this.scale.tickPx, viewPx = Math.max(1, box.clientWidth - AXIS_PX);
    const was = this.#followed;
    if (!anew && (!was || (was.tickPx === tickPx && was.viewPx === viewPx && Math.abs(box.scrollLeft - was.left) > 1))) {
      this.#followed = null;
      return;
    }
    const x = tick * tickPx - box.scrollLeft;
    if (x < 0 || x > viewPx - FOLLOW_PX) box.scrollLeft = Math.max(0, tick * tickPx - FOLLOW_PX);
    this.#followed = { left: box.scrollLeft, tickPx, viewPx };
  }

  // A dashed rect (rect.marquee) over {x0, y0, x1, y1} or {x, y, width,
  // height} (roll coordinates); none for null.
  marquee(rect) {
    this.#layers.marquee?.remove();
    this.#layers.marquee = null;
    if (!rect) return;
    const [x0, y0, x1, y1] = 'x0' in rect ? [rect.x0, rect.y0, rect.x1, rect.y1]
      : [rect.x, rect.y, rect.x + rect.width, rect.y + rect.height];
    this.#layers.marquee = svgElement('rect', {
      class: 'marquee', x: Math.min(x0, x1), y: Math.min(y0, y1), width: Math.abs(x1 - x0), height: Math.abs(y1 - y0),
    }, this.#layers.overlay);
  }

  // What is under a mouse event anywhere in the box: {tick (>= 0), x, y
  // (roll coordinates), part: 'ruler', 'rows', 'att', 'axis' or 'none',
  // channel (or -1), pitch (the row's note fields, or null), key
  // ({channel, count} of the axis' key there, or null)}.
  hit(event) {
    const roll = this.#svg.getBoundingClientRect(), geometry = this.#geometry;
    const x = event.clientX - roll.left, y = event.clientY - roll.top, tick = Math.max(0, x / this.scale.tickPx);
    const inRuler = event.clientY < this.#rulerBottom(), inAxis = event.clientX < this.#viewLeft();
    const channel = inRuler ? -1 : geometry.laneOfY(y), where = geometry.partOfY(y);
    const onRows = channel >= 0 && where === 'rows';
    const pitch = onRows ? geometry.pitchAt(channel, y) : null;
    let part = 'none';
    if (inRuler) part = inAxis ? 'none' : 'ruler';
    else if (inAxis) part = 'axis';
    else if (where === 'rows' || where === 'att') part = where;
    const key = part === 'axis' && onRows && channel !== NOISE ? { channel, count: pitch.count } : null;
    return { tick, x, y, part, channel, pitch, key };
  }

  // The ids of the sounding notes whose rect touches the rectangle from
  // (x0, y0) to (x1, y1) (roll coordinates), in the lanes' rows.
  notesIn(x0, y0, x1, y1) {
    const [xa, xb] = [Math.min(x0, x1), Math.max(x0, x1)], [ya, yb] = [Math.min(y0, y1), Math.max(y0, y1)];
    const tickPx = this.scale.tickPx, geometry = this.#geometry, ids = [];
    for (const lane of geometry.lanes) {
      if (!touches(ya, yb, lane.rowsTop, lane.attTop)) continue;
      const from = Math.max(0, Math.floor(xa / tickPx) - 1), to = Math.ceil(xb / tickPx) + 1;
      for (const note of this.#model.sounding(lane.channel, from, to)) {
        const y = geometry.noteY(lane.channel, note), x = note.start * tickPx;
        if (touches(xa, xb, x, x + note.ticks * tickPx) && touches(ya, yb, y, y + lane.rowPx)) ids.push(note.id);
      }
    }
    return ids;
  }

  #measure() { this.#view = { left: this.#box.scrollLeft, px: Math.max(1, this.#box.clientWidth - AXIS_PX) }; }
  // The client x of the roll's part of the box, right of the axis.
  #viewLeft() { return this.#axisElement.getBoundingClientRect().right; }
  #rulerBottom() { return this.#rulerElement.getBoundingClientRect().bottom; }

  // At tickPx (within the bounds), scrolled to scrollLeft.
  #rescale(tickPx, scrollLeft) {
    const bounds = time.tickPxBounds(this.#model.ticks(), this.#perSecond, this.#view.px);
    this.#tickPx = time.clampTickPx(tickPx, bounds);
    this.#width = time.rollWidth(this.#model.ticks(), this.#perSecond, this.#tickPx, this.#view.px);
    this.#svg.setAttribute('width', this.#width);
    this.#box.scrollLeft = scrollLeft;
    this.#view.left = this.#box.scrollLeft;
    this.draw();
  }

  // The rows and width of the lanes as the notes are now.  During a drag
  // the rows stay as they were when it began: rows added over a lane
  // would move the keys under the pointer, and the note dragged with them.
  #layOut() {
    const model = this.#model, pitch = this.#geometry.pitch, silent = model.limits.silent;
    const keys = model.channels.slice(0, NOISE).map((list, c) => {
      if (model.dragging) return this.#geometry.lanes[c].keys;
      if (!this.#keysOf.has(list)) this.#keysOf.set(list, layout.keysOf(list, pitch, silent));
      return layout.toneRows(this.#keysOf.get(list), this.#chipKeys);
    });
    const old = this.#geometry;
    if (old.rowPx !== this.#rowPx || keys.some((k, c) => !sameKeys(k, old.lanes[c].keys)))
      this.#geometry = layout.lanesOf(model.limits, { rowPx: this.#rowPx, rows: keys });
    this.#width = time.rollWidth(model.ticks(), this.#perSecond, this.#tickPx, this.#view.px);
    setAttributes(this.#svg, { width: this.#width, height: this.#geometry.height });
    setAttributes(this.#layers.cursor, { y2: this.#geometry.height });
    setAttributes(this.#layers.playhead, { y2: this.#geometry.height });
  }

  // The selected class moved from what was selected to what is.
  #markSelection(ids) {
    const was = this.#selection;
    if (ids === was) return;
    for (const id of was) if (!ids.has(id)) for (const lane of this.#lanes) lane.mark(id, false);
    for (const id of ids) if (!was.has(id)) for (const lane of this.#lanes) lane.mark(id, true);
    this.#selection = ids;
  }
}
