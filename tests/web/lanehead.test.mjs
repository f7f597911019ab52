// The channels' colours as the page takes them from GET /api/game: a CSS
// custom property a channel, in the order of the channels.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { colourProperties } from '../../sndstudio/web/lanehead.js';

test('each channel\'s colour becomes its --chN property', () => {
  assert.deepEqual(colourProperties(['#E69F00', '#56B4E9', '#009E73', '#D55E00']),
    [['--ch1', '#E69F00'], ['--ch2', '#56B4E9'], ['--ch3', '#009E73'], ['--ch4', '#D55E00']]);
});
