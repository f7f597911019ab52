// The roll's events: the mouse on it, the wheel, the box scrolled or the
// window resized, the keys that zoom and fit the view and the Fit button
// (the ruler binds its own: rulergestures.js).  A press on a note or a key
// of the pitch axis sounds its pitch (hearing.js sounds a note added,
// typed or moved to another row).
//
// On the roll: a press on a note selects it and a drag moves the selection
// (or, from a note's last RESIZE_PX pixels when it is drawn RESIZE_MIN_PX
// wide or more, changes its length); a press on an attenuation bar sets
// it; on empty lane space a drag draws a note from the press to the
// release, growing as it goes (drawing.js), and a press that moves less
// than CLICK_PX adds a note a grid step long, of the row pressed; with
// Ctrl a drag there selects what its rectangle touches (marquee.js).
// Times snap to the grid's lines (grid.js), to ticks with Shift.  A press
// on the roll takes the keys from a field.

import { clickedNote, drawnNote } from './drawing.js';
import { snap } from './grid.js';
import { ZOOM_STEP } from './keymap.js';
import { CLICK_PX, Marquee } from './marquee.js';
import { NOISE } from './model.js';
import { pitchOf } from './pitch.js';

const RESIZE_PX = 5;
const RESIZE_MIN_PX = 12;

function clamp(value, low, high) { return Math.max(low, Math.min(high, value)); }

export function bindRoll(doc, { model, roll, hearing, keys }) {
  const byId = (id) => doc.getElementById(id);
  const win = doc.defaultView;
  const limits = model.limits, pitch = pitchOf(limits), rates = limits.noise_rates;
  const noiseRow = (fields) => (fields.white ? 0 : rates) + fields.rate;
  const dragTicks = (event, from) => (event.clientX - from.x) / roll.scale.tickPx;
  const snapped = (tick, shift) => (shift ? Math.round(tick) : snap(model.grid, tick));
  const pastClick = (event, from) => Math.hypot(event.clientX - from.x, event.clientY - from.y) >= CLICK_PX;
  let gesture = null;

  const press = {
    note(event, target, hit) {
      const id = Number(target.dataset.id), found = model.find(id);
      if (!found) return;
      if (found.channel !== NOISE) model.setActive(found.channel);
      if (event.shiftKey) return model.toggle(id);
      if (!model.isSelected(id)) model.select(id);
      const box = target.getBoundingClientRect();
      const resize = box.width >= RESIZE_MIN_PX && event.clientX > box.right - RESIZE_PX;
      gesture = { kind: resize ? 'resize' : 'move', id, channel: found.channel, from: found.note, down: hit,
        x: event.clientX, moved: { ticks: 0, semitones: 0, noiseRows: 0, channel: null } };
      model.begin();
    },
    att(target, hit) {
      const id = Number(target.dataset.id), found = model.find(id);
      if (!found) return;
      const ids = model.isSelected(id) ? model.selection.map((s) => s.note.id) : [id];
      gesture = { kind: 'att', ids, channel: found.channel };
      model.begin();
      model.setAttenuation(ids, roll.attAt(found.channel, hit.y));
    },
    rows(event, hit) {
      if (hit.channel >= 0 && hit.channel !== NOISE) model.setActive(hit.channel);
      const at = { down: hit, x: event.clientX, y: event.clientY };
      if (event.ctrlKey || event.metaKey || !hit.pitch) {
        gesture = { kind: 'marquee', marquee: new Marquee(roll, hit, { add: event.shiftKey }) };
        return;
      }
      const note = clickedNote(model.grid, hit.tick, event.shiftKey, limits.max_ticks);
      model.begin();
      gesture = { kind: 'draw', ...at, drawn: false, id: model.add(hit.channel, note.start, hit.pitch, note.ticks) };
    },
  };

  byId('rollbox').addEventListener('mousedown', (event) => {
    if (event.button !== 0) return;
    const target = event.target, hit = roll.hit(event);
    if (hit.part === 'ruler') return;
    event.preventDefault();  // no text selected by a drag, nor a field focused
    if (doc.activeElement !== doc.body && typeof doc.activeElement?.blur === 'function') doc.activeElement.blur();
    if (target.classList.contains('note') || target.classList.contains('mark')) press.note(event, target, hit);
    else if (target.classList.contains('att') && target.dataset.id !== undefined) press.att(target, hit);
    else if (hit.part === 'rows' && hit.channel >= 0) press.rows(event, hit);
    audition(target, hit);
  });
  // A note or a key of the pitch axis pressed sounds its pitch.
  const audition = (target, hit) => {
    const found = target.classList.contains('note') || target.classList.contains('mark')
      ? model.find(Number(target.dataset.id)) : null;
    if (found) hearing.audition(found.channel, found.note);
    else if (hit.key) hearing.audition(hit.key.channel, { count: hit.key.count });
  };

  const follow = {
    move(event) {
      const hit = roll.hit(event), moved = gesture.moved, down = gesture.down;
      // The note dragged onto the grid's line nearest the pointer's (Shift: the tick).
      const start = gesture.from.start;
      moved.ticks = snapped(start + dragTicks(event, gesture), event.shiftKey) - start;
      if (gesture.channel !== NOISE && hit.channel >= 0 && hit.channel !== NOISE && hit.pitch && down.pitch) {
        moved.semitones = pitch.keyOf(hit.pitch.count) - pitch.keyOf(down.pitch.count);
        moved.channel = hit.channel === gesture.channel ? null : hit.channel;
      } else if (gesture.channel === NOISE && hit.channel === NOISE && hit.pitch && down.pitch) {
        moved.noiseRows = noiseRow(hit.pitch) - noiseRow(down.pitch);
      }
      model.moveSelection({ ...moved });
    },
    resize(event) {
      const from = gesture.from, end = from.start + from.ticks + dragTicks(event, gesture);
      model.change(gesture.id, { ticks: clamp(snapped(end, event.shiftKey) - from.start, 1, limits.max_ticks) });
    },
    att(event) { model.setAttenuation(gesture.ids, roll.attAt(gesture.channel, roll.hit(event).y)); },
    draw(event) {
      if (!gesture.drawn && !pastClick(event, gesture)) return;
      gesture.drawn = true;
      const note = drawnNote(model.grid, gesture.down.tick, roll.hit(event).tick, event.shiftKey, limits.max_ticks);
      model.change(gesture.id, note);
    },
    marquee(event) { gesture.marquee.follow(roll.hit(event)); },
  };
  win.addEventListener('mousemove', (event) => { if (gesture) follow[gesture.kind](event); });

  win.addEventListener('mouseup', (event) => {
    const ended = gesture;
    if (ended?.kind === 'draw') follow.draw(event);
    gesture = null;
    if (!ended) return;
    if (ended.kind === 'marquee') ended.marquee.end(roll.hit(event), model);
    else model.end();
  });

  byId('rollbox').addEventListener('wheel', (event) => {
    if (!event.ctrlKey && !event.metaKey) return;
    event.preventDefault();
    const delta = event.deltaY || event.deltaX;
    if (!delta) return;
    const factor = delta < 0 ? ZOOM_STEP : 1 / ZOOM_STEP;
    if (event.shiftKey) roll.zoomRows(factor);
    else roll.zoomTime(factor, roll.hit(event).tick, event.clientX);
  }, { passive: false });

  byId('rollbox').addEventListener('scroll', () => roll.scrolled());
  win.addEventListener('resize', () => roll.scrolled());
  byId('fit').addEventListener('click', () => roll.fitTime());
  keys.on({
    zoom: ({ amount }) => roll.zoomTime(amount, model.cursor, null),
    fit: () => roll.fitTime(),
  });
}
