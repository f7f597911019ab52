// Hearing the sound: rendered by the studio as `as` says, channels muted
// or soloed, played from the playhead.  A render answered after the sound
// was switched or edited is never played: each play aborts the one in
// flight, and so do an edit, a switch and Stop.

import { CHANNELS } from './model.js';

// What the studio's render takes for the choice of #as: "game" is the
// game's interpreter, where it is known.
export function heardAs(as, interpreter) { return as === 'game' ? interpreter ?? 'written' : as; }

export class Hearing {
  #studio;
  #model;
  #player;
  #panels;
  #interpreter = null;
  #flight = null;
  #revision;
  #muted = new Array(CHANNELS).fill(false);
  #solo = new Array(CHANNELS).fill(false);

  constructor(studio, model, player, panels) {
    this.#studio = studio;
    this.#model = model;
    this.#player = player;
    this.#panels = panels;
    this.#revision = model.revision;
    model.subscribe(() => {
      if (model.revision === this.#revision) return;
      this.#revision = model.revision;
      this.discard();
    });
  }

  // The game's interpreter, which "game" means, or null.
  set interpreter(version) { this.#interpreter = version; }

  // mode: "mute" or "solo".
  silence(channel, mode, on) { (mode === 'solo' ? this.#solo : this.#muted)[channel] = on; }

  get busy() { return this.#player.playing || this.#flight !== null; }

  // Resolves to the seconds it plays, or null where it was discarded.
  async play(as) {
    this.discard();
    const flight = new AbortController();
    this.#flight = flight;
    const anySolo = this.#solo.some((s) => s);
    const silenced = this.#muted.map((m, c) => m || (anySolo && !this.#solo[c]));
    const heard = heardAs(as, this.#interpreter);
    let blob;
    try {
      blob = await this.#studio.render(heard, this.#model.toSound(silenced), flight.signal);
    } catch (e) {
      if (flight.signal.aborted) return null;
      throw e;
    } finally {
      if (this.#flight === flight) this.#flight = null;
    }
    if (flight.signal.aborted) return null;
    return this.#player.play(blob);
  }

  // The render in flight, if any, aborted.
  discard() {
    this.#flight?.abort();
    this.#flight = null;
  }

  stop() {
    this.discard();
    this.#player.stop();
  }

  seek(seconds) { this.#player.seek(seconds); }
}
