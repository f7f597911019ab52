// The page's keys: what each press commands, with the keys toggle off and
// on, and the help listing every command a key gives.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { KEYS, PIANO_CODES, REST_CODE, ZOOM_STEP, commandOf, pianoKey } from '../../sndstudio/web/keymap.js';

const press = (key, held = '', code = '') => ({
  key, code, ctrlKey: held.includes('ctrl'), metaKey: held.includes('meta'), shiftKey: held.includes('shift'),
  altKey: held.includes('alt'),
});

const CASES = [
  // [press, keys toggle on, command]
  [press(' '), false, { name: 'play' }],
  [press('z', 'ctrl'), false, { name: 'undo' }],
  [press('Z', 'ctrl shift'), false, { name: 'redo' }],
  [press('y', 'meta'), false, { name: 'redo' }],
  [press('s', 'ctrl'), true, { name: 'save' }],
  [press('a', 'ctrl'), true, { name: 'selectAll' }],
  [press('c', 'ctrl', 'KeyC'), true, { name: 'copy' }],
  [press('x', 'ctrl'), false, { name: 'cut' }],
  [press('v', 'ctrl', 'KeyV'), true, { name: 'paste' }],
  [press('d', 'ctrl'), false, { name: 'duplicate' }],
  [press('Escape'), true, { name: 'selectNone' }],
  [press('Delete'), false, { name: 'delete' }],
  [press('Backspace'), false, { name: 'delete' }],
  [press('ArrowUp'), false, { name: 'transpose', amount: 1 }],
  [press('ArrowDown'), true, { name: 'transpose', amount: -1 }],
  [press('ArrowUp', 'shift'), false, { name: 'transpose', amount: 12 }],
  [press('ArrowDown', 'shift'), false, { name: 'transpose', amount: -12 }],
  [press('ArrowRight'), false, { name: 'nudge', unit: 'step', amount: 1 }],
  [press('ArrowLeft', 'shift'), false, { name: 'nudge', unit: 'tick', amount: -1 }],
  [press('ArrowUp', 'alt'), false, { name: 'soften', amount: 1 }],
  [press('ArrowDown', 'alt'), false, { name: 'soften', amount: -1 }],
  [press('+', 'shift'), false, { name: 'zoom', amount: ZOOM_STEP }],
  [press('='), false, { name: 'zoom', amount: ZOOM_STEP }],
  [press('-'), false, { name: 'zoom', amount: 1 / ZOOM_STEP }],
  [press('?', 'shift'), true, { name: 'help' }],
  // Letters are shortcuts while the keys are off, notes while they are on.
  [press('q', '', 'KeyQ'), false, { name: 'quantize' }],
  [press('q', '', 'KeyQ'), true, { name: 'piano', amount: 12 }],
  [press('f', '', 'KeyF'), false, { name: 'fit' }],
  [press('l', '', 'KeyL'), false, { name: 'loop' }],
  [press('z', '', 'KeyZ'), false, null],
  [press('z', '', 'KeyZ'), true, { name: 'piano', amount: 0 }],
  [press('m', '', 'KeyM'), true, { name: 'piano', amount: 11 }],
  [press('2', '', 'Digit2'), true, { name: 'piano', amount: 13 }],
  [press('u', '', 'KeyU'), true, { name: 'piano', amount: 23 }],
  // By the key's place: an AZERTY keyboard's W is where Z is.
  [press('w', '', 'KeyZ'), true, { name: 'piano', amount: 0 }],
  [press('Z', 'shift', 'KeyZ'), true, null],
  [press('k', '', 'KeyK'), true, null],
  // Typing with the keys on: a rest, Backspace taking back, Shift+Q quantizing.
  [press('.', '', 'Period'), true, { name: 'rest' }],
  [press('.', '', 'Period'), false, null],
  [press('Backspace', '', 'Backspace'), true, { name: 'untype' }],
  [press('Backspace', 'shift', 'Backspace'), true, { name: 'delete' }],
  [press('Delete', '', 'Delete'), true, { name: 'delete' }],
  [press('Q', 'shift', 'KeyQ'), true, { name: 'quantize' }],
  [press('Q', 'shift', 'KeyQ'), false, { name: 'quantize' }],
  [press('a', 'alt'), false, null],
];

test('each key press gives its command, letters notes only while the keys are on', () => {
  for (const [event, pianoOn, expected] of CASES)
    assert.deepEqual(commandOf(event, pianoOn), expected, `${JSON.stringify(event)} with keys ${pianoOn ? 'on' : 'off'}`);
});

test('the help lists every command a key gives', () => {
  const listed = new Set(KEYS.flatMap(([, , names]) => names));
  for (const [event, pianoOn, expected] of CASES)
    if (expected) assert.ok(listed.has(expected.name), `${expected.name} is in the help`);
});

test('the piano rows are C to B of two octaves, C4 being MIDI key 60', () => {
  assert.equal(new Set(PIANO_CODES).size, 24);
  assert.equal(pianoKey(4, 0), 60);
  assert.equal(pianoKey(4, 9), 69);
  assert.equal(pianoKey(3, 12 + 11), 71);
});

test('with the keys on every note key plays its note, none taken by another command', () => {
  PIANO_CODES.forEach((code, semitone) =>
    assert.deepEqual(commandOf(press(code.slice(-1).toLowerCase(), '', code), true), { name: 'piano', amount: semitone }, code));
  assert.ok(!PIANO_CODES.includes(REST_CODE));
});
