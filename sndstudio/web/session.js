// What the page's controls do: the game's sounds listed, opened, saved and
// deleted, a file imported, the sound exported and heard.  Every refusal
// is said on the message line.

import { CHANNELS } from './model.js';

export class Session {
  #studio;
  #model;
  #panels;
  #player;
  #ask;
  #game = null;
  #number = null;
  #muted = new Array(CHANNELS).fill(false);
  #solo = new Array(CHANNELS).fill(false);

  // studio: the StudioClient; ask(question): true where the person agrees.
  constructor(studio, model, panels, player, ask) {
    this.#studio = studio;
    this.#model = model;
    this.#panels = panels;
    this.#player = player;
    this.#ask = ask;
  }

  // The list, then its first sound that opens (or a new one).
  async start() {
    await this.#attempt(async () => {
      await this.#list();
      const first = this.#game.sounds.find((s) => !s.fault);
      if (first) await this.#open(first.number); else this.#show({ channels: [[], [], [], []] }, null);
    });
  }

  async open(number) {
    if (this.#leaving()) await this.#attempt(() => this.#open(number));
  }

  fresh() {
    if (!this.#leaving()) return;
    this.#show({ channels: [[], [], [], []] }, null);
    const used = new Set((this.#game?.sounds ?? []).map((s) => s.number));
    let free = 0;
    while (used.has(free)) free++;
    this.#panels.number(this.#game?.folder ? free : 0);
    this.#panels.say('a new sound');
  }

  async save(number) {
    await this.#attempt(async () => {
      await this.#studio.save(number, this.#model.toSound());
      this.#number = number;
      this.#model.saved();
      this.#panels.say('saved as sound ' + number);
      await this.#list();
    });
  }

  async remove(number) {
    if (!this.#ask('Delete sound ' + number + ' from the game?')) return;
    await this.#attempt(async () => {
      await this.#studio.remove(number);
      this.#model.saved();
      this.#panels.say('deleted sound ' + number);
      await this.#list();
    });
  }

  async importFile(file) {
    await this.#attempt(async () => {
      const reply = await this.#studio.import(await file.arrayBuffer());
      this.#model.replace(reply.sound);
      this.#panels.say('imported ' + file.name + (reply.notices.length ? ':\n' + reply.notices.join('\n') : ''));
    });
  }

  // kind: ass, aso, mid, wav or vgm; as: the choice of #as.
  async exportAs(kind, as) {
    await this.#attempt(async () => {
      const blob = await this.#studio.export(kind, this.#heardAs(as), this.#model.toSound());
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = 'sound' + (this.#number === null ? '' : '.' + this.#number) + '.' + kind;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    });
  }

  // mode: "mute" or "solo".
  silence(channel, mode, on) { (mode === 'solo' ? this.#solo : this.#muted)[channel] = on; }

  async play(as) {
    await this.#attempt(async () => {
      const anySolo = this.#solo.some((s) => s);
      const silenced = this.#muted.map((m, c) => m || (anySolo && !this.#solo[c]));
      const blob = await this.#studio.render(this.#heardAs(as), this.#model.toSound(silenced));
      const seconds = await this.#player.play(blob);
      this.#panels.say('playing ' + seconds.toFixed(2) + ' s');
    });
  }

  stop() { this.#player.stop(); }
  playOrStop(as) { if (this.#player.playing) this.stop(); else this.play(as); }
  seek(seconds) { this.#player.seek(seconds); }

  // "game" is the game's interpreter, where it is known.
  #heardAs(as) { return as === 'game' ? this.#game?.interpreter ?? 'written' : as; }

  #leaving() {
    return !this.#model.dirty || this.#ask('The sound has changes that are not saved. Leave them?');
  }

  async #list() {
    this.#game = await this.#studio.game();
    this.#panels.game(this.#game, this.#number);
  }

  async #open(number) {
    this.#show(await this.#studio.sound(number), number);
    this.#panels.say('sound ' + number);
  }

  #show(sound, number) {
    this.#number = number;
    this.#player.stop();
    this.#player.seek(0);
    this.#model.load(sound);
    this.#panels.number(number);
    if (this.#game) this.#panels.game(this.#game, number);
  }

  async #attempt(work) {
    try {
      await work();
    } catch (e) {
      this.#panels.say(e.message, true);
    }
  }
}
