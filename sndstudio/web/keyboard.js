// The pitch axis, left of the lanes (its element stays in view as the
// roll scrolls sideways): a piano key for each row of a tone lane (rect.key
// with data-channel 1-3, data-key its MIDI key, data-count its row's
// count), a name on every C, the noise lane's row names, and each lane's
// head, kept in view as the roll scrolls down through the lane: its name
// (a button.lane on a tone lane, which lanehead.js makes the active lane)
// and its mute and solo toggles (button.mute, button.solo, data-channel
// 1-4, aria-pressed).  Drawn again only when the lanes' geometry
// (layout.lanesOf) changes; its y are the roll's.

import { laneName, noiseNames } from './layout.js';
import { svgElement } from './svg.js';

const NOISE = 3;
// The black keys' share of the axis' width.
const BLACK_SHARE = 0.6;
const BLACK = new Set([1, 3, 6, 8, 10]);

// A lane head's toggles: its class (and hearing.silence's mode), its text
// and what its tooltip says it does.
const TOGGLES = [
  { mode: 'mute', text: 'M', tip: (name) => 'mute ' + name },
  { mode: 'solo', text: 'S', tip: (name) => 'solo ' + name + ': only the soloed channels sound' },
];

function laneLabel(doc, c) {
  const label = doc.createElement(c === NOISE ? 'span' : 'button');
  label.className = 'lane';
  label.textContent = laneName(c);
  if (c !== NOISE) label.title = 'make ' + laneName(c) + ' the active lane, where typed notes go';
  return label;
}

function toggleButton(doc, c, { mode, text, tip }) {
  const button = doc.createElement('button');
  Object.assign(button, { className: mode, textContent: text, title: tip(laneName(c)) });
  button.dataset.channel = c + 1;
  button.setAttribute('aria-pressed', 'false');
  button.setAttribute('aria-label', tip(laneName(c)));
  return button;
}

export function isBlackKey(key) { return BLACK.has(((key % 12) + 12) % 12); }
// "C4" for key 60.
export function octaveName(key) { return 'C' + (Math.floor(key / 12) - 1); }

export class PitchAxis {
  #widthPx;
  #svgs = [];
  #names = [];
  #geometry = null;
  #active = -1;

  // root: the axis' element, widthPx wide.  It holds #channels, where each
  // lane has a head (div.lanehead) of its name and toggles (div.lanename,
  // data-channel 1-4) and an SVG of its keys as tall as the lane and the
  // gap under it, in the lane's own coordinates.
  constructor(root, widthPx) {
    this.#widthPx = widthPx;
    const doc = root.ownerDocument, channels = doc.createElement('div');
    channels.id = 'channels';
    root.replaceChildren(channels);
    for (let c = 0; c <= NOISE; c++) {
      const head = doc.createElement('div'), name = doc.createElement('div');
      head.className = 'lanehead';
      name.className = 'lanename';
      name.dataset.channel = c + 1;
      name.append(laneLabel(doc, c), ...TOGGLES.map((toggle) => toggleButton(doc, c, toggle)));
      const svg = svgElement('svg', { class: 'keyboard', width: widthPx });
      head.append(name, svg);
      channels.append(head);
      this.#names.push(name);
      this.#svgs.push(svg);
    }
  }

  draw(geometry, active) {
    if (geometry !== this.#geometry) this.#layOut(geometry);
    if (active !== this.#active) {
      this.#names.forEach((name, c) => {
        name.classList.toggle('active', c === active);
        name.firstChild.setAttribute('aria-current', c === active);
      });
      this.#active = active;
    }
  }

  #layOut(geometry) {
    this.#geometry = geometry;
    for (const lane of geometry.lanes) {
      const next = geometry.lanes[lane.channel + 1]?.top ?? geometry.height;
      const parts = document.createDocumentFragment(), svg = this.#svgs[lane.channel];
      svg.setAttribute('height', next - lane.top);
      svg.setAttribute('viewBox', `0 ${lane.top} ${this.#widthPx} ${next - lane.top}`);
      if (lane.channel === NOISE) this.#noiseRows(parts, lane);
      else this.#keys(parts, geometry, lane);
      const label = svgElement('text', { class: 'attname', x: 3, y: lane.attTop + 14 }, parts);
      label.textContent = 'att';
      svg.replaceChildren(parts);
    }
  }

  #keys(parts, geometry, lane) {
    const width = this.#widthPx, black = Math.round(width * BLACK_SHARE), px = lane.rowPx;
    svgElement('rect', { class: 'keybed', x: 0, y: lane.rowsTop, width, height: lane.rows * px }, parts);
    const blacks = [], lines = [], names = [];
    for (let row = 0; row < lane.rows; row++) {
      const key = geometry.keyOfRow(lane.channel, row), y = lane.rowsTop + row * px, dark = isBlackKey(key);
      const rect = svgElement('rect', {
        class: dark ? 'key black' : 'key white', x: 0, y, width: dark ? black : width, height: px,
        'data-channel': lane.channel + 1, 'data-key': key, 'data-count': geometry.pitch.countOfKey(key),
      });
      if (dark) blacks.push(rect); else parts.append(rect);
      // Under a white key: the line to the next white key down, across a
      // black key's middle where one lies between them.
      if (!dark && row + 1 < lane.rows) {
        const between = isBlackKey(key - 1), at = y + px * (between ? 1.5 : 1);
        lines.push(svgElement('line', { class: 'keyline', x1: between ? black : 0, x2: width, y1: at, y2: at }));
      }
      if (((key % 12) + 12) % 12 === 0) {
        const name = svgElement('text', { class: 'keyname', x: width - 3, y: y + px / 2 });
        name.textContent = octaveName(key);
        names.push(name);
      }
    }
    parts.append(...lines, ...blacks, ...names);
  }

  #noiseRows(parts, lane) {
    noiseNames(lane.rows / 2).forEach((text, row) => {
      const y = lane.rowsTop + row * lane.rowPx;
      svgElement('rect', {
        class: row % 2 ? 'noiserow odd' : 'noiserow', x: 0, y, width: this.#widthPx, height: lane.rowPx,
        'data-channel': NOISE + 1, 'data-row': row,
      }, parts);
      const name = svgElement('text', { class: 'noisename', x: 3, y: y + lane.rowPx / 2 }, parts);
      name.textContent = text;
    });
  }
}
