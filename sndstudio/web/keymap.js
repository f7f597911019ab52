// The page's keys and gestures, in one table: what a key press commands
// (typing.js acts on it) and what the help (?) and the README list.  No DOM.
//
// A command is {name, amount}: amount is the semitones of "transpose", the
// attenuation steps softer of "soften", the way of "nudge" (1 later, -1
// earlier; by unit: "step", to a grid line, or "tick"), the factor of
// "zoom", the semitones above C of the octave shown of "piano".

// The two rows of the computer's keyboard played as a piano, by the key's
// place (KeyboardEvent.code), whatever letter the layout prints on it:
// Z S X D C V G B H N J M from C to B of the octave shown, Q 2 W 3 E R 5 T
// 6 Y 7 U the octave above.
export const PIANO_CODES = [
  'KeyZ', 'KeyS', 'KeyX', 'KeyD', 'KeyC', 'KeyV', 'KeyG', 'KeyB', 'KeyH', 'KeyN', 'KeyJ', 'KeyM',
  'KeyQ', 'Digit2', 'KeyW', 'Digit3', 'KeyE', 'KeyR', 'Digit5', 'KeyT', 'Digit6', 'KeyY', 'Digit7', 'KeyU',
];

// The key that types a rest while the keys are on (by place: the one
// right of the comma, "." on most layouts); no note key is there.
export const REST_CODE = 'Period';

export const ZOOM_STEP = 1.25;

// The keys, as the help lists them: [keys, what they do, the names of the
// commands they give].
export const KEYS = [
  ['Space', 'play from the cursor, or stop', ['play']],
  ['L', 'loop the selection (or, with nothing selected, the whole sound), or stop looping', ['loop']],
  ['Ctrl+Z', 'undo', ['undo']],
  ['Ctrl+Shift+Z, Ctrl+Y', 'redo', ['redo']],
  ['Ctrl+S', 'save as the sound number shown', ['save']],
  ['Ctrl+A', 'select every note', ['selectAll']],
  ['Esc', 'select nothing (and leave a field)', ['selectNone']],
  ['Delete, Backspace', 'delete the selected notes', ['delete']],
  ['ArrowUp, ArrowDown', 'the selected tone notes a semitone up or down (noise keeps its kind)',
    ['transpose']],
  ['Shift+ArrowUp, Shift+ArrowDown', 'an octave up or down', ['transpose']],
  ['ArrowLeft, ArrowRight', 'the selected notes to the grid line before or after the earliest one\'s start', ['nudge']],
  ['Shift+ArrowLeft, Shift+ArrowRight', 'a tick earlier or later', ['nudge']],
  ['Alt+ArrowUp, Alt+ArrowDown', 'the selected notes an attenuation step softer or louder', ['soften']],
  ['Ctrl+C, Ctrl+X, Ctrl+V', 'copy, cut, paste at the cursor (each note in its own channel)', ['copy', 'cut', 'paste']],
  ['Ctrl+D', 'duplicate the selection right after its end', ['duplicate']],
  ['Q, Shift+Q (with keys on: Shift+Q)', 'quantize the selected notes\' starts and lengths to the grid (as ' +
    'the Quantize button does)', ['quantize']],
  ['+, -', 'zoom time in or out around the cursor', ['zoom']],
  ['F', 'fit the whole sound in view', ['fit']],
  ['?', 'show or hide this help', ['help']],
  ['with keys on: Z S X D C V G B H N J M', 'C to B of the octave shown: a note at the cursor in the active tone ' +
    'lane, lasting to the next grid line, where the cursor moves; a note the lane cannot sound is not placed, the ' +
    'message line saying the lane\'s range', ['piano']],
  ['with keys on: Q 2 W 3 E R 5 T 6 Y 7 U', 'C to B of the octave above', ['piano']],
  ['with keys on: .', 'a rest: the cursor moves to the next grid line, no note placed', ['rest']],
  ['with keys on: Backspace', 'take back the last note or rest typed, the cursor back where it was (nothing typed ' +
    'since the cursor was set: delete the selected notes)', ['untype']],
];

// A MIDI keyboard, as the help lists it: [what, what it does].
export const MIDI = [
  ['MIDI button', 'take notes from every MIDI input the browser offers, or stop taking them'],
  ['a key held', 'a note at the cursor in the active tone lane, as a typed one, as long as it is held (to the ' +
    'grid, a step at least); heard as it is pressed'],
  ['a key held while playing', 'a note recorded at the playhead, the cursor left where it is'],
];

// The mouse, as the help lists it: [gesture, what it does].
export const GESTURES = [
  ['click on empty lane space', 'add a note on that row one grid step long, its start on the grid (Shift: on the ' +
    'tick); the lane becomes the active one'],
  ['drag on empty lane space', 'draw one note from the press to the release, on the grid (Shift: to ticks)'],
  ['Ctrl+drag on empty lane space', 'select every note the rectangle touches, in every lane it crosses (Shift: added)'],
  ['drag from the time ruler', 'select the notes of the span dragged over, in every lane (Shift: added)'],
  ['click a lane\'s name or its keyboard', 'make that tone lane the active one, where typed and MIDI notes go'],
  ['click a note', 'select it alone; Shift+click adds or removes it'],
  ['drag a note', 'move the selection by grid steps (Shift: ticks) and rows; into another tone lane, its tone notes ' +
    'go to that channel'],
  ['drag a note\'s last pixels', 'change its length (drawn 12 px wide or more)'],
  ['drag a bar of the attenuation strip', 'set the note\'s attenuation (the whole selection\'s when it is selected)'],
  ['click the time ruler', 'set the cursor, where Play starts and paste and typed notes go; hover: the bar, beat ' +
    'and seconds there'],
  ['Ctrl+wheel', 'zoom time around the pointer'],
  ['Ctrl+Shift+wheel', 'zoom the rows'],
];

const ARROWS = { ArrowUp: 1, ArrowDown: -1, ArrowRight: 1, ArrowLeft: -1 };

// The command of a key press, or null.  event: what a KeyboardEvent holds
// ({key, code, ctrlKey, metaKey, shiftKey, altKey}); pianoOn: the keys
// toggle is on.
export function commandOf(event, pianoOn) {
  const command = event.ctrlKey || event.metaKey, key = event.key, lower = key.toLowerCase();
  if (command) {
    if (lower === 'z') return { name: event.shiftKey ? 'redo' : 'undo' };
    const named = { y: 'redo', s: 'save', a: 'selectAll', c: 'copy', x: 'cut', v: 'paste', d: 'duplicate' }[lower];
    return named ? { name: named } : null;
  }
  if (event.altKey) {
    if (key === 'ArrowUp' || key === 'ArrowDown') return { name: 'soften', amount: ARROWS[key] };
    return null;
  }
  if (pianoOn && !event.shiftKey) {
    const semitone = PIANO_CODES.indexOf(event.code);
    if (semitone >= 0) return { name: 'piano', amount: semitone };
    if (event.code === REST_CODE) return { name: 'rest' };
    if (key === 'Backspace') return { name: 'untype' };
  }
  switch (key) {
    case ' ': return { name: 'play' };
    case 'Escape': return { name: 'selectNone' };
    case 'Delete': case 'Backspace': return { name: 'delete' };
    case 'ArrowUp': case 'ArrowDown': return { name: 'transpose', amount: ARROWS[key] * (event.shiftKey ? 12 : 1) };
    case 'ArrowLeft': case 'ArrowRight':
      return { name: 'nudge', unit: event.shiftKey ? 'tick' : 'step', amount: ARROWS[key] };
    case '+': case '=': return { name: 'zoom', amount: ZOOM_STEP };
    case '-': case '_': return { name: 'zoom', amount: 1 / ZOOM_STEP };
    case '?': return { name: 'help' };
  }
  if (lower === 'q') return { name: 'quantize' };
  if (lower === 'f') return { name: 'fit' };
  if (lower === 'l') return { name: 'loop' };
  return null;
}

// The MIDI key a piano command plays: semitone above C of octave (C4 = 60).
export function pianoKey(octave, semitone) { return 12 * (octave + 1) + semitone; }
