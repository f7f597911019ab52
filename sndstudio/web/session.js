// What the page's controls do with the game: its sounds listed, opened,
// saved and deleted under the ETags they were opened with, a damaged entry
// cleared, its VOL files rebuilt, a file imported, the sound exported, and
// every edit kept as a draft until it is saved.  Every refusal is said on
// the message line; every question is asked in the page's own dialog, and
// nothing is done until it is answered.

import { Drafts, firstShown } from './drafts.js';
import { gameInterpreter, heardAs } from './heard.js';
import { ImportDialog } from './importing.js';
import { grouped } from './panels.js';
import { NUMBER_RULE, deleteCondition, freeNumber, numberOf, saveCondition } from './saving.js';

const EMPTY = { channels: [[], [], [], []] };

function sentence(text) { return text[0].toUpperCase() + text.slice(1); }

export class Session {
  #studio;
  #imported;
  #model;
  #panels;
  #hearing;
  #question;
  #storage;
  #shown;
  #game = null;
  #drafts = null;
  #opened = null;  // {number, etag} of the sound opened, or null for a new one
  #home = null;    // the number its draft is kept under
  #loading = false;
  #kept = { revision: -1, dirty: false };
  #importer = null;  // the import's dialog, once a file was chosen

  // studio: the StudioClient; question(text): a promise of true where the
  // person agrees, asked in the page's own dialog; storage: where drafts
  // are kept (localStorage); shown(): called once a sound is opened, begun
  // or imported (before any draft is offered).
  constructor({ studio, model, panels, hearing, question, storage, shown = () => {}, imported = () => {} }) {
    this.#imported = imported;
    this.#studio = studio;
    this.#model = model;
    this.#panels = panels;
    this.#hearing = hearing;
    this.#question = question;
    this.#storage = storage;
    this.#shown = shown;
    model.subscribe(() => this.#keepDraft());
  }

  // "game: sound 3", the page's title, or null before the game is known.
  get label() {
    if (!this.#game) return null;
    return (this.#game.folder ?? this.#game.file) + ': ' + (this.#opened ? 'sound ' + this.#opened.number : 'a new sound');
  }

  // game: what GET /api/game said.  Opens the sound of the draft kept
  // last, else the sound opened last, else the first sound that opens (or
  // a new one).
  async start(game) {
    this.#game = game;
    this.#drafts = new Drafts(this.#storage, game.folder ?? game.file);
    this.#hearing.interpreter = gameInterpreter(game);
    this.#panels.game(game, null);
    await this.#attempt(async () => {
      const first = firstShown(this.#drafts.latest(), this.#drafts.lastOpen, game.sounds);
      if ('open' in first) await this.#open(first.open); else await this.#fresh(first.fresh ?? this.#freeNumber());
    });
  }

  async open(number) {
    if (await this.#leaving()) await this.#attempt(() => this.#open(number));
  }

  async fresh() {
    if (await this.#leaving()) await this.#fresh(this.#freeNumber());
  }

  // text: what #number holds.
  async save(text) {
    const number = numberOf(text);
    if (number === null) return this.#panels.say('not saved: ' + NUMBER_RULE, true);
    const { question, condition } = saveCondition(number, this.#opened, this.#game.sounds);
    if (question && !await this.#question(question)) return this.#panels.say('not saved');
    await this.#attempt(() => this.#put(number, condition, true));
  }

  async remove(text) {
    const number = numberOf(text);
    if (number === null) return this.#panels.say('not deleted: ' + NUMBER_RULE, true);
    const { refusal, question, condition } = deleteCondition(number, this.#opened, this.#game.sounds);
    if (refusal) return this.#panels.say(refusal, true);
    if (!await this.#question(question)) return this.#panels.say('not deleted');
    await this.#attempt(() => this.#delete(number, condition, true));
  }

  // A damaged entry of the list emptied, so that the game saves again.
  async clear(number) {
    const listed = this.#game.sounds.find((s) => s.number === number);
    const question = 'Clear the damaged entry of sound ' + number + ' (' + listed?.fault + ')? Nothing reads it.';
    if (!await this.#question(question)) return this.#panels.say('not cleared');
    await this.#attempt(async () => {
      await this.#studio.remove(number, null);
      await this.#list();
      this.#panels.say('cleared sound ' + number);
    });
  }

  // The game's VOL files rewritten with only the records its directories
  // name, once the person agrees; the list drawn again.
  async rebuild() {
    if (!this.#game?.vol) return;
    const unnamed = this.#game.vol.unnamed;
    const question = 'Rebuild the VOL files? Only the resources the directories name are kept; ' +
      (unnamed ? grouped(unnamed) + ' unused bytes come back.' : 'no bytes are unused now.');
    if (!await this.#question(question)) return this.#panels.say('not rebuilt');
    await this.#attempt(async () => {
      const { before, after } = await this.#studio.rebuild();
      await this.#list();
      this.#panels.say('rebuilt the VOL files: ' + grouped(before) + ' bytes, now ' + grouped(after));
    });
  }

  // Asks what the file's channels feed (the #importer dialog), then puts
  // what the studio imports so in place of the sound; Cancel leaves it.
  async importFile(file) {
    await this.#attempt(async () => {
      const bytes = await file.arrayBuffer();
      const census = await this.#studio.channels(bytes);
      this.#importer ??= new ImportDialog(document.getElementById('importer'));
      this.#importer.open(file.name, census, async (options) => {
        const reply = await this.#studio.import(bytes, options);
        this.#imported(reply);
        this.#model.replace(reply.sound);
        this.#shown();
        if (!this.#game.file) this.#panels.number(this.#freeNumber());
        this.#panels.say('imported ' + file.name + (reply.notices.length ? ':\n' + reply.notices.join('\n') : ''));
      });
    });
  }

  // kind: ass, aso, mid, wav or vgm; as: the choice of #as.
  async exportAs(kind, as) {
    await this.#attempt(async () => {
      const blob = await this.#studio.export(kind, heardAs(as, gameInterpreter(this.#game)), this.#model.toSound());
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = 'sound' + (this.#opened ? '.' + this.#opened.number : '') + '.' + kind;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    });
  }

  // ScummVM started on the game as its files are saved, once the person
  // agrees where the page holds changes not saved.
  async run() {
    if (!this.#game?.folder) return;
    if (this.#model.dirty && !await this.#question('The sound has changes that are not saved: the game plays ' +
      'what its files hold. Run the game without them?')) return this.#panels.say('not run: save the sound first');
    await this.#attempt(async () => {
      const reply = await this.#studio.run();
      this.#panels.say(reply.started ? 'ScummVM runs the game' : 'ScummVM runs the game already');
    });
  }

  async play(as) {
    await this.#attempt(async () => {
      const seconds = await this.#hearing.play(as);
      if (seconds !== null) this.#panels.sayPlaying('playing ' + seconds.toFixed(2) + ' s');
    });
  }

  async #leaving() {
    if (!this.#model.dirty) return true;
    return this.#question('The sound has changes that are not saved. Leave it? (They stay as a draft in this ' +
      'browser, offered when it is opened again.)');
  }

  #freeNumber() { return this.#game.file ? 0 : freeNumber(this.#game.sounds); }

  async #list() {
    this.#game = await this.#studio.game();
    this.#panels.game(this.#game, this.#opened?.number ?? null);
  }

  async #open(number, offer = true) {
    const { sound, etag } = await this.#studio.sound(number);
    this.#show(sound, { number, etag }, number);
    this.#drafts.lastOpen = number;
    const restored = offer && await this.#restore(number);
    this.#panels.say('sound ' + number + (restored ? ': the draft restored' : ''));
  }

  async #fresh(number) {
    this.#show(EMPTY, null, number);
    this.#panels.say(await this.#restore(number) ? 'a new sound: the draft restored' : 'a new sound');
  }

  #show(sound, opened, home) {
    this.#opened = opened;
    this.#home = home;
    this.#hearing.stop();
    this.#hearing.seek(0);
    this.#loading = true;
    try {
      this.#model.load(sound);
    } finally {
      this.#loading = false;
    }
    this.#kept = { revision: this.#model.revision, dirty: false };
    this.#panels.number(home);
    this.#panels.game(this.#game, opened?.number ?? null);
    this.#shown();
  }

  // Offers the draft kept of number, if any; true where it was restored.
  async #restore(number) {
    const draft = this.#drafts.get(number);
    if (!draft) return false;
    const since = draft.etag === (this.#opened?.etag ?? null) ? '' : ' (the sound has changed since)';
    const when = new Date(draft.at).toLocaleString();
    const question = 'Sound ' + number + ' has changes kept in this browser from ' + when + since + '. Restore them?';
    if (!await this.#question(question)) {
      this.#drafts.drop(number);
      return false;
    }
    this.#model.replace(draft.sound);
    return true;
  }

  async #put(number, condition, again) {
    try {
      const etag = await this.#studio.save(number, this.#model.toSound(), condition);
      this.#drafts.drop(this.#home);
      this.#opened = { number, etag };
      this.#home = number;
      this.#drafts.lastOpen = number;
      this.#model.saved();
      await this.#list();
      this.#panels.say('saved as sound ' + number);
    } catch (e) {
      if (e.status !== 412 || !again) throw e;
      await this.#list();
      if (await this.#question(sentence(e.message) + '. Save this page\'s sound over it?'))
        return this.#put(number, this.#conditionNow(number), false);
      if (this.#opened?.number === number &&
          await this.#question('Reload sound ' + number + ' as it is now, leaving this page\'s changes?')) {
        this.#drafts.drop(this.#home);
        await this.#open(number, false);
        return this.#panels.say('sound ' + number + ' reloaded');
      }
      this.#panels.say('not saved: ' + e.message, true);
    }
  }

  async #delete(number, condition, again) {
    try {
      await this.#studio.remove(number, condition);
    } catch (e) {
      if (e.status !== 412 || !again) throw e;
      await this.#list();
      if (!await this.#question(sentence(e.message) + '. Delete it as it is now?'))
        return this.#panels.say('not deleted');
      return this.#delete(number, this.#conditionNow(number), false);
    }
    if (this.#opened?.number === number) {
      this.#opened = null;
      this.#model.unsaved();
    }
    await this.#list();
    this.#panels.say('deleted sound ' + number);
  }

  // The condition of a change of number as the list says it is now.
  #conditionNow(number) {
    const listed = this.#game.sounds.find((s) => s.number === number);
    return listed ? (listed.etag ? { etag: listed.etag } : null) : { free: true };
  }

  // Every edit kept as a draft under the sound's number; none once nothing
  // is unsaved.
  #keepDraft() {
    const model = this.#model;
    if (this.#loading || !this.#drafts || model.dragging) return;
    const now = { revision: model.revision, dirty: model.dirty };
    if (now.revision === this.#kept.revision && now.dirty === this.#kept.dirty) return;
    this.#kept = now;
    if (!now.dirty) return this.#drafts.drop(this.#home);
    const refused = this.#drafts.keep(this.#home, model.toSound(), this.#opened?.etag ?? null);
    if (refused) this.#panels.say(refused, true);
  }

  async #attempt(work) {
    try {
      await work();
    } catch (e) {
      this.#panels.say(e.message, true);
    }
  }
}
