// Unsaved edits kept in the browser's storage (localStorage, which each
// studio's origin has of its own), a draft for each game folder (or file)
// and sound number: {sound, etag (of the sound the edits began from, or
// null for a new one), at (when it was kept, ms)}.  No DOM.

const PREFIX = 'sndstudio-draft:';

export class Drafts {
  #storage;
  #prefix;

  // storage: the Storage to keep them in; game: the folder's or file's name.
  constructor(storage, game) {
    this.#storage = storage;
    this.#prefix = PREFIX + encodeURIComponent(game) + ':';
  }

  get(number) {
    try {
      const draft = JSON.parse(this.#storage.getItem(this.#prefix + number));
      return draft?.sound?.channels ? draft : null;
    } catch {
      return null;
    }
  }

  // Keeps it; where the storage refuses (full), what it said.
  keep(number, sound, etag) {
    try {
      this.#storage.setItem(this.#prefix + number, JSON.stringify({ sound, etag, at: Date.now() }));
      return null;
    } catch (e) {
      return 'the draft could not be kept in the browser: ' + e.message;
    }
  }

  drop(number) { this.#storage.removeItem(this.#prefix + number); }

  // The number of the draft kept last, or null.
  latest() {
    let found = null, at = -Infinity;
    for (let i = 0; i < this.#storage.length; i++) {
      const key = this.#storage.key(i);
      if (!key.startsWith(this.#prefix)) continue;
      const number = Number(key.slice(this.#prefix.length)), draft = this.get(number);
      if (draft && draft.at > at) [found, at] = [number, draft.at];
    }
    return found;
  }
}
