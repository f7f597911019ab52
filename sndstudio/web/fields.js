// The fields typed into: the inspector's (the selected note's count, Hz,
// attenuation and ticks) and the grid's (ticks a step, steps a bar).  A
// value a field cannot take changes nothing and is refused on the message
// line with why and the field's range, "ticks 70000 refused: too high
// (ticks: 1 to 65,534)"; the field shows what holds again.

import { grouped } from './panels.js';
import { pitchOf } from './pitch.js';

const HZ_SHOWN = { minimumFractionDigits: 1, maximumFractionDigits: 1 };

// {value} of a field's text, or {refused: why}.  field: {name (as its
// label reads), low, high} of a whole number, or with hz set (the pitch of
// limits) a frequency that compiles to a count of 1 to max_count.
export function fieldValue(text, field) {
  const name = field.name, typed = String(text).trim();
  const range = field.hz ? hzRange(field.hz) : grouped(field.low) + ' to ' + grouped(field.high);
  const refused = (why) => ({ refused: name + (typed ? ' ' + typed : '') + ' refused: ' + why + ' (' + name + ': ' + range + ')' });
  if (typed === '') return refused('empty');
  const n = Number(typed);
  if (field.hz) {
    if (!Number.isFinite(n)) return refused('not a number');
    const count = field.hz.pitch.countOfHz(n);
    if (count !== null) return { value: count };
    return refused(n < field.hz.pitch.hzOf(field.hz.most) ? 'too low' : 'too high');
  }
  if (!Number.isInteger(n)) return refused('not a whole number');
  if (n < field.low) return refused('too low');
  if (n > field.high) return refused('too high');
  return { value: n };
}

function hzRange({ pitch, most }) {
  const shown = (count) => pitch.hzOf(count).toLocaleString('en-US', HZ_SHOWN);
  return shown(most) + ' to ' + shown(1);
}

// The fields of the page and what each sets, as fieldValue takes them.
export function fieldsOf(limits) {
  const pitch = pitchOf(limits);
  return {
    count: { name: 'count', low: 0, high: limits.max_count, sets: 'count' },
    hz: { name: 'Hz', hz: { pitch, most: limits.max_count }, sets: 'count' },
    att: { name: 'att', low: 0, high: limits.silent, sets: 'att' },
    ticks: { name: 'ticks', low: 1, high: limits.max_ticks, sets: 'ticks' },
    grid: { name: 'grid', low: limits.grid_ticks.least, high: limits.grid_ticks.most, sets: 'ticks' },
    steps: { name: 'bar', low: limits.grid_steps.least, high: limits.grid_steps.most, sets: 'steps' },
  };
}

// Each field's range set from the limits, and its change handled: the
// selected note's field, or the grid's, set, or the value refused.  A
// refusal still shown goes once a value is taken.
export function bindFields(doc, { model, panels }) {
  const byId = (id) => doc.getElementById(id), fields = fieldsOf(model.limits);
  for (const [id, field] of Object.entries(fields)) {
    if (field.hz) continue;
    byId(id).min = String(field.low);
    byId(id).max = String(field.high);
  }
  let said = null;
  const took = (id, act) => {
    const got = fieldValue(byId(id).value, fields[id]);
    if (got.refused !== undefined) {
      said = got.refused;
      panels.say(said, true);
      return;
    }
    if (said !== null && byId('message').textContent === said) panels.say('');
    said = null;
    act(got.value);
  };
  for (const id of ['count', 'hz', 'att', 'ticks']) {
    byId(id).addEventListener('change', () => {
      const selected = model.selected;
      if (selected) took(id, (value) => model.change(selected.note.id, { [fields[id].sets]: value }));
      panels.inspect(model.selected);
    });
  }
  for (const id of ['grid', 'steps']) {
    byId(id).addEventListener('change', () => {
      took(id, (value) => model.setGrid({ [fields[id].sets]: value }));
      panels.grid(model.grid);
    });
  }
}
