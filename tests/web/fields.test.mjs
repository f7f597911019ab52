// The values the page's fields take, and what a refused one says: why,
// and the field's range, grouped as the page writes numbers.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { bindFields, fieldValue, fieldsOf } from '../../sndstudio/web/fields.js';
import { LIMITS } from './limits.mjs';

const FIELDS = fieldsOf(LIMITS);

test('a value in range is taken; one out of it, not whole or empty is refused with why and the range', () => {
  const cases = [
    ['ticks', '70000', { refused: 'ticks 70000 refused: too high (ticks: 1 to 65,534)' }],
    ['ticks', '0', { refused: 'ticks 0 refused: too low (ticks: 1 to 65,534)' }],
    ['ticks', '2.5', { refused: 'ticks 2.5 refused: not a whole number (ticks: 1 to 65,534)' }],
    ['ticks', '', { refused: 'ticks refused: empty (ticks: 1 to 65,534)' }],
    ['ticks', '65534', { value: 65534 }],
    ['ticks', ' 7 ', { value: 7 }],
    ['att', '16', { refused: 'att 16 refused: too high (att: 0 to 15)' }],
    ['att', '-1', { refused: 'att -1 refused: too low (att: 0 to 15)' }],
    ['att', '15', { value: 15 }],
    ['count', '1024', { refused: 'count 1024 refused: too high (count: 0 to 1,023)' }],
    ['count', '0', { value: 0 }],
    ['hz', '50', { refused: 'Hz 50 refused: too low (Hz: 109.3 to 111,860.0)' }],
    ['hz', '300000', { refused: 'Hz 300000 refused: too high (Hz: 109.3 to 111,860.0)' }],
    ['hz', '109.3', { value: 1023 }],  // count 1023's pitch as the field shows it
    ['hz', '440', { value: 254 }],
    ['grid', '61', { refused: 'grid 61 refused: too high (grid: 1 to 60)' }],
    ['grid', '12', { value: 12 }],
    ['steps', '0', { refused: 'bar 0 refused: too low (bar: 1 to 64)' }],
    ['steps', '64', { value: 64 }],
  ];
  for (const [id, text, want] of cases) assert.deepEqual(fieldValue(text, FIELDS[id]), want, `${id} "${text}"`);
});

// Only the page's fields of a number: the ids bindFields looks up.
function fieldsPage() {
  const input = () => ({ min: '', max: '', value: '', addEventListener() {} });
  const elements = Object.fromEntries(['count', 'hz', 'att', 'ticks', 'grid', 'steps', 'message'].map((id) => [id, input()]));
  return { elements, getElementById: (id) => elements[id] };
}

test('the fields\' ranges are the limits the studio gives, a grid of other limits too', () => {
  const limits = { ...LIMITS, max_count: 511, max_ticks: 900,
    grid_ticks: { least: 2, most: 30, unset: 10 }, grid_steps: { least: 1, most: 16, unset: 4 } };
  const page = fieldsPage();
  bindFields(page, { model: { limits }, panels: {} });
  const ranges = Object.fromEntries(Object.entries(page.elements).map(([id, e]) => [id, [e.min, e.max]]));
  assert.deepEqual(ranges, { count: ['0', '511'], hz: ['', ''], att: ['0', '15'], ticks: ['1', '900'],
    grid: ['2', '30'], steps: ['1', '16'], message: ['', ''] });
  assert.deepEqual(fieldValue('31', fieldsOf(limits).grid), { refused: 'grid 31 refused: too high (grid: 2 to 30)' });
});
