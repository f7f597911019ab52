// Unsaved edits kept in the browser's storage (localStorage, which each
// studio's origin has of its own), a draft for each game folder (or file)
// and sound number: {sound, etag (of the sound the edits began from, or
// null for a new one), at (when it was kept, ms)}; and the number of the
// sound opened last in each.  No DOM.

const PREFIX = 'sndstudio-draft:';
const LAST = 'sndstudio-last:';

// What a page opens first, {open: n} or {fresh: n} (a new sound under n;
// null: the lowest free number): the sound of the draft kept last
// (drafted), a new one where it is no longer listed; else the sound opened
// last (last); else the first sound; never a damaged entry.  drafted,
// last: numbers or null; sounds: the list GET /api/game gives.
export function firstShown(drafted, last, sounds) {
  const opens = (n) => n !== null && sounds.some((s) => s.number === n && !s.fault);
  if (drafted !== null && !sounds.some((s) => s.number === drafted)) return { fresh: drafted };
  for (const n of [drafted, last]) if (opens(n)) return { open: n };
  const first = sounds.find((s) => !s.fault);
  return first ? { open: first.number } : { fresh: null };
}

export class Drafts {
  #storage;
  #prefix;
  #last;

  // storage: the Storage to keep them in; game: the folder's or file's name.
  constructor(storage, game) {
    this.#storage = storage;
    this.#prefix = PREFIX + encodeURIComponent(game) + ':';
    this.#last = LAST + encodeURIComponent(game);
  }

  // The number of the sound opened last, or null.
  get lastOpen() {
    const text = this.#storage.getItem(this.#last), n = Number(text);
    return text !== null && text !== '' && Number.isInteger(n) ? n : null;
  }

  set lastOpen(number) {
    try {
      this.#storage.setItem(this.#last, String(number));
    } catch {
      // a full storage keeps the one before: only the first sound shown differs
    }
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
