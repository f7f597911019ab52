// The page wired together once the studio has told the chip's numbers
// and the channels' colours (GET /api/game): the editor (the notes and
// what shows of them) drawn by the roll (and the game's shaping over its
// strips), the inspector, the size meter, the length, the title and the
// grid's fields whenever it changes, each widget binding its own events
// and keys, a sound opened (the roll's zoom fitted to it).

import { tokenTaken, StudioClient } from './api.js';
import { Editor } from './editor.js';
import { pitchOf } from './pitch.js';
import { Roll } from './roll.js';
import { Panels } from './panels.js';
import { Hearing } from './hearing.js';
import { Fade } from './fade.js';
import { Session } from './session.js';
import { Help, bindHelp } from './help.js';
import { Question } from './question.js';
import { bindEditing } from './editing.js';
import { bindFields } from './fields.js';
import { bindFiling } from './filing.js';
import { bindRoll } from './gestures.js';
import { bindRuler } from './rulergestures.js';
import { bindMidi } from './midi.js';
import { bindSoundList } from './soundlist.js';
import { bindTransport } from './transport.js';
import { Typist, bindKeys } from './typing.js';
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
  const help = new Help(byId('help'));
  const keys = bindKeys(document, { model, panels, help, typist });
  bindRoll(document, { model, roll, hearing, keys });
  bindRuler(document, { model, roll, hearing });
  bindEditing(document, { model, keys });
  bindTransport(document, { session, hearing, keys });
  bindFiling(document, { model, session, keys });
  bindHelp(document, { help, keys });
  bindFields(document, { model, panels });
  bindSoundList(document, { session });
  // A button or box of the bar clicked gives the keys back to the page:
  // Space plays, not clicks it again.
  byId('bar').addEventListener('click', (event) => {
    if (event.target.tagName === 'BUTTON' || event.target.type === 'checkbox') event.target.blur();
  });
  bindMidi(document, { model, hearing, panels, typist, navigator: window.navigator });
  bindLaneHeads(document, { model, hearing });
  draw();
  await session.start(game);
}

begin();
