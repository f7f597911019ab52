// Playing the sound from the studio's tracks as it is edited: the spans
// of a plan (tracks.js) fetched ahead of the clock, kept by what each
// track holds (trackKey: a span stays as long as the notes it depends on
// do), and placed on the engine (audio.js) a little ahead of the clock.
// After an edit, or a change of how it is heard, the spans whose tracks
// changed are fetched again, only for the channels that changed, and
// their sources swapped without a gap; an answer for tracks that have
// changed again since it was asked for is never played.  A change of the
// loop plays on from where it is once the new plan's spans are there.

import { RATE, TRACKS, frameAt, frameOf, piecesIn, planOf, staleChannels, trackKey, wavTracks } from './tracks.js';

const PLACE_AHEAD_S = 1;   // sources placed this far ahead of the clock
const FETCH_AHEAD_S = 8;   // spans fetched this far ahead
const LEAD_S = 0.03;       // the soonest a source starts or is swapped, from now
const PUMP_MS = 40;
const MOST_FLIGHTS = 3;
const MOST_SPANS = 32;

const spanKey = (span) => span.from + ':' + span.to;

export class Player {
  #engine;
  #fetch;
  #channels;
  #end;
  #perSecond;
  #told;
  #as = null;
  #plan = null;
  #pending = null;   // the loop a new plan is to play, until its spans are there
  #origin = 0;       // the context's time of the plan's elapsed frame 0
  #state = 'idle';   // 'starting' (its first spans asked for), 'playing'
  #begun = null;     // resolves the play's promise
  #spans = new Map();    // spanKey -> {tracks: [{key, buffer} or undefined] x 4}, the least used first
  #flights = new Map();  // spanKey -> {span, keys, channels, controller}
  #timer = null;
  #swaps = new Array(TRACKS).fill(0);

  // engine: the AudioEngine; fetch(as, {from, ticks}, channels, signal):
  // the WAV of the span in which the channels listed sound as the model
  // holds them now (an ArrayBuffer); channels(): the model's lists; end():
  // the sound's ticks; told(error or null): called whenever the state, a
  // swap or an error is there to show.
  constructor({ engine, fetch, channels, end, ticksPerSecond, told }) {
    this.#engine = engine;
    this.#fetch = fetch;
    this.#channels = channels;
    this.#end = end;
    this.#perSecond = ticksPerSecond;
    this.#told = told;
  }

  get busy() { return this.#state !== 'idle'; }
  get playing() { return this.#state === 'playing'; }
  // Sources swapped for an edit since the play began, channel by channel.
  get swaps() { return this.#swaps.slice(); }

  // The tick played now, or null before the play sounds.
  get tick() {
    if (this.#state !== 'playing') return null;
    const e = Math.max(0, (this.#engine.now - this.#origin) * RATE);
    const frame = frameAt(this.#plan, e, this.#end(), this.#perSecond);
    return frame === null ? null : (frame * this.#perSecond) / RATE;
  }

  // Plays from tick start, heard as `as` (the studio's as=), looping loop
  // (ticks {from, to}) where given.  Resolves to true once it sounds,
  // false where stop() or another play came first.
  play(as, start, loop = null) {
    this.stop();
    this.#engine.wake();
    this.#as = as;
    this.#plan = planOf(frameOf(start, this.#perSecond), loop, true, this.#perSecond);
    this.#state = 'starting';
    this.#swaps.fill(0);
    const begun = new Promise((resolve) => { this.#begun = resolve; });
    this.#pump();
    return begun;
  }

  stop() {
    clearTimeout(this.#timer);
    for (const flight of this.#flights.values()) flight.controller.abort();
    this.#flights.clear();
    this.#engine.stop();
    this.#pending = null;
    const was = this.#state;
    this.#state = 'idle';
    this.#settle(false);
    if (was !== 'idle') this.#told(null);
  }

  // Heard as `as` from now on.
  hear(as) {
    this.#as = as;
    this.changed();
  }

  // Looping loop (or nothing, null) from where it plays now on.
  setLoop(loop) {
    if (!this.busy) return;
    if (this.#state === 'starting') this.#plan = planOf(this.#plan.start, loop, this.#plan.quick, this.#perSecond);
    else this.#pending = loop ?? false;
    this.changed();
  }

  // The notes changed: what changed is fetched again and swapped.
  changed() { if (this.busy) this.#pump(); }

  #settle(sounds) {
    this.#begun?.(sounds);
    this.#begun = null;
  }

  // The key of each track of span as the notes are now, heard as they are.
  #keys(span) {
    const channels = this.#channels(), end = this.#end();
    return Array.from({ length: TRACKS }, (_, c) => this.#as + '|' + trackKey(channels, c, span, end));
  }

  // Whatever the clock or a change asks for now, and again PUMP_MS on: the
  // play begun once its first span is there, a new loop's plan taken once
  // its spans are, the pieces ahead placed (the play stopped past its end),
  // the spans ahead asked for.
  #pump() {
    clearTimeout(this.#timer);
    if (!this.busy) return;
    const now = this.#engine.now, end = this.#end();
    if (this.#state === 'starting' && this.#ready(piecesIn(this.#plan, 0, 1, end, this.#perSecond))) {
      this.#origin = this.#engine.onFrame(now + LEAD_S);
      this.#state = 'playing';
      this.#settle(true);
      this.#told(null);
    }
    if (this.#state === 'playing') {
      if (this.#pending !== null) this.#replan(now, end);
      const e = (this.#engine.onFrame(now + LEAD_S) - this.#origin) * RATE;
      if (frameAt(this.#plan, Math.max(0, (now - this.#origin) * RATE), end, this.#perSecond) === null) return this.stop();
      this.#place(piecesIn(this.#plan, Math.max(0, e - 1), e + PLACE_AHEAD_S * RATE, end, this.#perSecond), now);
    }
    this.#fetchAhead(now, end);
    this.#timer = setTimeout(() => this.#pump(), PUMP_MS);
  }

  // Whether every track of pieces is there as the notes are now.
  #ready(pieces) {
    return pieces.every((piece) => !staleChannels(this.#spans.get(spanKey(piece.span)), this.#keys(piece.span)).length);
  }

  // The plan of the pending loop from where it plays at the soonest time,
  // once its first spans are there: every source of the old one stopped
  // then.
  #replan(now, end) {
    const at = this.#engine.onFrame(now + LEAD_S), plan = this.#nextPlan(at, end);
    if (!this.#ready(piecesIn(plan, 0, PLACE_AHEAD_S * RATE, end, this.#perSecond))) return;
    for (const id of this.#engine.ids) this.#engine.forget(id, at);
    this.#plan = plan;
    this.#origin = at;
    this.#pending = null;
  }

  #nextPlan(at, end) {
    const frame = frameAt(this.#plan, (at - this.#origin) * RATE, end, this.#perSecond);
    const loop = this.#pending || null;
    return planOf(frame ?? frameOf(loop?.from ?? end, this.#perSecond), loop, false, this.#perSecond);
  }

  // Each piece's tracks placed where they are there as the notes are now;
  // the sources of pieces no longer ahead (or gone) forgotten.
  #place(pieces, now) {
    const engine = this.#engine, soonest = engine.onFrame(now + LEAD_S), ids = new Set();
    let swapped = false;
    for (const piece of pieces) {
      ids.add(piece.id);
      const key = spanKey(piece.span), entry = this.#spans.get(key), keys = this.#keys(piece.span);
      if (entry) this.#keep(key, entry);
      for (let c = 0; c < TRACKS; c++) {
        const track = entry?.tracks[c];
        if (engine.keyOf(piece.id, c) === keys[c] || track?.key !== keys[c]) continue;
        const when = this.#origin + piece.at / RATE;
        if (engine.place(piece.id, c, track, { when, offset: piece.offset, frames: piece.frames }, soonest) === 'swapped') {
          this.#swaps[c]++;
          swapped = true;
        }
      }
    }
    for (const id of engine.ids) if (!ids.has(id)) engine.forget(id, soonest);
    if (swapped) this.#told(null);
  }

  // The spans ahead whose tracks are missing or changed asked for, the
  // nearest first, MOST_FLIGHTS at a time; an asking that can no longer
  // bring a track of the notes as they are aborted.
  #fetchAhead(now, end) {
    const e = this.#state === 'playing' ? Math.max(0, (now - this.#origin) * RATE) : 0;
    const plans = this.#pending !== null && this.#state === 'playing'
      ? [this.#nextPlan(this.#engine.onFrame(now + LEAD_S), end), this.#plan] : [this.#plan];
    const needs = new Map();
    for (const [i, plan] of plans.entries()) {
      const from = i === 0 && plans.length > 1 ? 0 : e;
      for (const piece of piecesIn(plan, from, from + FETCH_AHEAD_S * RATE, end, this.#perSecond)) {
        const key = spanKey(piece.span), keys = this.#keys(piece.span);
        const stale = staleChannels(this.#spans.get(key), keys);
        if (stale.length && !needs.has(key)) needs.set(key, { span: piece.span, keys, channels: stale });
      }
    }
    for (const [key, flight] of this.#flights) {
      const keys = this.#keys(flight.span);
      if (flight.channels.every((c) => flight.keys[c] !== keys[c])) {
        flight.controller.abort();
        this.#flights.delete(key);
      }
    }
    for (const [key, need] of needs) {
      if (this.#flights.size >= MOST_FLIGHTS) break;
      if (!this.#flights.has(key)) this.#ask(key, need, end);
    }
  }

  // The tracks of channels of span asked for as keys say they are now;
  // those still so once they come kept, and played from the next pump.
  // A refusal stops the play.
  #ask(key, { span, keys, channels }, end) {
    const controller = new AbortController(), flight = { span, keys, channels, controller };
    this.#flights.set(key, flight);
    const asked = { from: span.from, ticks: Math.min(span.to, end) - span.from };
    this.#fetch(this.#as, asked, channels, controller.signal).then((bytes) => {
      if (this.#flights.get(key) !== flight) return;
      this.#flights.delete(key);
      const { tracks } = wavTracks(bytes, channels), now = this.#keys(span);
      const entry = this.#spans.get(key) ?? { tracks: new Array(TRACKS) };
      for (const c of channels)
        if (keys[c] === now[c]) entry.tracks[c] = { key: keys[c], buffer: this.#engine.buffer(tracks[c]) };
      this.#keep(key, entry);
      this.#pump();
    }).catch((error) => {
      if (controller.signal.aborted) return;
      this.stop();
      this.#told(error);
    });
  }

  // entry kept as the span used last, the least used dropped past MOST_SPANS.
  #keep(key, entry) {
    this.#spans.delete(key);
    this.#spans.set(key, entry);
    for (const old of this.#spans.keys()) {
      if (this.#spans.size <= MOST_SPANS) break;
      this.#spans.delete(old);
    }
  }
}
