// How a sound is heard, in Node: "as the game" is never as written where
// an interpreter is known or ScummVM would choose one, the choices of
// #as, and how the interpreter and its source are told.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { asChoices, gameInterpreter, heardAs, interpreterText } from '../../sndstudio/web/heard.js';

const VERSIONS = ['2.089', '2.917', '3.002.149'];
const GAMES = {
  known: { folder: 'kq', interpreter: '2.440', interpreter_from: 'AGIDATA.OVL', interpreter_default: '2.917' },
  wag: { folder: 'fan', interpreter: '2.936', interpreter_from: 'FAN.wag', interpreter_default: '2.917' },
  stated: { folder: 'fan', interpreter: '3.002.086', interpreter_from: '-a', interpreter_default: '3.002.149' },
  unknown: { folder: 'fan', interpreter: null, interpreter_from: null, interpreter_default: '3.002.149' },
  file: { file: 'x.ass', interpreter: null, interpreter_from: null, interpreter_default: '2.917' },
};

test('as the game is the game\'s interpreter, else ScummVM\'s choice for such a game', () => {
  const cases = [
    ['known', 'game', '2.440'], ['wag', 'game', '2.936'], ['stated', 'game', '3.002.086'],
    ['unknown', 'game', '3.002.149'], ['file', 'game', '2.917'],
    ['known', 'written', 'written'], ['unknown', 'pc', 'pc'], ['known', 'scummvm', 'scummvm'],
    ['unknown', '2.272', '2.272'],
  ];
  for (const [game, as, want] of cases) assert.equal(heardAs(as, gameInterpreter(GAMES[game])), want, game + ' ' + as);
  assert.equal(heardAs('game', gameInterpreter({})), 'written', 'a studio that tells no interpreter at all');
});

test('the interpreter is told with where it comes from', () => {
  const cases = [
    ['known', 'interpreter 2.440 (from AGIDATA.OVL)'],
    ['wag', 'interpreter 2.936 (from FAN.wag)'],
    ['stated', 'interpreter 3.002.086 (as -a states)'],
    ['unknown', 'interpreter unknown: heard as 3.002.149, as ScummVM takes such a game'],
  ];
  for (const [game, want] of cases) assert.equal(interpreterText(GAMES[game]), want, game);
});

test('#as offers the game\'s own, as written, each version, the PC speaker and ScummVM', () => {
  const values = (game) => asChoices({ ...game, versions: VERSIONS }).map(([value]) => value);
  assert.deepEqual(values(GAMES.known), ['game', 'written', ...VERSIONS, 'pc', 'scummvm']);
  const label = (game) => asChoices({ ...GAMES[game], versions: VERSIONS })[0][1];
  assert.equal(label('known'), 'as the game (2.440)');
  assert.equal(label('unknown'), 'as the game (3.002.149, ScummVM\'s choice)');
});
