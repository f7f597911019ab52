// Every event of the page in one place: the mouse on the roll, the keys,
// the controls, a file dropped, the box scrolled, the page left.
//
// On the roll: a click on a lane adds a note there, a click on the ruler
// sets the playhead; a drag moves a note (five ticks a step, one with
// Shift; a semitone, or a noise row, a step up or down), a drag of its
// last pixels changes its length.

import * as layout from './layout.js';
import { countOfHz, transposed } from './pitch.js';
import { MAX_TICKS, NOISE } from './model.js';

const RESIZE_PX = 5;

function clampInt(value, low, high) { return Math.max(low, Math.min(high, Math.round(Number(value) || 0))); }

export function bind(doc, { model, roll, session, panels }) {
  const byId = (id) => doc.getElementById(id);
  const win = doc.defaultView;
  let drag = null;

  byId('roll').addEventListener('mousedown', (event) => {
    const target = event.target, { tick, y } = roll.pointAt(event);
    if (target.classList.contains('note')) {
      const found = model.find(Number(target.dataset.id));
      if (!found) return;
      event.preventDefault();
      drag = {
        id: found.note.id, channel: found.channel, from: found.note, x: event.clientX, y: event.clientY,
        tickPx: roll.scale.tickPx, resize: event.clientX > target.getBoundingClientRect().right - RESIZE_PX,
      };
      model.begin();
      model.select(drag.id);
    } else if (y < layout.RULER_PX) {
      session.seek(tick / layout.TICKS_PER_SECOND);
    } else {
      const lane = layout.laneAt(y);
      if (lane >= 0) model.add(lane, tick, layout.pitchAt(lane, y - layout.laneTop(lane)));
    }
  });
  win.addEventListener('mousemove', (event) => {
    if (!drag) return;
    const step = event.shiftKey ? 1 : 5, from = drag.from;
    const ticks = Math.round((event.clientX - drag.x) / drag.tickPx / step) * step;
    if (drag.resize) {
      model.change(drag.id, { ticks: clampInt(from.ticks + ticks, 1, MAX_TICKS) });
      return;
    }
    const steps = Math.round((drag.y - event.clientY) / layout.SEMITONE_PX);
    const pitch = drag.channel === NOISE ? layout.noiseOfRow(layout.noiseRow(from) - steps)
      : { count: steps ? transposed(from.count, steps) : from.count };
    model.change(drag.id, { start: Math.max(0, from.start + ticks), ...pitch });
  });
  win.addEventListener('mouseup', () => {
    if (!drag) return;
    model.end();
    drag = null;
  });

  win.addEventListener('keydown', (event) => {
    if (event.target.tagName === 'INPUT' || event.target.tagName === 'SELECT') return;
    const key = event.key.toLowerCase(), command = event.ctrlKey || event.metaKey;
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
      session.playOrStop(byId('as').value);
    }
  });

  // The inspector: each field sets the selected note's.
  const fields = {
    count: (value) => ({ count: clampInt(value, 0, 1023) }),
    hz: (value) => ({ count: countOfHz(Number(value)) }),
    att: (value) => ({ att: clampInt(value, 0, 15) }),
    ticks: (value) => ({ ticks: clampInt(value, 1, MAX_TICKS) }),
  };
  for (const [id, fieldsOf] of Object.entries(fields)) {
    byId(id).addEventListener('change', () => {
      const selected = model.selected;
      if (selected) model.change(selected.note.id, fieldsOf(byId(id).value));
      panels.inspect(model.selected);
    });
  }

  byId('channels').addEventListener('change', (event) => {
    const box = event.target;
    session.silence(Number(box.dataset.channel) - 1, box.dataset.mode, box.checked);
  });
  byId('sounds').addEventListener('click', (event) => {
    const row = event.target.closest('[data-number]');
    if (row && !row.classList.contains('fault')) session.open(Number(row.dataset.number));
  });

  byId('play').addEventListener('click', () => session.play(byId('as').value));
  byId('stop').addEventListener('click', () => session.stop());
  byId('undo').addEventListener('click', () => model.undo());
  byId('redo').addEventListener('click', () => model.redo());
  byId('new').addEventListener('click', () => session.fresh());
  byId('save').addEventListener('click', () => session.save(Number(byId('number').value)));
  byId('delete').addEventListener('click', () => session.remove(Number(byId('number').value)));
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
