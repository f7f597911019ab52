// What the notes lie on: each lane's ground (rect.lane with data-lane 0-3,
// .active on the active lane; a stripe on each black key's row, a line
// under each C, the attenuation strip) and the grid's lines over the span
// drawn (line.step, line.bar at each bar of the meter, with data-tick).
// The grounds reach as far as a roll can, so that they are drawn again
// only when the lanes change.

import { ATT_PX } from './layout.js';
import { barTicks, beatOf, stepTicks } from './grid.js';
import { gridLines, MAX_ROLL_PX } from './timescale.js';
import { isBlackKey } from './keyboard.js';
import { svgElement } from './svg.js';

const NOISE = 3;

export class Ground {
  #lanes;
  #grid;
  #geometry = null;
  #active = -1;
  #gridDrawn = null;

  constructor(lanesLayer, gridLayer) {
    this.#lanes = lanesLayer;
    this.#grid = gridLayer;
  }

  // The lanes of geometry (layout.lanesOf), active the active lane's channel.
  drawLanes(geometry, active) {
    if (geometry !== this.#geometry) {
      this.#geometry = geometry;
      const parts = document.createDocumentFragment();
      for (const lane of geometry.lanes) this.#lane(parts, geometry, lane);
      this.#lanes.replaceChildren(parts);
      this.#active = null;
    }
    if (active === this.#active) return;
    this.#active = active;
    for (const rect of this.#lanes.querySelectorAll('rect.lane'))
      rect.classList.toggle('active', Number(rect.dataset.lane) === active);
  }

  // The grid's lines (timescale.gridLines) over span at tickPx, heightPx tall.
  drawGrid(span, tickPx, grid, heightPx) {
    const drawn = { ...span, tickPx, heightPx, step: grid && stepTicks(grid), bar: grid && barTicks(grid),
      beat: grid && beatOf(grid) };
    const was = this.#gridDrawn;
    if (was && Object.keys(drawn).every((k) => drawn[k] === was[k])) return;
    this.#gridDrawn = drawn;
    const parts = document.createDocumentFragment();
    for (const line of gridLines(span, tickPx, grid)) {
      const x = line.tick * tickPx;
      svgElement('line', { class: line.bar ? 'bar' : 'step', x1: x, x2: x, y1: 0, y2: heightPx, 'data-tick': line.tick },
        parts);
    }
    this.#grid.replaceChildren(parts);
  }

  #lane(parts, geometry, lane) {
    const c = lane.channel, width = MAX_ROLL_PX;
    svgElement('rect', {
      class: c % 2 ? 'lane odd' : 'lane', 'data-lane': c, x: 0, y: lane.top, width, height: lane.bottom - lane.top,
    }, parts);
    const line = (y, strong) => svgElement('line', { class: strong ? 'row c' : 'row', x1: 0, x2: width, y1: y, y2: y }, parts);
    for (let row = 0; row < lane.rows; row++) {
      const y = lane.rowsTop + row * lane.rowPx;
      if (c === NOISE) {
        if (row) line(y, row === lane.rows / 2);
        continue;
      }
      const key = geometry.keyOfRow(c, row);
      if (isBlackKey(key)) svgElement('rect', { class: 'row black', x: 0, y, width, height: lane.rowPx }, parts);
      if (key % 12 === 0) line(y + lane.rowPx, true);
    }
    svgElement('rect', { class: 'strip', x: 0, y: lane.attTop, width, height: ATT_PX }, parts);
  }
}
