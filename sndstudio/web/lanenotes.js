// One channel's notes on the roll: a rect.note on its row for each note
// that sounds over the span drawn (data-channel 1-4, data-start, data-ticks,
// data-id; .selected when selected) and a rect.att in the lane's strip,
// as tall as it is loud (data-id, data-channel).  A note of no ticks has a
// rect of no width and a line.mark of its own (data-id) to see and hold.
//
// The rects are kept from one draw to the next, a note's drawn again only
// where it changed (notes are never changed in place: an unchanged note is
// the same object), or where the scale or the lane's rows did.  A note's
// rect has for x and width the note's start and ticks times tickPx, and
// for y its row's from the lane's top row (its group is moved to the
// lane's place).  A bar's x and width are in ticks, its y from the strip's
// top, in a group scaled by tickPx and moved to the strip: a zoom redraws
// no bar.

import { ATT_PX } from './layout.js';
import { setAttributes, svgElement } from './svg.js';

const sameSpan = (a, b) => a && b && a.from === b.from && a.to === b.to;

export class LaneNotes {
  #channel;
  #rows;
  #bars;
  #marks;
  #entries = new Map();
  #pass = 0;
  #drawn = { list: null, span: null, tickPx: 0, lane: null };

  constructor(channel, parent) {
    this.#channel = channel;
    this.#rows = svgElement('g', { class: 'notes', 'data-lane': channel }, parent);
    this.#bars = svgElement('g', { class: 'atts', 'data-lane': channel }, parent);
    this.#marks = svgElement('g', { class: 'marks', 'data-lane': channel }, parent);
  }

  // The channel's notes that sound over span, at tickPx, in geometry's
  // lanes (layout.lanesOf); isSelected(id) tells which to mark.
  draw(model, span, tickPx, geometry, isSelected) {
    const c = this.#channel, list = model.channels[c], lane = geometry.lanes[c], was = this.#drawn;
    const scaled = was.tickPx !== tickPx;
    const rowsMoved = !was.lane || was.lane.rowPx !== lane.rowPx || was.lane.keys?.high !== lane.keys?.high;
    if (scaled || rowsMoved || was.lane.rowsTop !== lane.rowsTop || was.lane.attTop !== lane.attTop)
      this.#place(lane, tickPx);
    this.#drawn = { list, span, tickPx, lane };
    const ctx = { tickPx, geometry, c };
    if (list === was.list && sameSpan(span, was.span)) {
      for (const entry of this.#entries.values()) this.#redraw(entry, ctx, scaled, rowsMoved);
      return;
    }
    const pass = ++this.#pass, fresh = [], stale = [];
    for (const note of model.sounding(c, span.from, span.to)) {
      const entry = this.#entries.get(note.id);
      if (!entry) {
        fresh.push(note);
        continue;
      }
      if (entry.note !== note) {
        entry.note = note;
        this.#drawAll(entry, ctx, isSelected(note.id));
      } else {
        this.#redraw(entry, ctx, scaled, rowsMoved);
      }
      entry.pass = pass;
    }
    for (const [id, entry] of this.#entries) {
      if (entry.pass === pass) continue;
      this.#entries.delete(id);
      stale.push(entry);
    }
    // The rects of notes gone from the span are those of the notes come into it.
    for (const note of fresh) {
      const entry = stale.pop() ?? this.#made(ctx);
      entry.note = note;
      entry.pass = pass;
      entry.rect.setAttribute('data-id', note.id);
      entry.bar.setAttribute('data-id', note.id);
      this.#drawAll(entry, ctx, isSelected(note.id));
      this.#entries.set(note.id, entry);
    }
    for (const entry of stale) this.#drop(entry);
  }

  // The selected class set or taken off the note's rect, where drawn.
  mark(id, selected) {
    const entry = this.#entries.get(id);
    if (entry) this.#classify(entry, selected);
  }

  #place(lane, tickPx) {
    this.#rows.setAttribute('transform', `translate(0 ${lane.rowsTop})`);
    this.#marks.setAttribute('transform', `translate(0 ${lane.rowsTop})`);
    this.#bars.setAttribute('transform', `translate(0 ${lane.attTop}) scale(${tickPx} 1)`);
  }

  // An entry: the note drawn and its elements, with the values last set
  // of what seldom changes (set again only where they do).
  #made(ctx) {
    return {
      note: null, pass: 0, mark: null, selected: null, att: null, heightPx: null,
      rect: svgElement('rect', { 'data-channel': ctx.c + 1 }, this.#rows),
      bar: svgElement('rect', { class: 'att ch' + (ctx.c + 1), 'data-channel': ctx.c + 1 }, this.#bars),
    };
  }

  #classify(entry, selected) {
    if (entry.selected === selected) return;
    entry.selected = selected;
    entry.rect.setAttribute('class', 'note ch' + (this.#channel + 1) + (selected ? ' selected' : ''));
  }

  #drawAll(entry, ctx, selected) {
    const { note } = entry;
    this.#classify(entry, selected);
    entry.rect.setAttribute('data-start', note.start);
    entry.rect.setAttribute('data-ticks', note.ticks);
    if (entry.att !== note.att) {
      entry.att = note.att;
      const bar = ctx.geometry.attBarPx(note.att);
      entry.rect.setAttribute('fill-opacity', (1 - note.att / 16).toFixed(2));
      setAttributes(entry.bar, { y: ATT_PX - bar, height: bar });
    }
    setAttributes(entry.bar, { x: note.start, width: note.ticks });
    if (note.ticks === 0) {
      entry.mark ??= svgElement('line', { class: 'mark ch' + (ctx.c + 1), 'data-channel': ctx.c + 1 }, this.#marks);
      entry.mark.setAttribute('data-id', note.id);
    } else if (entry.mark) {
      entry.mark.remove();
      entry.mark = null;
    }
    this.#drawX(entry, ctx.tickPx);
    this.#drawY(entry, ctx);
  }

  #redraw(entry, ctx, scaled, rowsMoved) {
    if (scaled) this.#drawX(entry, ctx.tickPx);
    if (rowsMoved) this.#drawY(entry, ctx);
  }

  #drawX(entry, tickPx) {
    const x = entry.note.start * tickPx;
    entry.rect.setAttribute('x', x);
    entry.rect.setAttribute('width', entry.note.ticks * tickPx);
    if (entry.mark) setAttributes(entry.mark, { x1: x, x2: x });
  }

  #drawY(entry, ctx) {
    const px = ctx.geometry.lanes[ctx.c].rowPx, y = ctx.geometry.rowOfNote(ctx.c, entry.note) * px;
    entry.rect.setAttribute('y', y);
    if (entry.heightPx !== px) {
      entry.heightPx = px;
      entry.rect.setAttribute('height', px);
    }
    if (entry.mark) setAttributes(entry.mark, { y1: y, y2: y + px });
  }

  #drop(entry) {
    entry.rect.remove();
    entry.bar.remove();
    entry.mark?.remove();
  }
}
