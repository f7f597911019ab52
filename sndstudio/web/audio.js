// The page's audio: one AudioContext at the studio's rate (made at the
// first play or audition, in the gesture that asks for it), each chip
// channel through a GainNode of its own (mute and solo: 0 or 1, at once)
// into the speakers, and the sources that play the studio's tracks on its
// clock.  A piece of a track is placed under an id and a channel with the
// key of what it holds; placed again with another key it is swapped: the
// old source stopped at a time, the new one started then at the same place
// in the sound.  An audition plays straight into the speakers, one at a
// time.  Times are the context's seconds; offsets and lengths are frames
// at RATE.

import { RATE, TRACKS } from './tracks.js';

export class AudioEngine {
  #make;
  #context = null;
  #gains = [];
  #levels = new Array(TRACKS).fill(1);
  // id -> a slot or undefined for each channel: {source (null: silence), key, when}.
  #placed = new Map();
  #audition = null;
  #whole = null;   // the source of a sound that comes whole

  // make(): a new AudioContext (a test may give its own).
  constructor(make = () => new AudioContext({ sampleRate: RATE, latencyHint: 'interactive' })) { this.#make = make; }

  // The context, made and resumed where it is not.
  wake() {
    if (!this.#context) {
      const context = this.#make();
      this.#gains = this.#levels.map((level) => {
        const gain = context.createGain();
        gain.gain.value = level;
        gain.connect(context.destination);
        return gain;
      });
      this.#context = context;
    }
    if (this.#context.state === 'suspended') this.#context.resume().catch(() => {});
    return this.#context;
  }

  get now() { return this.#context ? this.#context.currentTime : 0; }

  // The first time from `time` on that falls on one of the context's frames.
  onFrame(time) {
    const rate = this.#context?.sampleRate ?? RATE;
    return Math.ceil(time * rate - 1e-6) / rate;
  }

  // A buffer of samples (a Float32Array at RATE), or null where they are
  // all silent.
  buffer(samples) {
    if (!samples || samples.every((s) => s === 0)) return null;
    const buffer = new AudioBuffer({ length: samples.length, numberOfChannels: 1, sampleRate: RATE });
    buffer.copyToChannel(samples, 0);
    return buffer;
  }

  // Each channel's level: 1 heard, 0 silent.
  levels(levels) {
    this.#levels = levels.slice();
    const now = this.now;
    this.#gains.forEach((gain, c) => gain.gain.setValueAtTime(levels[c], now));
  }

  // The key of what channel c plays under id, or undefined.
  keyOf(id, c) { return this.#placed.get(id)?.[c]?.key; }

  get ids() { return [...this.#placed.keys()]; }

  // The frames [offset, offset + frames) of buffer (null: silence), which
  // holds key, played on channel c from time when: the source placed
  // there under id before, if any, stopped where the new one starts.
  // Nothing starts before soonest: what would is cut to start then.
  // Returns "placed", "swapped" (there was a source of another key), or
  // null where it held key already.
  place(id, c, { buffer, key }, { when, offset, frames }, soonest) {
    const slots = this.#placed.get(id) ?? new Array(TRACKS);
    this.#placed.set(id, slots);
    const old = slots[c];
    if (old?.key === key) return null;
    const skip = Math.max(0, soonest - when), start = when + skip;
    if (old?.source) old.source.stop(Math.max(start, old.when));
    let source = null;
    const seconds = Math.min(frames / RATE, buffer ? buffer.duration - offset / RATE : 0) - skip;
    if (buffer && seconds > 0) {
      source = new AudioBufferSourceNode(this.#context, { buffer });
      source.connect(this.#gains[c]);
      source.start(start, offset / RATE + skip, seconds);
    }
    slots[c] = { source, key, when: start };
    return old ? 'swapped' : 'placed';
  }

  // The sources placed under id stopped at time (never started where
  // they start later) and forgotten.
  forget(id, time) {
    for (const slot of this.#placed.get(id) ?? []) slot?.source?.stop(Math.max(time, slot.when));
    this.#placed.delete(id);
  }

  // Every source placed stopped now and forgotten.
  stop() {
    for (const id of this.ids) this.forget(id, 0);
  }

  // The audio of a file's bytes (an ArrayBuffer) as an AudioBuffer.
  decode(bytes) { return this.wake().decodeAudioData(bytes); }

  // buffer played from time when at offset seconds into it, past the
  // channels' gains (its channels are mixed already), looping loop
  // ({from, to} seconds) where given, in place of the whole sound played
  // before it (stopped then); ended() once it ends by itself.
  whole(buffer, { when, offset, loop }, ended) {
    const old = this.#whole;
    const source = new AudioBufferSourceNode(this.#context, { buffer });
    if (loop) Object.assign(source, { loop: true, loopStart: loop.from, loopEnd: Math.min(loop.to, buffer.duration) });
    source.connect(this.#context.destination);
    source.onended = () => { if (this.#whole === source) { this.#whole = null; ended(); } };
    this.#whole = source;
    old?.stop(when);
    source.start(when, Math.min(offset, buffer.duration));
  }

  stopWhole() {
    const old = this.#whole;
    this.#whole = null;
    old?.stop();
  }

  // buffer played now, past the channels' gains, in place of the
  // audition before it.
  audition(buffer) {
    const context = this.wake();
    this.#audition?.stop();
    this.#audition = null;
    if (!buffer) return;
    const source = new AudioBufferSourceNode(context, { buffer });
    source.connect(context.destination);
    source.start();
    this.#audition = source;
  }
}
