// Hearing the sound while it is edited: played from the cursor as `as`
// says (player.js), looped or not, channels muted or soloed at once, the
// playhead moving with the audio's clock and the roll following it; a
// note sounded alone (an audition) when it is added, selected, typed or
// moved to another row, or a key of the pitch axis is pressed.  What the
// studio answers for a sound since switched or edited is never played.

import { AudioEngine } from './audio.js';
import { comesWhole, heardAs } from './heard.js';
import { Player } from './player.js';
import { WholePlayer } from './whole.js';
import { TRACKS, loopSpan, lengthText, wavTracks } from './tracks.js';
import { pitchFields } from './note.js';

// An audition's length, and its attenuation where none is given (a new
// note's, as the model makes one).
const AUDITION = { ticks: 15, att: 4 };
const AUDITION_AGAIN_MS = 100;           // the same note asked again so soon sounds once
const MOST_AUDITIONS = 64;

// A note's pitch fields and attenuation.
function soundOf(fields) {
  return { ...pitchFields(fields), att: fields.att ?? AUDITION.att };
}

export class Hearing {
  #studio;
  #model;
  #panels;
  #roll;
  #engine;
  #player;
  #spans;      // the Player of the studio's tracks
  #whole;      // the WholePlayer of audio that comes whole (ScummVM's)
  #heard;
  #interpreter = null;
  #as = 'game';
  #looping = false;
  #wholeLoop = null;   // the span looped, where it is the whole sound
  #muted = new Array(TRACKS).fill(false);
  #solo = new Array(TRACKS).fill(false);
  #bodies = { channels: null, texts: new Map() };
  #auditions = new Map();  // channel and note -> AudioBuffer or null
  #asked = { key: null, at: 0 };
  #selected = null;    // {id, channel, pitch} of the note selected alone
  #following = false;
  #followAnew = false;

  // roll: its playheadAt(tick) and follow(tick, anew); heard(): called
  // when how the sound is heard changes; engine: an AudioEngine.
  constructor({ studio, model, panels, roll, heard = () => {}, engine = new AudioEngine() }) {
    this.#studio = studio;
    this.#model = model;
    this.#panels = panels;
    this.#roll = roll;
    this.#heard = heard;
    this.#engine = engine;
    this.#spans = this.#player = new Player({
      engine, ticksPerSecond: model.limits.ticks_per_second,
      fetch: (as, span, channels, signal) => studio.pcm(as, this.#body(channels), span.from, span.ticks, signal),
      channels: () => model.channels, end: () => model.ticks(), told: (error) => this.#told(error),
    });
    this.#whole = new WholePlayer({
      engine, ticksPerSecond: model.limits.ticks_per_second,
      fetch: (signal) => studio.render(this.#heardAs(), this.#body(this.#channelsHeard()), signal),
      end: () => model.ticks(), told: (error) => this.#told(error),
    });
    model.subscribe(() => this.#edited());
  }

  // The game's interpreter, which "game" means (heard.js's
  // gameInterpreter), or null.
  set interpreter(version) {
    this.#interpreter = version;
    this.#heardNow();
  }

  // The interpreter whose shaping the sound is heard with, where it is
  // heard as one of the chip's interpreters, else null.
  get shaping() {
    const as = this.#heardAs();
    return as === 'written' || as === 'pc' || comesWhole(as) ? null : as;
  }

  // as: the choice of #as.
  hearAs(as) {
    this.#as = as;
    this.#heardNow();
  }

  // mode: "mute" or "solo".  Audio that comes whole is asked for again
  // with the channels heard.
  silence(channel, mode, on) {
    (mode === 'solo' ? this.#solo : this.#muted)[channel] = on;
    this.#engine.levels(this.#levels());
    this.#whole.changed();
  }

  get busy() { return this.#player.busy; }
  get looping() { return this.#looping; }

  // The selection's span (or the whole sound) repeated from now on.
  loop(on) {
    this.#looping = on;
    this.#player.setLoop(on ? this.#loopNow() : null);
    this.#show();
  }

  // Plays from the cursor; resolves to the seconds it plays before it
  // ends or loops, or null where it was stopped before it sounded.
  async play(as) {
    this.#as = as;
    const model = this.#model, start = model.cursor, loop = this.#looping ? this.#loopNow() : null;
    if (!loop && start >= model.ticks()) {
      this.stop();
      this.#panels.say('nothing to play from the cursor on: the sound ends at ' + lengthText(model.ticks(), this.#perSecond));
      return null;
    }
    this.#choosePlayer();
    if (this.#player === this.#whole) this.#panels.say('preparing the sound as ScummVM plays it ...');
    this.#followAnew = true;
    const sounds = this.#player.play(this.#heardAs(), start, loop);
    this.#show();
    if (!this.#following) this.#follow();
    if (!(await sounds)) return null;
    const from = loop && (start < loop.from || start >= loop.to) ? loop.from : start;
    return ((loop ? loop.to : model.ticks()) - from) / this.#perSecond;
  }

  stop() { this.#player.stop(); }

  // Whether the sound is being prepared (audio that comes whole, asked for).
  get preparing() { return this.#player === this.#whole && this.#whole.preparing; }

  // The playhead at seconds, where nothing plays.
  seek(seconds) { if (!this.busy) this.#roll.playheadAt(seconds * this.#perSecond); }

  // The note of fields ({count} or {white, rate}, and att: AUDITION's where
  // none) on channel alone, AUDITION.ticks long, as written, in place of
  // any audition before it.
  audition(channel, fields) {
    const note = soundOf(fields), key = channel + ' ' + JSON.stringify(note), at = performance.now();
    if (this.#asked.key === key && at - this.#asked.at < AUDITION_AGAIN_MS) return;
    this.#asked = { key, at };
    this.#engine.wake();
    if (this.#auditions.has(key)) return this.#engine.audition(this.#auditions.get(key));
    const channels = Array.from({ length: TRACKS }, (_, c) => (c === channel ? [{ ...note, ticks: AUDITION.ticks }] : []));
    this.#studio.pcm('written', { channels }).then((bytes) => {
      const buffer = this.#engine.buffer(wavTracks(bytes, [channel]).tracks[channel]);
      if (this.#auditions.size >= MOST_AUDITIONS) this.#auditions.clear();
      this.#auditions.set(key, buffer);
      if (this.#asked.key === key) this.#engine.audition(buffer);
    }).catch((e) => this.#panels.say(e.message, true));
  }

  get #perSecond() { return this.#model.limits.ticks_per_second; }

  #heardAs() { return heardAs(this.#as, this.#interpreter); }

  // The players' changes for how it is heard now; a play goes on in the
  // other player, from where it is, where the audio comes otherwise.
  #heardNow() {
    const was = this.#player, tick = was.tick;
    this.#choosePlayer();
    if (was !== this.#player && was.busy) {
      was.stop();
      this.#player.play(this.#heardAs(), tick ?? this.#model.cursor, this.#looping ? this.#loopNow() : null);
      if (!this.#following) this.#follow();
    } else {
      this.#player.hear(this.#heardAs());
    }
    this.#heard();
    this.#show();
  }

  #choosePlayer() {
    const whole = comesWhole(this.#heardAs());
    this.#player = whole ? this.#whole : this.#spans;
  }

  // Each channel's gain: 0 where it is muted or another is soloed.
  #levels() {
    const anySolo = this.#solo.some((s) => s);
    return this.#muted.map((m, c) => (m || (anySolo && !this.#solo[c]) ? 0 : 1));
  }

  // The channels heard (not muted, nor left out by a solo).
  #channelsHeard() { return this.#levels().flatMap((level, c) => (level ? [c] : [])); }

  // The loop's span now: the selection's, or the whole sound's (kept, to
  // follow the sound's length).
  #loopNow() {
    const ticks = this.#model.ticks(), span = loopSpan(this.#model.selection, ticks);
    this.#wholeLoop = span && span.from === 0 && span.to === ticks ? span : null;
    return span;
  }

  // The JSON text of the sound with every channel not in wanted silenced,
  // made once for the lists as they are.
  #body(wanted) {
    const model = this.#model, bodies = this.#bodies, mask = wanted.join(',');
    if (bodies.channels !== model.channels) this.#bodies = { channels: model.channels, texts: new Map() };
    let text = this.#bodies.texts.get(mask);
    if (text === undefined) {
      text = JSON.stringify(model.toSound(model.channels.map((_, c) => !wanted.includes(c))));
      this.#bodies.texts.set(mask, text);
    }
    return text;
  }

  #edited() {
    const ticks = this.#model.ticks();
    if (this.busy) {
      if (this.#looping && this.#wholeLoop && this.#wholeLoop.to !== ticks) {
        this.#wholeLoop = ticks > 0 ? { from: 0, to: ticks } : null;
        this.#player.setLoop(this.#wholeLoop);
      }
      this.#player.changed();
    }
    this.#auditionSelected();
  }

  // The note selected alone sounded where it is another note than before,
  // or on another channel or row.
  #auditionSelected() {
    const selected = this.#model.selected;
    const pitch = selected && JSON.stringify({ ...soundOf(selected.note), att: undefined });
    const now = selected && { id: selected.note.id, channel: selected.channel, pitch };
    const was = this.#selected;
    this.#selected = now;
    if (!now || (was && was.id === now.id && was.channel === now.channel && was.pitch === now.pitch)) return;
    this.audition(selected.channel, selected.note);
  }

  // The playhead where the clock says, frame after frame, while it plays.
  #follow() {
    const tick = this.#player.tick;
    if (tick !== null) {
      this.#roll.playheadAt(tick);
      this.#roll.follow(tick, this.#followAnew);
      this.#followAnew = false;
    }
    this.#following = this.busy;
    if (this.#following) requestAnimationFrame(() => this.#follow());
  }

  #told(error) {
    if (error) this.#panels.say(error.message, true);
    this.#show();
  }

  #show() {
    this.#panels.heard({ looping: this.#looping, playing: this.#player.playing, swaps: this.#player.swaps,
      preparing: this.preparing });
  }
}
