// The page wired together: the model drawn by the roll and the inspector
// whenever it changes, every event bound, the game's first sound opened.

import { tokenTaken, StudioClient } from './api.js';
import { SoundModel } from './model.js';
import { Roll } from './roll.js';
import { Panels } from './panels.js';
import { Player } from './player.js';
import { Session } from './session.js';
import { bind } from './input.js';
import { TICKS_PER_SECOND } from './layout.js';

const byId = (id) => document.getElementById(id);
const studio = new StudioClient(tokenTaken());
const model = new SoundModel();
const roll = new Roll(byId('roll'), byId('rollbox'), model);
const panels = new Panels(document);
const player = new Player(byId('player'), (seconds) => roll.playheadAt(seconds * TICKS_PER_SECOND));
const session = new Session(studio, model, panels, player, (question) => window.confirm(question));

model.subscribe(() => {
  roll.draw();
  panels.inspect(model.selected);
});
bind(document, { model, roll, session, panels });
roll.draw();
panels.inspect(null);
session.start();
