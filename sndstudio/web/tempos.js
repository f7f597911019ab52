// The timing of each sound ({tempo, meter, value}: tempo.js) kept in the
// browser's storage (localStorage) by game folder (or file) and sound
// number, as drafts.js keeps drafts.  No DOM.

const PREFIX = 'sndstudio-tempo:';

export class Tempos {
  #storage;
  #prefix;

  // storage: the Storage to keep them in; game: the folder's or file's name.
  constructor(storage, game) {
    this.#storage = storage;
    this.#prefix = PREFIX + encodeURIComponent(game) + ':';
  }

  // What was kept of number, or null.
  get(number) {
    try {
      return JSON.parse(this.#storage.getItem(this.#prefix + number));
    } catch {
      return null;
    }
  }

  // Keeps it; where the storage refuses (full), what it said.
  keep(number, timing) {
    try {
      this.#storage.setItem(this.#prefix + number, JSON.stringify(timing));
      return null;
    } catch (e) {
      return 'the tempo could not be kept in the browser: ' + e.message;
    }
  }
}
