// Playing a sound whose audio comes whole, as ScummVM's does (the
// studio's POST /api/render?as=scummvm): the answer decoded and played on
// the engine as one source from a tick, looping where asked.  After an
// edit, or a change of the channels heard, the sound is asked for again
// and the new audio swapped in at the same place; an answer asked for
// before a later one is never played.  The same face as Player's.

const LEAD_S = 0.03;     // the soonest a source starts or is swapped, from now
const SETTLE_MS = 250;   // a change asked for once the changes pause this long

export class WholePlayer {
  #engine;
  #fetch;
  #end;
  #perSecond;
  #told;
  #state = 'idle';   // 'starting' (its audio asked for), 'playing'
  #asked = 0;        // the number of the latest request
  #controller = null;
  #begun = null;
  #start = 0;        // the tick played at #origin
  #origin = 0;       // the context's time
  #loop = null;      // {from, to} in ticks, or null
  #buffer = null;
  #swaps = 0;
  #timer = null;

  // engine: the AudioEngine; fetch(signal): the sound's audio as it is to
  // be heard now (an ArrayBuffer of a file the browser decodes); end():
  // the sound's ticks; told(error or null): called whenever the state, a
  // swap or an error is there to show.
  constructor({ engine, fetch, end, ticksPerSecond, told }) {
    this.#engine = engine;
    this.#fetch = fetch;
    this.#end = end;
    this.#perSecond = ticksPerSecond;
    this.#told = told;
  }

  get busy() { return this.#state !== 'idle'; }
  get playing() { return this.#state === 'playing'; }
  get preparing() { return this.#state === 'starting'; }
  get swaps() { return [this.#swaps, this.#swaps, this.#swaps, this.#swaps]; }

  // The tick played now, or null before it sounds.
  get tick() { return this.#state === 'playing' ? this.#tickAt(this.#engine.now) : null; }

  // Plays from tick start (from the loop's start where start is outside
  // it); resolves to true once it sounds, false where stop() or another
  // play came first.
  play(as, start, loop = null) {
    this.stop();
    this.#engine.wake();
    this.#loop = loop;
    this.#start = loop && (start < loop.from || start >= loop.to) ? loop.from : start;
    this.#state = 'starting';
    this.#swaps = 0;
    const begun = new Promise((resolve) => { this.#begun = resolve; });
    this.#ask();
    this.#told(null);
    return begun;
  }

  stop() {
    clearTimeout(this.#timer);
    this.#controller?.abort();
    this.#controller = null;
    this.#asked++;
    this.#engine.stopWhole();
    this.#buffer = null;
    const was = this.#state;
    this.#state = 'idle';
    this.#settle(false);
    if (was !== 'idle') this.#told(null);
  }

  hear() { this.changed(); }

  // Looping loop (or nothing, null) from where it plays now on.
  setLoop(loop) {
    if (!this.busy) return;
    if (this.#state === 'playing') this.#rebase(this.#engine.now);
    this.#loop = loop;
    if (loop && (this.#start < loop.from || this.#start >= loop.to)) this.#start = loop.from;
    if (this.#state === 'playing') this.#place(this.#buffer);
  }

  // The notes (or the channels heard) changed: the audio is asked for
  // again once the changes pause.
  changed() {
    if (!this.busy) return;
    clearTimeout(this.#timer);
    this.#timer = setTimeout(() => this.#ask(), SETTLE_MS);
  }

  #ask() {
    clearTimeout(this.#timer);
    this.#controller?.abort();
    const controller = this.#controller = new AbortController(), asked = ++this.#asked;
    this.#fetch(controller.signal)
      .then((bytes) => this.#engine.decode(bytes))
      .then((buffer) => {
        if (asked !== this.#asked) return;
        this.#controller = null;
        if (this.#state === 'playing') { this.#rebase(this.#engine.now); this.#swaps++; }
        this.#place(buffer);
        if (this.#state === 'starting') {
          this.#state = 'playing';
          this.#settle(true);
        }
        this.#told(null);
      })
      .catch((error) => {
        if (asked !== this.#asked || error.name === 'AbortError') return;
        this.stop();
        this.#told(error);
      });
  }

  // buffer played from the tick due LEAD_S from now on.
  #place(buffer) {
    const when = this.#engine.now + LEAD_S, tick = this.#state === 'playing' ? this.#tickAt(when) : this.#start;
    this.#buffer = buffer;
    this.#start = tick;
    this.#origin = when;
    const seconds = (ticks) => ticks / this.#perSecond;
    const loop = this.#loop && { from: seconds(this.#loop.from), to: seconds(this.#loop.to) };
    this.#engine.whole(buffer, { when, offset: seconds(tick), loop }, () => {
      if (this.#buffer !== buffer) return;
      this.#state = 'idle';
      this.#buffer = null;
      this.#told(null);
    });
  }

  #rebase(now) {
    this.#start = this.#tickAt(now);
    this.#origin = now;
  }

  #tickAt(time) {
    const t = this.#start + Math.max(0, time - this.#origin) * this.#perSecond, loop = this.#loop;
    if (loop && t >= loop.to && loop.to > loop.from) return loop.from + ((t - loop.to) % (loop.to - loop.from));
    return Math.min(t, this.#end());
  }

  #settle(sounds) {
    this.#begun?.(sounds);
    this.#begun = null;
  }
}
