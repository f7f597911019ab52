// The import dialog's rules, in Node: the choices of its rows, its
// transposition and Arrange made into sndimport's options, none where the
// choices are its defaults.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { feedsOf, feedsWith, importOptions } from '../../sndstudio/web/importing.js';

// tune.mid's census: a melody, a bass, chords and drums.
const TUNE = [{ channel: 1, notes: 12, drums: false }, { channel: 2, notes: 6, drums: false },
  { channel: 3, notes: 24, drums: false }, { channel: 10, notes: 24, drums: true }];
const FIVE = [1, 2, 3, 4, 5].map((channel) => ({ channel, notes: 8, drums: false }));

// The feeds of a census after each [midi, feed] chosen in turn.
function chosen(channels, choices) {
  return choices.reduce((feeds, [midi, feed]) => feedsWith(feeds, midi, feed), feedsOf(channels));
}

const plain = { transpose: '0', arrange: false, step: '1' };

test('the choices as the dialog opens make no option: plain sndimport', () => {
  assert.deepEqual(feedsOf(TUNE).map((row) => row.feed), ['tones', 'tones', 'tones', 'noise']);
  assert.deepEqual(importOptions({ feeds: feedsOf(TUNE), ...plain }), {});
  assert.deepEqual(importOptions({ feeds: feedsOf(FIVE), ...plain }), {}, 'no drums: no -n 0 either');
});

test('the rows make the map and the noise channel, rows left to sndimport dealt to the tone channels free', () => {
  const cases = [
    ['a channel on tone 3', TUNE, [[1, 'tone3']], { map: '2/3/1' }],
    ['a channel left out', TUNE, [[2, 'none']], { map: '1/3/' }],
    ['as sndimport -m 3/1/ -n 0', TUNE, [[3, 'tone1'], [1, 'tone2'], [2, 'none'], [10, 'none']],
      { map: '3/1/', noise: '0' }],
    ['the drums left out', TUNE, [[10, 'none']], { map: '1/2/3', noise: '0' }],
    ['the drums to the tones', TUNE, [[10, 'tones']], { noise: '0' }],
    ['the drums on a tone channel', TUNE, [[10, 'tone2']], { map: '1,3/10/2', noise: '0' }],
    ['another channel on the noise', TUNE, [[3, 'noise']], { noise: '3' }],
    ['the noise moved and moved back', TUNE, [[3, 'noise'], [10, 'noise']], {}],
    ['every tone channel named', FIVE, [[1, 'tone1'], [2, 'tone2'], [3, 'tone3']], { map: '1,4/2,5/3' }],
    ['more rows left than tone channels free', FIVE, [[1, 'none']], { map: '2,5/3/4' }],
    ['nothing fed', TUNE, [[1, 'none'], [2, 'none'], [3, 'none'], [10, 'none']], { map: '//', noise: '0' }],
  ];
  for (const [label, channels, choices, want] of cases)
    assert.deepEqual(importOptions({ feeds: chosen(channels, choices), ...plain }), want, label);
  assert.deepEqual(chosen(TUNE, [[3, 'noise']]).map((row) => row.feed), ['tones', 'tones', 'noise', 'tones'],
    'one row at most feeds the noise');
});

test('the transposition and the step go as typed, the step only with Arrange', () => {
  const feeds = feedsOf(TUNE);
  const cases = [
    [{ transpose: '-12' }, { transpose: '-12' }],
    [{ transpose: ' 7 ' }, { transpose: '7' }],
    [{ transpose: '' }, {}],
    [{ transpose: '60' }, { transpose: '60' }],  // for the studio to refuse with sndimport's words
    [{ arrange: true, step: '2' }, { arrange: '1', step: '2' }],
    [{ arrange: true, step: '' }, { arrange: '1' }],
    [{ arrange: false, step: '2' }, {}],
  ];
  for (const [fields, want] of cases)
    assert.deepEqual(importOptions({ feeds, ...plain, ...fields }), want, JSON.stringify(fields));
  assert.deepEqual(importOptions({ feeds: [], ...plain, transpose: '5' }), { transpose: '5' }, 'a VGM file');
});
