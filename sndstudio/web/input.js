// Every event of the page in one place: the mouse on the roll, the wheel,
// the keys (keymap.js says what each commands), the controls, a file
// dropped, the box scrolled, the page left.
//
// On the roll: a press on a note selects it and a drag moves the selection
// (or, from a note's last RESIZE_PX pixels when it is drawn RESIZE_MIN_PX
// wide or more, changes its length); a press on an attenuation bar sets
// it; on empty lane space a drag selects what its rectangle touches and a
// press that moves less than CLICK_PX adds a note; on the ruler it sets the
// cursor.  Times snap to the grid's steps, to ticks with Shift.

import { commandOf, pianoKey, ZOOM_STEP } from './keymap.js';
import { NOISE } from './model.js';
import { pitchOf } from './pitch.js';

const RESIZE_PX = 5;
const RESIZE_MIN_PX = 12;
const CLICK_PX = 3;

function clamp(value, low, high) { return Math.max(low, Math.min(high, value)); }

// The whole number a field holds within low to high, or null.
function wholeIn(text, low, high) {
  const n = Number(text);
  return String(text).trim() !== '' && Number.isInteger(n) && n >= low && n <= high ? n : null;
}

// A field the keys type into: the page's shortcuts leave it alone.
function typingIn(target) {
  return target.tagName === 'SELECT' || target.tagName === 'TEXTAREA' ||
    (target.tagName === 'INPUT' && target.type !== 'checkbox');
}

export function bind(doc, { model, roll, session, hearing, panels, help }) {
  const byId = (id) => doc.getElementById(id);
  const win = doc.defaultView;
  const limits = model.limits, pitch = pitchOf(limits), rates = limits.noise_rates;
  const noiseRow = (fields) => (fields.white ? 0 : rates) + fields.rate;
  // The ticks a drag of dxPx moves by: whole grid steps, or ticks with Shift.
  const snappedTicks = (dxPx, shift) => {
    const ticks = dxPx / roll.scale.tickPx, step = shift ? 1 : model.grid.ticks;
    return Math.round(ticks / step) * step;
  };
  const cellStart = (tick, shift) => {
    const step = shift ? 1 : model.grid.ticks;
    return Math.max(0, (shift ? Math.round(tick) : Math.floor(tick / step)) * step);
  };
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
    ruler(event, hit) {
      gesture = { kind: 'cursor' };
      this.cursorTo(event, hit);
    },
    cursorTo(event, hit) {
      model.setCursor(event.shiftKey ? Math.round(hit.tick) : Math.round(hit.tick / model.grid.ticks) * model.grid.ticks);
      hearing.seek(model.cursor / limits.ticks_per_second);
    },
    rows(event, hit) {
      if (hit.channel >= 0 && hit.channel !== NOISE) model.setActive(hit.channel);
      gesture = { kind: 'marquee', down: hit, x: event.clientX, y: event.clientY, add: event.shiftKey };
    },
  };

  byId('rollbox').addEventListener('mousedown', (event) => {
    if (event.button !== 0) return;
    const target = event.target, hit = roll.hit(event);
    event.preventDefault();
    if (target.classList.contains('note') || target.classList.contains('mark')) press.note(event, target, hit);
    else if (target.classList.contains('att') && target.dataset.id !== undefined) press.att(target, hit);
    else if (hit.part === 'ruler') press.ruler(event, hit);
    else if (hit.part === 'rows' && hit.channel >= 0) press.rows(event, hit);
  });

  const follow = {
    move(event) {
      const hit = roll.hit(event), moved = gesture.moved, down = gesture.down;
      moved.ticks = snappedTicks(event.clientX - gesture.x, event.shiftKey);
      if (gesture.channel !== NOISE && hit.channel >= 0 && hit.channel !== NOISE && hit.pitch && down.pitch) {
        moved.semitones = pitch.keyOf(hit.pitch.count) - pitch.keyOf(down.pitch.count);
        moved.channel = hit.channel === gesture.channel ? null : hit.channel;
      } else if (gesture.channel === NOISE && hit.channel === NOISE && hit.pitch && down.pitch) {
        moved.noiseRows = noiseRow(hit.pitch) - noiseRow(down.pitch);
      }
      model.moveSelection({ ...moved });
    },
    resize(event) {
      const from = gesture.from, end = from.start + from.ticks + snappedTicks(event.clientX - gesture.x, true);
      const step = event.shiftKey ? 1 : model.grid.ticks;
      const snappedEnd = Math.round(end / step) * step;
      model.change(gesture.id, { ticks: clamp(snappedEnd - from.start, 1, limits.max_ticks) });
    },
    att(event) { model.setAttenuation(gesture.ids, roll.attAt(gesture.channel, roll.hit(event).y)); },
    cursor(event) { press.cursorTo(event, roll.hit(event)); },
    marquee(event) {
      const hit = roll.hit(event), down = gesture.down;
      roll.marquee({ x: Math.min(down.x, hit.x), y: Math.min(down.y, hit.y), width: Math.abs(hit.x - down.x),
        height: Math.abs(hit.y - down.y) });
    },
  };
  win.addEventListener('mousemove', (event) => { if (gesture) follow[gesture.kind](event); });

  win.addEventListener('mouseup', (event) => {
    const ended = gesture;
    gesture = null;
    if (!ended) return;
    if (ended.kind !== 'marquee' && ended.kind !== 'cursor') return model.end();
    if (ended.kind !== 'marquee') return;
    roll.marquee(null);
    const down = ended.down;
    if (Math.hypot(event.clientX - ended.x, event.clientY - ended.y) < CLICK_PX) {
      if (down.pitch) model.add(down.channel, cellStart(down.tick, event.shiftKey), down.pitch);
      return;
    }
    const hit = roll.hit(event);
    model.selectMany(roll.notesIn(Math.min(down.x, hit.x), Math.min(down.y, hit.y), Math.max(down.x, hit.x),
      Math.max(down.y, hit.y)), ended.add);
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

  const octave = () => wholeIn(byId('octave').value, 0, 8) ?? 4;
  const run = {
    play: () => (hearing.busy ? hearing.stop() : session.play(byId('as').value)),
    undo: () => model.undo(),
    redo: () => model.redo(),
    save: () => session.save(byId('number').value),
    selectAll: () => model.selectAll(),
    selectNone: () => model.selectNone(),
    delete: () => model.removeSelection(),
    transpose: ({ amount }) => model.transpose(amount),
    nudge: ({ unit, amount }) => model.moveSelection({ ticks: amount * (unit === 'step' ? model.grid.ticks : 1) }),
    soften: ({ amount }) => model.soften(amount),
    copy: () => model.copy(),
    cut: () => model.cut(),
    paste: () => model.paste(),
    duplicate: () => model.duplicate(),
    quantize: () => model.quantize(),
    zoom: ({ amount }) => roll.zoomTime(amount, model.cursor, null),
    fit: () => roll.fitTime(),
    help: () => help.toggle(),
    loop: () => hearing.loop(!hearing.looping),
    piano: ({ amount }) => {
      const at = model.cursor, ticks = model.grid.ticks;
      model.add(model.active, at, { count: pitch.countOfKey(pianoKey(octave(), amount)) }, ticks);
      model.setCursor(at + ticks);
    },
  };

  win.addEventListener('keydown', (event) => {
    const target = event.target;
    if (typingIn(target)) {
      if (event.key === 'Escape') target.blur();
      if (!((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 's')) return;
    }
    const command = commandOf(event, byId('keys').checked);
    if (!command) return;
    const dialogOpen = doc.querySelector('dialog[open]');
    if (dialogOpen && !(command.name === 'help' && help.open)) return;
    if (command.name === 'piano' && event.repeat) return event.preventDefault();
    event.preventDefault();
    run[command.name](command);
  });

  // The inspector: each field sets the selected note's; an empty or
  // invalid one changes nothing, and shows the note's value again.
  const fields = {
    count: (text) => wholeIn(text, 0, limits.max_count) ?? undefined,
    hz: (text) => (String(text).trim() === '' ? undefined : pitch.countOfHz(Number(text)) ?? undefined),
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
  byId('grid').addEventListener('change', () => {
    const ticks = wholeIn(byId('grid').value, 1, 60);
    if (ticks !== null) model.setGrid({ ticks });
    panels.grid(model.grid);
  });
  byId('steps').addEventListener('change', () => {
    const steps = wholeIn(byId('steps').value, 1, 64);
    if (steps !== null) model.setGrid({ steps });
    panels.grid(model.grid);
  });

  byId('channels').addEventListener('change', (event) => {
    const box = event.target;
    hearing.silence(Number(box.dataset.channel) - 1, box.dataset.mode, box.checked);
  });
  byId('rebuild').addEventListener('click', (event) => {
    event.target.blur();  // the keys go back to the page once the question is answered
    session.rebuild();
  });
  byId('sounds').addEventListener('click', (event) => {
    const row = event.target.closest('[data-number]');
    if (!row) return;
    if (event.target.classList.contains('clear')) session.clear(Number(row.dataset.number));
    else if (!row.classList.contains('fault')) session.open(Number(row.dataset.number));
  });

  // A button or box clicked gives the keys back to the page: Space plays,
  // not clicks it again.
  byId('bar').addEventListener('click', (event) => {
    if (event.target.tagName === 'BUTTON' || event.target.type === 'checkbox') event.target.blur();
  });
  byId('play').addEventListener('click', () => session.play(byId('as').value));
  byId('stop').addEventListener('click', () => hearing.stop());
  byId('loop').addEventListener('click', () => hearing.loop(!hearing.looping));
  byId('as').addEventListener('change', () => {
    byId('as').blur();  // Space plays again, not opens the list
    hearing.hearAs(byId('as').value);
  });
  // A note or a key of the pitch axis pressed sounds its pitch (a note
  // added, typed or moved to another row sounds from the hearing itself).
  byId('rollbox').addEventListener('mousedown', (event) => {
    if (event.button !== 0) return;
    const target = event.target, key = roll.hit(event).key;
    const found = target.classList.contains('note') || target.classList.contains('mark')
      ? model.find(Number(target.dataset.id)) : null;
    if (found) hearing.audition(found.channel, found.note);
    else if (key) hearing.audition(key.channel, { count: key.count });
  });
  byId('undo').addEventListener('click', () => model.undo());
  byId('redo').addEventListener('click', () => model.redo());
  byId('fit').addEventListener('click', () => roll.fitTime());
  byId('helpbutton').addEventListener('click', () => help.toggle());
  byId('new').addEventListener('click', () => session.fresh());
  byId('save').addEventListener('click', () => session.save(byId('number').value));
  byId('delete').addEventListener('click', () => session.remove(byId('number').value));
  byId('export').addEventListener('click', () => session.exportAs(byId('kind').value, byId('as').value));
  byId('import').addEventListener('change', (event) => {
    const file = event.target.files[0];
    event.target.value = '';  // the same file chosen again is a choice again
    if (file) session.importFile(file);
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
