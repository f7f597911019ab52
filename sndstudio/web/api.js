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

// A refusal: what the studio said, and the HTTP status (412: the sound is
// not what the request's condition said).
export class Refusal extends Error {
  constructor(message, status) {
    super(message);
    this.status = status;
  }
}

// The headers of a change's condition: {etag} the sound as it was opened,
// {free: true} no sound at that number, null none.
function conditionHeaders(condition) {
  if (condition?.etag) return { 'If-Match': condition.etag };
  if (condition?.free) return { 'If-None-Match': '*' };
  return {};
}

export class StudioClient {
  #token;

  constructor(token) { this.#token = token; }

  // The reply, or a Refusal with what the studio said.
  async #call(method, path, { body, type = 'application/json', headers = {}, signal } = {}) {
    const sent = { Authorization: 'Bearer ' + this.#token, ...headers };
    if (body !== undefined) sent['Content-Type'] = type;
    const reply = await fetch(path, { method, headers: sent, body, signal });
    if (reply.ok) return reply;
    let said;
    try {
      said = (await reply.json()).error;
    } catch {
      said = null;
    }
    said ||= reply.status + ' ' + reply.statusText;
    if (reply.status === 403 && !this.#token) said += ' (this tab has none: open the address sndstudio printed)';
    throw new Refusal(said, reply.status);
  }

  async #json(method, path, options) { return (await this.#call(method, path, options)).json(); }

  // {folder or file, interpreter, limits, sounds: [{number, seconds, notes,
  // etag, bytes} or {number, fault}], leftovers?: [{name, bytes}], and for
  // a game vol: {held, unnamed}, the bytes of its VOL files' records that an
  // entry names and the bytes that none names}
  game() { return this.#json('GET', '/api/game'); }

  // {before, after, vol}: the game's VOL files rewritten with only what its
  // directories name, their bytes before and after, and their use now.
  rebuild() { return this.#json('POST', '/api/rebuild'); }

  // {sound, etag}
  async sound(number) {
    const reply = await this.#call('GET', '/api/sound/' + number);
    return { sound: await reply.json(), etag: reply.headers.get('ETag') };
  }

  // The saved sound's new ETag.
  async save(number, sound, condition) {
    const reply = await this.#call('PUT', '/api/sound/' + number,
      { body: JSON.stringify(sound), headers: conditionHeaders(condition) });
    return reply.headers.get('ETag');
  }

  remove(number, condition) {
    return this.#json('DELETE', '/api/sound/' + number, { headers: conditionHeaders(condition) });
  }

  // The WAV (an ArrayBuffer) of the sound's four tracks, each a channel
  // alone as the chip plays it, heard as `as` says ("written", "pc" or an
  // interpreter's version): ticks [from, from + ticks), or the whole sound
  // where from is undefined.  sound: the JSON sound or its text; signal
  // aborts it.
  async pcm(as, sound, from, ticks, signal) {
    let path = '/api/pcm?as=' + encodeURIComponent(as);
    if (from !== undefined) path += '&from=' + from + '&ticks=' + ticks;
    const body = typeof sound === 'string' ? sound : JSON.stringify(sound);
    return (await this.#call('POST', path, { body, signal })).arrayBuffer();
  }

  // The Ogg Opus (an ArrayBuffer) of the whole sound heard as `as` says,
  // as the studio renders it (for "scummvm": through ScummVM, kept by the
  // studio until the sound changes); signal aborts it.
  async render(as, sound, signal) {
    const body = typeof sound === 'string' ? sound : JSON.stringify(sound);
    return (await this.#call('POST', '/api/render?as=' + encodeURIComponent(as), { body, signal })).arrayBuffer();
  }

  // {started: true} once ScummVM is started on the game on the studio's
  // display, {started: false, running: true} where it runs the game already.
  run() { return this.#json('POST', '/api/run'); }

  // {channels: [[[tick, att], ...] x 4]}: each channel's attenuation tick by
  // tick as the interpreter `as` plays it, as runs.
  shape(as, sound, signal) {
    return this.#json('POST', '/api/shape?as=' + encodeURIComponent(as), { body: JSON.stringify(sound), signal });
  }

  // {sound, notices} of a MIDI or VGM file's bytes, imported as sndimport
  // imports with the options given ({map, noise, transpose, arrange, step},
  // importing.js's importOptions; none for its defaults).
  import(bytes, options = {}) {
    const query = new URLSearchParams(options).toString();
    return this.#json('POST', '/api/import' + (query ? '?' + query : ''),
      { body: bytes, type: 'application/octet-stream' });
  }

  // {kind: "midi" or "vgm", channels: [{channel, notes, drums}]}: the MIDI
  // channels of a file's bytes that have notes (none for a VGM file).
  channels(bytes) {
    return this.#json('POST', '/api/import/channels', { body: bytes, type: 'application/octet-stream' });
  }

  async export(kind, as, sound) {
    const query = '?kind=' + encodeURIComponent(kind) + '&as=' + encodeURIComponent(as);
    return (await this.#call('POST', '/api/export' + query, { body: JSON.stringify(sound) })).blob();
  }
}
