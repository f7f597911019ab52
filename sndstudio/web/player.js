// Hearing the sound: the studio's rendering played by the page's audio
// element, from the playhead, which follows it while it plays.

export class Player {
  #audio;
  #from = 0;
  #moved;
  #loading = null;

  // moved(seconds) is called whenever the playhead moves.
  constructor(audio, moved) {
    this.#audio = audio;
    this.#moved = moved;
    audio.addEventListener('play', () => this.#follow());
    audio.addEventListener('pause', () => this.#moved(this.position));
  }

  get playing() { return !this.#audio.paused; }
  get position() { return this.playing ? this.#audio.currentTime : this.#from; }

  seek(seconds) {
    this.#from = seconds;
    if (this.playing) this.#audio.currentTime = seconds;
    this.#moved(seconds);
  }

  // Plays the rendered blob from the playhead; resolves to its duration,
  // or null where stop() or another play came before it loaded.
  async play(blob) {
    const audio = this.#audio;
    this.#loading?.abort();
    const loading = new AbortController();
    this.#loading = loading;
    if (audio.src) URL.revokeObjectURL(audio.src);
    const loaded = new Promise((resolve, reject) => {
      audio.addEventListener('loadedmetadata', () => resolve(true), { signal: loading.signal });
      audio.addEventListener('error', () => reject(new Error('the browser cannot play the rendered sound')),
        { signal: loading.signal });
      loading.signal.addEventListener('abort', () => resolve(false));
    });
    audio.src = URL.createObjectURL(blob);
    const ready = await loaded;
    if (!ready) return null;
    loading.abort();
    this.#loading = null;
    audio.currentTime = Math.min(this.#from, audio.duration || 0);
    audio.play().catch(() => {});
    return audio.duration;
  }

  stop() {
    this.#loading?.abort();
    this.#loading = null;
    if (this.playing) this.#from = this.#audio.currentTime;
    this.#audio.pause();
    this.#moved(this.#from);
  }

  #follow() {
    this.#moved(this.position);
    if (this.playing) requestAnimationFrame(() => this.#follow());
  }
}
