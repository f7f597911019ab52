// The game's shaping seen: over each tone lane's strip of attenuation
// bars, a path (path.fade, data-channel 1-3) of its notes' attenuation
// tick by tick as the interpreter heard plays it (POST /api/shape), broken
// over rests.  It is drawn over the span the roll draws, in the strip's
// coordinates as the bars are: x in ticks from the span's first, in a
// group moved there and scaled by px a tick (the numbers kept small for
// the browser's single floats), y from the strip's top, ATT_PX tall
// (attenuation 0 at the top, silent at the foot).  It is drawn again
// whenever the roll is.  The shape is asked for again once the notes have
// rested SHAPE_WAIT_MS after an edit; an answer for notes since changed,
// or for another interpreter, is dropped.

import { ATT_PX } from './layout.js';
import { AXIS_PX } from './roll.js';
import { endOf } from './sequence.js';
import { spanDrawn, spanHolds, spanShown } from './timescale.js';
import { setAttributes, svgElement } from './svg.js';

const SHAPE_WAIT_MS = 200;
const TONES = 3;

export class Fade {
  #studio;
  #model;
  #roll;
  #box;
  #lanes;
  #asked = { version: null, channels: null };
  #timer = null;
  #flight = null;
  #shape = null;   // {version, runs: [[tick, att], ...] x 4, ends (ticks)}
  #drawn = null;   // {shape, span, tickPx, tops}

  // roll: the Roll, whose lanes' SVG (svg) and box the paths go in.
  constructor({ studio, model, roll, svg, box }) {
    this.#studio = studio;
    this.#model = model;
    this.#roll = roll;
    this.#box = box;
    const group = svgElement('g', { class: 'fades', 'pointer-events': 'none' });
    svg.insertBefore(group, svg.querySelector(':scope > g.overlay'));
    this.#lanes = Array.from({ length: TONES }, (_, c) => {
      const lane = svgElement('g', { 'data-lane': c }, group), scaled = svgElement('g', {}, lane);
      const path = svgElement('path', { class: 'fade', 'data-channel': c + 1, fill: 'none', stroke: '#000',
        'stroke-width': 1.25, 'vector-effect': 'non-scaling-stroke', d: '' }, scaled);
      return { lane, scaled, path };
    });
    new MutationObserver(() => this.draw()).observe(svg, { attributes: true, attributeFilter: ['data-tick-px'] });
  }

  // version: the interpreter heard (hearing.shaping), or null: nothing
  // drawn.  The notes' shape asked for where they or it changed.
  shape(version) {
    const channels = this.#model.channels, asked = this.#asked;
    if (version === asked.version && channels === asked.channels) return;
    this.#asked = { version, channels };
    clearTimeout(this.#timer);
    this.#flight?.abort();
    this.#flight = null;
    if (version === null) {
      this.#shape = null;
      return this.draw();
    }
    const wait = this.#shape?.version === version ? SHAPE_WAIT_MS : 0;
    this.#timer = setTimeout(() => this.#fetch(version, channels), wait);
  }

  // The paths of the span the roll draws, where that, the shape or the
  // lanes changed.
  draw() {
    const geometry = this.#roll.lanes, tickPx = this.#roll.scale.tickPx, box = this.#box;
    const viewPx = Math.max(1, box.clientWidth - AXIS_PX), tops = geometry.lanes.map((l) => l.attTop).join(' ');
    const was = this.#drawn, shape = this.#shape;
    if (was && was.tickPx === tickPx && was.tops === tops && was.shape === shape &&
        spanHolds(was.span, spanShown(box.scrollLeft, viewPx, tickPx))) return;
    const span = spanDrawn(box.scrollLeft, viewPx, tickPx);
    this.#drawn = { shape, span, tickPx, tops };
    this.#lanes.forEach(({ lane, scaled, path }, c) => {
      lane.setAttribute('transform', `translate(0 ${geometry.lanes[c].attTop})`);
      scaled.setAttribute('transform', `translate(${span.from * tickPx} 0) scale(${tickPx} 1)`);
      path.setAttribute('d', shape ? this.#pathOf(shape.runs[c] ?? [], shape.ends[c], span) : '');
    });
  }

  #fetch(version, channels) {
    const flight = new AbortController();
    this.#flight = flight;
    this.#studio.shape(version, this.#model.toSound(), flight.signal).then((answer) => {
      if (this.#flight !== flight) return;
      this.#flight = null;
      this.#shape = { version, runs: answer.channels, ends: channels.map(endOf) };
      this.draw();
    }).catch(() => {});  // a sound the studio will not shape shows its bars alone
  }

  // "M x y H x V y ...": the runs ([tick, att], the last lasting to end)
  // that sound over span, x their ticks from span.from.
  #pathOf(runs, end, span) {
    const silent = this.#model.limits.silent, yOf = (att) => (ATT_PX * att) / silent;
    let low = 0, high = runs.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if ((runs[mid + 1]?.[0] ?? end) <= span.from) low = mid + 1; else high = mid;
    }
    const parts = [];
    let joined = false;
    for (let i = low; i < runs.length && runs[i][0] < span.to; i++) {
      const [tick, att] = runs[i], to = runs[i + 1]?.[0] ?? end;
      if (att >= silent || to <= tick) {
        joined = false;
        continue;
      }
      parts.push((joined ? 'V' : 'M' + (tick - span.from) + ' ') + yOf(att) + 'H' + (to - span.from));
      joined = true;
    }
    return parts.join('');
  }
}
