// One channel's notes on the roll: a rect.note on its row for each note
// that sounds over the span drawn (data-channel 1-4, data-start, data-ticks,
// data-id; .selected when selected) and a rect.att in the lane's strip,
// as tall as it is loud (data-id, data-channel).  A note of no ticks has a
// rect of no width and a line.mark of its own (data-id) to see and hold.
//
// The rects are kept from one draw to the next, a note's drawn again only
// where it changed (notes are never changed in place: an unchanged note is
// the same object), or where the lane's rows did.  The rects and bars
// are kept in blocks of BLOCK_TICKS ticks: a block's group is moved to
// its first tick and scaled by tickPx, and a rect or bar in it has for x
// its note's start from there and for width its ticks, so a note is drawn
// at its start and ticks times tickPx and a zoom sets one transform a
// block, none a note.  A rect's y is its row's from the lane's top row, a
// bar's from the strip's top (the lane's groups are moved to its place).
// A note that runs straight into the next on its row has its rect and bar
// GAP_PX short (of no width where it is narrower than that), so that the
// two never show as one long bar at any zoom.

import { ATT_PX } from './layout.js';
import { setAttributes, svgElement } from './svg.js';

const sameSpan = (a, b) => a && b && a.from === b.from && a.to === b.to;

// Px left between a note and the next on its row that starts where it ends.
export const GAP_PX = 1;

// The ids of the notes (those that sound, in start order) that the next
// note of ticks follows straight on, on the same row (rowOf).
function joinedIds(notes, rowOf) {
  const ids = new Set();
  let before = null;
  for (const note of notes) {
    if (note.ticks === 0) continue;
    if (before && before.start + before.ticks === note.start && rowOf(before) === rowOf(note)) ids.add(before.id);
    before = note;
  }
  return ids;
}

// Ticks drawn of a note ticks long, at tickPx, GAP_PX short where joined.
const widthOf = (ticks, tickPx, joined) => (joined ? Math.max(0, ticks - GAP_PX / tickPx) : ticks);

// Ticks a block.  The browser keeps an element's coordinates in single
// floats and clamps them near 2^27: a block's stay under 2^21, whole.
export const BLOCK_TICKS = 2 ** 20;

export class LaneNotes {
  #channel;
  #rows;
  #bars;
  #marks;
  #entries = new Map();
  #blocks = new Map();  // block index: {first tick, rows and bars groups, notes in it}
  #pass = 0;
  #drawn = { list: null, span: null, tickPx: 0, lane: null };
  #joined = new Set();  // joinedIds of the notes last drawn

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
    if (rowsMoved || was.lane.rowsTop !== lane.rowsTop || was.lane.attTop !== lane.attTop) this.#place(lane);
    if (scaled) for (const block of this.#blocks.values()) this.#scale(block, tickPx);
    this.#drawn = { list, span, tickPx, lane };
    const ctx = { tickPx, geometry, c, joined: this.#joined };
    if (list === was.list && sameSpan(span, was.span)) {
      for (const entry of this.#entries.values()) this.#redraw(entry, ctx, scaled, rowsMoved);
      return;
    }
    const pass = ++this.#pass, fresh = [], stale = [], notes = model.sounding(c, span.from, span.to);
    const last = notes[notes.length - 1], end = last ? last.start + last.ticks : 0;
    const next = last ? model.sounding(c, end, end + 1).filter((n) => n.start === end && n.id !== last.id) : [];
    ctx.joined = this.#joined = joinedIds(notes.concat(next), (note) => geometry.rowOfNote(c, note));
    for (const note of notes) {
      const entry = this.#entries.get(note.id);
      if (!entry) {
        fresh.push(note);
        continue;
      }
      if (entry.note !== note || entry.joined !== ctx.joined.has(note.id)) {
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

  #place(lane) {
    this.#rows.setAttribute('transform', `translate(0 ${lane.rowsTop})`);
    this.#marks.setAttribute('transform', `translate(0 ${lane.rowsTop})`);
    this.#bars.setAttribute('transform', `translate(0 ${lane.attTop})`);
  }

  #scale(block, tickPx) {
    const transform = `translate(${block.first * tickPx} 0) scale(${tickPx} 1)`;
    block.rows.setAttribute('transform', transform);
    block.bars.setAttribute('transform', transform);
  }

  // The entry's rect and bar put in the block of its note's start.
  #enter(entry, tickPx) {
    const index = Math.floor(entry.note.start / BLOCK_TICKS);
    if (entry.block?.index === index) return;
    this.#leave(entry);
    let block = this.#blocks.get(index);
    if (!block) {
      block = { index, first: index * BLOCK_TICKS, notes: 0 };
      block.rows = svgElement('g', { class: 'block' }, this.#rows);
      block.bars = svgElement('g', { class: 'block' }, this.#bars);
      this.#scale(block, tickPx);
      this.#blocks.set(index, block);
    }
    block.rows.append(entry.rect);
    block.bars.append(entry.bar);
    block.notes++;
    entry.block = block;
  }

  #leave(entry) {
    const block = entry.block;
    entry.block = null;
    if (!block || --block.notes > 0) return;
    block.rows.remove();
    block.bars.remove();
    this.#blocks.delete(block.index);
  }

  // An entry: the note drawn and its elements, with the values last set
  // of what seldom changes (set again only where they do).
  #made(ctx) {
    return {
      note: null, pass: 0, block: null, mark: null, selected: null, att: null, heightPx: null, joined: false,
      rect: svgElement('rect', { 'data-channel': ctx.c + 1 }),
      bar: svgElement('rect', { class: 'att ch' + (ctx.c + 1), 'data-channel': ctx.c + 1 }),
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
    this.#enter(entry, ctx.tickPx);
    const x = note.start - entry.block.first;
    setAttributes(entry.rect, { x });
    setAttributes(entry.bar, { x });
    this.#drawWidth(entry, ctx);
    if (note.ticks === 0) {
      entry.mark ??= svgElement('line', { class: 'mark ch' + (ctx.c + 1), 'data-channel': ctx.c + 1 }, this.#marks);
      entry.mark.setAttribute('data-id', note.id);
    } else if (entry.mark) {
      entry.mark.remove();
      entry.mark = null;
    }
    this.#drawMark(entry, ctx.tickPx);
    this.#drawY(entry, ctx);
  }

  #redraw(entry, ctx, scaled, rowsMoved) {
    if (scaled) this.#drawMark(entry, ctx.tickPx);
    if (scaled && entry.joined) this.#drawWidth(entry, ctx);
    if (rowsMoved) this.#drawY(entry, ctx);
  }

  #drawWidth(entry, ctx) {
    entry.joined = ctx.joined.has(entry.note.id);
    const width = widthOf(entry.note.ticks, ctx.tickPx, entry.joined);
    entry.rect.setAttribute('width', width);
    entry.bar.setAttribute('width', width);
  }

  // A note of no ticks' line, at its start times tickPx.
  #drawMark(entry, tickPx) {
    if (!entry.mark) return;
    const x = entry.note.start * tickPx;
    setAttributes(entry.mark, { x1: x, x2: x });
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
    this.#leave(entry);
    entry.rect.remove();
    entry.bar.remove();
    entry.mark?.remove();
  }
}
