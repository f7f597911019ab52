// The studio's interface.  The token comes in the page's address once
// (?t=): it is kept in sessionStorage, for a reload in the same tab (each
// studio's port is an origin of its own, with storage of its own), taken
// out of the address, and sent with every request as a Bearer token.

const TOKEN_KEY = 'sndstudio-token';

// The token of this tab's studio, taken out of the address where it is there.
export function tokenTaken() {
  const address = new URL(location.href);
  const given = address.searchParams.get('t');
  if (given !== null) {
    sessionStorage.setItem(TOKEN_KEY, given);
    address.searchParams.delete('t');
    history.replaceState(history.state, '', address.pathname + address.search + address.hash);
  }
  return sessionStorage.getItem(TOKEN_KEY) ?? '';
}

export class StudioClient {
  #token;

  constructor(token) { this.#token = token; }

  // The reply, or an Error with what the studio said of its refusal.
  async #call(method, path, body, type = 'application/json') {
    const headers = { Authorization: 'Bearer ' + this.#token };
    if (body !== undefined) headers['Content-Type'] = type;
    const reply = await fetch(path, { method, headers, body });
    if (reply.ok) return reply;
    let said;
    try {
      said = (await reply.json()).error;
    } catch {
      said = null;
    }
    said ||= reply.status + ' ' + reply.statusText;
    if (reply.status === 403 && !this.#token) said += ' (this tab has none: open the address sndstudio printed)';
    throw new Error(said);
  }

  async #json(method, path, body) { return (await this.#call(method, path, body)).json(); }

  // {folder or file, interpreter, sounds: [{number, seconds, notes} or
  // {number, fault}], leftovers?: [{name, bytes}]}
  game() { return this.#json('GET', '/api/game'); }
  sound(number) { return this.#json('GET', '/api/sound/' + number); }
  save(number, sound) { return this.#json('PUT', '/api/sound/' + number, JSON.stringify(sound)); }
  remove(number) { return this.#json('DELETE', '/api/sound/' + number); }

  // The sound as Ogg Opus, heard as `as` says: "written", "pc" or an
  // interpreter's version.
  async render(as, sound) {
    return (await this.#call('POST', '/api/render?as=' + encodeURIComponent(as), JSON.stringify(sound))).blob();
  }

  // {sound, notices} of a MIDI or VGM file's bytes.
  async import(bytes) {
    return (await this.#call('POST', '/api/import', bytes, 'application/octet-stream')).json();
  }

  async export(kind, as, sound) {
    const query = '?kind=' + encodeURIComponent(kind) + '&as=' + encodeURIComponent(as);
    return (await this.#call('POST', '/api/export' + query, JSON.stringify(sound))).blob();
  }
}
