// The page wired together once the studio has told the chip's numbers
// and the channels' colours (GET /api/game): the model drawn by the roll
// (and the game's shaping over its strips), the inspector, the size
// meter, the length, the title and the grid's fields whenever it changes,
// every event bound, a sound opened (the roll's zoom fitted to it).

import { tokenTaken, StudioClient } from './api.js';
import { Editor } from './editor.js';
import { pitchOf } from './pitch.js';
import { Roll } from './roll.js';
import { Panels } from './panels.js';
import { Hearing } from './hearing.js';
import { Fade } from './fade.js';
import { Session } from './session.js';
import { Help } from './help.js';
import { Question } from './question.js';
import { bind } from './input.js';
import { bindMidi } from './midi.js';
import { Typist } from './typing.js';
import { bindLaneHeads, colourProperties } from './lanehead.js';
import { bindTempo } from './tempo.js';

const byId = (id) => document.getElementById(id);

async function begin() {
  const studio = new StudioClient(tokenTaken());
  const panels = new Panels(document);
  let game;
  try {
    game = await studio.game();
  } catch (e) {
    panels.say(e.message, true);
    return;
  }
  const limits = game.limits;
  for (const [name, colour] of colourProperties(game.colours)) document.documentElement.style.setProperty(name, colour);
  const model = new Editor(limits);
  panels.pitch = pitchOf(limits);
  const roll = new Roll({ box: byId('rollbox'), svg: byId('roll'), ruler: byId('ruler'), axis: byId('axis') }, model);
  const fade = new Fade({ studio, model, roll, svg: byId('roll'), box: byId('rollbox') });
  const hearing = new Hearing({ studio, model, panels, roll, heard: () => fade.shape(hearing.shaping) });
  hearing.hearAs(byId('as').value);
  const asked = new Question(byId('question'));
  const session = new Session({ studio, model, panels, hearing, question: (text) => asked.ask(text),
    storage: window.localStorage, shown: () => { tempo.shown(); roll.reset(); },
    imported: (reply) => tempo.imported(reply) });
  const tempo = bindTempo(document,
    { model, session, panels, storage: window.localStorage, game: game.folder ?? game.file });
  const draw = () => {
    roll.draw();
    panels.inspect(model.selected);
    panels.size(model.size());
    panels.length(model.ticks(), limits.ticks_per_second);
    fade.shape(hearing.shaping);
    panels.title(session.label, model.dirty);
    panels.grid(model.grid);
  };
  model.subscribe(draw);
  const typist = new Typist(model);
  bind(document, { model, roll, session, hearing, panels, help: new Help(byId('help')), typist });
  bindMidi(document, { model, hearing, panels, typist, navigator: window.navigator });
  bindLaneHeads(document, { model, hearing });
  draw();
  await session.start(game);
}

begin();
