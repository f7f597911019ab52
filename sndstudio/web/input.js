// Every event of the page in one place: the mouse on the roll, the keys,
// the controls, a file dropped, the box scrolled, the page left.
//
// On the roll: a click on a lane adds a note on the row there, a click on
// the ruler sets the playhead; a drag moves a note (five ticks a step, one
// with Shift; a row a step up or down), a drag of the last pixels of a
// note drawn RESIZE_MIN_PX wide or more changes its length.

import * as layout from './layout.js';
import { NOISE } from './model.js';

const RESIZE_PX = 5;
const RESIZE_MIN_PX = 12;

function clamp(value, low, high) { return Math.max(low, Math.min(high, value)); }

// The whole number a field holds within low to high, or null.
function wholeIn(text, low, high) {
  const n = Number(text);
  return String(text).trim() !== '' && Number.isInteger(n) && n >= low && n <= high ? n : null;
}

export function bind(doc, { model, roll, session, hearing, panels }) {
  const byId = (id) => doc.getElementById(id);
  const win = doc.defaultView;
  const lanes = roll.lanes, limits = model.limits;
  let drag = null;

  byId('roll').addEventListener('mousedown', (event) => {
    const target = event.target, { tick, y } = roll.pointAt(event);
    if (target.classList.contains('note')) {
      const found = model.find(Number(target.dataset.id));
      if (!found) return;
      event.preventDefault();
      const box = target.getBoundingClientRect();
      drag = {
        id: found.note.id, channel: found.channel, from: found.note, x: event.clientX, y: event.clientY,
        tickPx: roll.scale.tickPx, resize: box.width >= RESIZE_MIN_PX && event.clientX > box.right - RESIZE_PX,
      };
      model.begin();
      model.select(drag.id);
    } else if (y < layout.RULER_PX) {
      hearing.seek(tick / limits.ticks_per_second);
    } else {
      const lane = lanes.laneAt(y);
      if (lane >= 0) model.add(lane, tick, lanes.pitchAt(lane, y - lanes.laneTop(lane)));
    }
  });
  win.addEventListener('mousemove', (event) => {
    if (!drag) return;
    const step = event.shiftKey ? 1 : 5, from = drag.from;
    const ticks = Math.round((event.clientX - drag.x) / drag.tickPx / step) * step;
    if (drag.resize) {
      model.change(drag.id, { ticks: clamp(from.ticks + ticks, 1, limits.max_ticks) });
      return;
    }
    const rows = Math.round((drag.y - event.clientY) / layout.SEMITONE_PX);
    const pitch = drag.channel === NOISE ? lanes.noiseOfRow(lanes.noiseRow(from) - rows)
      : { count: rows ? lanes.countOfRow(lanes.rowOf(from.count) + rows) : from.count };
    model.change(drag.id, { start: Math.max(0, from.start + ticks), ...pitch });
  });
  win.addEventListener('mouseup', () => {
    if (!drag) return;
    drag = null;
    model.end();
  });

  win.addEventListener('keydown', (event) => {
    const key = event.key.toLowerCase(), command = event.ctrlKey || event.metaKey;
    if (command && key === 's') {
      event.preventDefault();
      session.save(byId('number').value);
      return;
    }
    if (key === 'escape') {
      if (event.target.tagName === 'INPUT') event.target.blur();
      model.select(null);
      return;
    }
    if (event.target.tagName === 'INPUT' || event.target.tagName === 'SELECT') return;
    if (command && key === 'z') {
      event.preventDefault();
      if (event.shiftKey) model.redo(); else model.undo();
    } else if (command && key === 'y') {
      event.preventDefault();
      model.redo();
    } else if ((key === 'delete' || key === 'backspace') && model.selected) {
      event.preventDefault();
      model.remove(model.selected.note.id);
    } else if (key === ' ') {
      event.preventDefault();
      if (hearing.busy) hearing.stop(); else session.play(byId('as').value);
    }
  });

  // The inspector: each field sets the selected note's; an empty or
  // invalid one changes nothing, and shows the note's value again.
  const fields = {
    count: (text) => wholeIn(text, 0, limits.max_count) ?? undefined,
    hz: (text) => (String(text).trim() === '' ? undefined : lanes.pitch.countOfHz(Number(text)) ?? undefined),
    att: (text) => wholeIn(text, 0, limits.silent) ?? undefined,
    ticks: (text) => wholeIn(text, 1, limits.max_ticks) ?? undefined,
  };
  const keyOf = { count: 'count', hz: 'count', att: 'att', ticks: 'ticks' };
  for (const [id, valueOf] of Object.entries(fields)) {
    byId(id).addEventListener('change', () => {
      const selected = model.selected, value = valueOf(byId(id).value);
      if (selected && value !== undefined) model.change(selected.note.id, { [keyOf[id]]: value });
      panels.inspect(model.selected);
    });
  }

  byId('channels').addEventListener('change', (event) => {
    const box = event.target;
    hearing.silence(Number(box.dataset.channel) - 1, box.dataset.mode, box.checked);
  });
  byId('sounds').addEventListener('click', (event) => {
    const row = event.target.closest('[data-number]');
    if (!row) return;
    if (event.target.classList.contains('clear')) session.clear(Number(row.dataset.number));
    else if (!row.classList.contains('fault')) session.open(Number(row.dataset.number));
  });

  byId('play').addEventListener('click', () => session.play(byId('as').value));
  byId('stop').addEventListener('click', () => hearing.stop());
  byId('undo').addEventListener('click', () => model.undo());
  byId('redo').addEventListener('click', () => model.redo());
  byId('new').addEventListener('click', () => session.fresh());
  byId('save').addEventListener('click', () => session.save(byId('number').value));
  byId('delete').addEventListener('click', () => session.remove(byId('number').value));
  byId('export').addEventListener('click', () => session.exportAs(byId('kind').value, byId('as').value));
  byId('import').addEventListener('change', (event) => {
    if (event.target.files[0]) session.importFile(event.target.files[0]);
  });
  doc.body.addEventListener('dragover', (event) => event.preventDefault());
  doc.body.addEventListener('drop', (event) => {
    event.preventDefault();
    if (event.dataTransfer.files[0]) session.importFile(event.dataTransfer.files[0]);
  });

  byId('rollbox').addEventListener('scroll', () => roll.scrolled());
  win.addEventListener('resize', () => roll.scrolled());
  win.addEventListener('beforeunload', (event) => {
    if (!model.dirty) return;
    event.preventDefault();
    event.returnValue = '';
  });
}
