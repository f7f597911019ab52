#!/usr/bin/env python3
"""hear_cases.py CHROMIUM WORK CASE URL: hearing sounds of the game
WORK/game on the studio's page in headless chromium (python3-selenium,
chromium-driver) as a person would; prints what did not hold as
page_drive's case_run does.  Before the page plays anything, the case
watches it: every request (url, body), every AudioContext made, every
AudioBufferSourceNode's start and stop (context seconds) and what it is
connected to ("speakers", or the index of the GainNode in the order
sources first reach one); "requests" below are those of /api/pcm and
/api/shape, as [url, body], in order.

Sound 1 lasts 480 ticks, every channel sounding from tick 0 (tone 1 notes
of 30 ticks, tone 2 of 60, tone 3 of 120, the noise of 40); sound 2 is
tone 1 alone, 1440 ticks.  The game's interpreter is 2.917.

  play: Space starts at the cursor, the playhead on the audio's clock; Space stops.
  restart: #play while it plays starts again from the cursor.
  follow: the roll follows the playhead until it is scrolled away.
  loop: L loops the selection with no gap; L again plays on past it.
  edit: an edit while playing is swapped in for its channel alone.
  mute: mute and then solo change the gains at once and ask for nothing.
  audition_added: a note added is auditioned, and the sound grows by it.
  audition_key: a key of the pitch axis is auditioned at a new note's attenuation.
  audition_note: a note clicked, moved up and typed is auditioned each time.
  late_switched: no answer for a sound since switched is played.
  late_edited: no answer for a span since edited is played; its channel is asked again.
  shape: the fade drawn is the interpreter's shape of the notes, drawn anew on an edit.
  scummvm: as ScummVM, the whole sound comes from one render and plays from the cursor.
  run: Run game says what the studio answered.
  run_unsaved: Run game with changes not saved asks first; Cancel runs nothing."""
import json
import math
import re
import sys
import time
import urllib.request

from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from page_drive import browser, case_run, keys, message, middle_of, tick_x, until

CHROMIUM, WORK, CASE, URL = sys.argv[1:5]

ATT_PX = 22  # layout.js: an attenuation strip's height
SILENT = 15
TICKS_PER_SECOND = 60
FRAME_SECONDS = 1 / 44100

# What the page does with its audio, watched from outside it.
WATCH = """
const heard = window.heard = { requests: [], starts: [], stops: [], gains: [], context: null, renders: [],
  runs: [], runAnswers: [], preparing: [] };
new MutationObserver(() => heard.preparing.push(document.getElementById('play').dataset.preparing))
  .observe(document.getElementById('play'), { attributes: true, attributeFilter: ['data-preparing'] });
const fetched = window.fetch;
window.fetch = function (input, init) {
  const url = String(input);
  if (url.includes('/api/pcm') || url.includes('/api/shape')) heard.requests.push([url, init && init.body]);
  if (url.includes('/api/render')) heard.renders.push([url, init && init.body]);
  if (url.includes('/api/run')) {
    const answer = heard.runAnswers.shift();
    heard.runs.push(url);
    return Promise.resolve(new Response(JSON.stringify(answer.body), { status: answer.status }));
  }
  return fetched.apply(this, arguments);
};
const Made = window.AudioContext;
window.AudioContext = class extends Made {
  constructor(options) { super(options); heard.context = this; }
};
const source = AudioBufferSourceNode.prototype, connect = AudioNode.prototype.connect;
const start = source.start, stop = source.stop;
AudioNode.prototype.connect = function (node) {
  if (this instanceof AudioBufferSourceNode) {
    if (node === heard.context.destination) this.heardTo = 'speakers';
    else {
      if (!heard.gains.includes(node)) heard.gains.push(node);
      this.heardTo = heard.gains.indexOf(node);
    }
  }
  return connect.apply(this, arguments);
};
source.start = function (when = 0, offset = 0, seconds) {
  this.heardAt = { when: Math.max(when, heard.context.currentTime), offset };
  heard.starts.push({ to: this.heardTo, when, offset, seconds: seconds ?? this.buffer.duration - offset,
    now: heard.context.currentTime });
  this.heardIndex = heard.starts.length - 1;
  return start.apply(this, arguments);
};
source.stop = function (when = 0) {
  heard.stops.push({ start: this.heardIndex, when, now: heard.context.currentTime });
  return stop.apply(this, arguments);
};
"""


def click_at(driver, point):
    actions = ActionBuilder(driver, duration=0)
    actions.pointer_action.move_to_location(*point).click()
    actions.perform()


def playhead(driver):
    return int(driver.find_element(By.ID, "playhead").get_attribute("data-tick"))


def loop_data(driver, name):
    return driver.find_element(By.ID, "loop").get_attribute(name)


def watched(driver, what):
    return driver.execute_script(f"return window.heard.{what};")


def requests(driver):
    return watched(driver, "requests")


def sounding(driver):
    until(driver, lambda d: loop_data(d, "data-playing") == "true", "the sound playing")


def open_sound(driver, number):
    driver.find_element(By.CSS_SELECTOR, f'#sounds div[data-number="{number}"]').click()
    until(driver, lambda d: message(d) == f"sound {number}", f"sound {number}")


def note(driver, channel, start):
    return f'rect.note[data-channel="{channel}"][data-start="{start}"]'


def ticks_for(driver, seconds):
    seen = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        seen.append(playhead(driver))
        time.sleep(0.05)
    return seen


def studio_json(route, body=None):
    """The studio's JSON answer to GET route, or to a POST of body (JSON),
    asked with its token and its own origin."""
    origin, token = URL.split("/?t=")
    asked = urllib.request.Request(f"{origin}{route}{'&' if '?' in route else '?'}t={token}",
                                   data=None if body is None else json.dumps(body).encode(),
                                   headers={"Origin": origin})
    with urllib.request.urlopen(asked, timeout=120) as answer:
        return json.loads(answer.read())


def query_number(url, name):
    """A query's value of name, as a number; -1 where it has none."""
    found = re.search(rf"[?&]{name}=(-?\d+)", url)
    return int(found.group(1)) if found else -1


def silenced(notes):
    """Whether every note of a JSON channel is silent."""
    return all(n["att"] == SILENT for n in notes)


def cursor_at(driver, tick):
    """The cursor's tick once the ruler is clicked over tick."""
    ruler = driver.find_element(By.ID, "ruler").rect
    click_at(driver, (tick_x(driver, tick), round(ruler["y"] + ruler["height"] / 2)))
    return int(driver.find_element(By.ID, "cursor").get_attribute("data-tick"))


# --- cases -----------------------------------------------------------------

SAMPLE = """
const h = window.heard, first = h.starts.find((s) => s.to !== 'speakers');
return [h.context.currentTime, Number(document.getElementById('playhead').dataset.tick), first.when];
"""


def play(driver, check):
    cursor = cursor_at(driver, 95)
    check.equal("the cursor, the ruler clicked over tick 95", cursor, 90)  # the grid's step (30 ticks) nearest
    keys(driver, " ")
    sounding(driver)
    first = requests(driver)[0][0]
    check.that("the first span asked as 2.917", "as=2.917" in first, first)
    check.equal("the first span's from", query_number(first, "from"), cursor)
    # A short first span, to a line of the grid.
    check.that("the first span's ticks, 60 or more", query_number(first, "ticks") >= 60, first)
    for _ in range(5):
        time.sleep(0.3)
        clock, tick, start = driver.execute_script(SAMPLE)
        heard = cursor + (clock - start) * TICKS_PER_SECOND
        check.that("the tick heard, [clock, playhead, start], past the cursor's by 5", heard > cursor + 5,
                   [clock, tick, start])
        # The playhead is drawn each frame: a tick or two behind the clock at most.
        check.near("the playhead against the tick heard less one", tick, heard - 1, 3)
    keys(driver, " ")
    until(driver, lambda d: loop_data(d, "data-playing") == "false", "data-playing false after Space")
    stops = len(watched(driver, "stops"))
    check.that("the sources stopped by Space, more than 0", stops > 0, stops)


def restart(driver, check):
    cursor = cursor_at(driver, 95)
    keys(driver, " ")
    sounding(driver)
    until(driver, lambda d: playhead(d) > 200, "the playhead past tick 200")
    before = playhead(driver)
    driver.find_element(By.ID, "play").click()
    time.sleep(0.4)
    after = playhead(driver)
    check.that(f"the playhead past 200 before #play, then within 45 ticks from the cursor ({cursor}) 0.4 s after",
               before > 200 and cursor <= after < cursor + 45, [before, after])


def follow(driver, check):
    open_sound(driver, 2)
    for _ in range(8):
        keys(driver, "+")
    view = driver.execute_script(
        "const box = document.getElementById('rollbox');"
        "return (box.clientWidth - 64) / Number(document.getElementById('roll').dataset.tickPx);")
    in_view = """
      const box = document.getElementById('rollbox'), p = document.getElementById('playhead');
      const x = Number(p.getAttribute('x1')) - box.scrollLeft;
      return [box.scrollLeft, x >= 0 && x <= box.clientWidth - 64];"""
    keys(driver, " ")
    sounding(driver)
    until(driver, lambda d: playhead(d) > view + 30, "the playhead past the first view")
    left, shows = driver.execute_script(in_view)
    check.that("[#rollbox's scrollLeft, the playhead in view]: scrolled, in view", left > 0 and shows, [left, shows])
    driver.execute_script("document.getElementById('rollbox').scrollLeft = 0;")
    time.sleep(2)
    left, shows = driver.execute_script(in_view)
    check.that("[#rollbox's scrollLeft, the playhead in view] 2 s after scrolled back: left there, out of view",
               left == 0 and not shows, [left, shows])
    driver.find_element(By.ID, "stop").click()
    keys(driver, " ")
    sounding(driver)
    until(driver, lambda d: playhead(d) > view + 30, "the playhead past the first view again")
    left, shows = driver.execute_script(in_view)
    # The next play follows anew.
    check.that("[#rollbox's scrollLeft, the playhead in view] as it plays again: scrolled, in view",
               left > 0 and shows, [left, shows])


def loop(driver, check):
    click_at(driver, middle_of(driver, note(driver, 1, 60)))
    keys(driver, "l")
    check.equal("#loop's aria-pressed after L", loop_data(driver, "aria-pressed"), "true")
    keys(driver, " ")
    sounding(driver)
    ticks = ticks_for(driver, 3.5)
    # From the cursor (0) to the selected note's end (90), then its span
    # (60 to 90) again and again.
    back = 0
    for i in range(1, len(ticks)):
        back += ticks[i] < ticks[i - 1]
        check.that(f"the playhead's tick {i}, 90 at most", ticks[i] <= 90, ticks)
        if back:
            check.that(f"the playhead's tick {i}, after {back} passes, 60 or more", ticks[i] >= 60, ticks)
    check.that("the times the playhead went back, 3 or more", back >= 3, ticks)
    starts = [s for s in watched(driver, "starts") if s["to"] != "speakers"]
    gains = [sorted([s["when"], s["seconds"]] for s in starts if s["to"] == g)
             for g in sorted({s["to"] for s in starts})]
    # Each channel's sources start where the one before ends, to the frame:
    # 1.5 s from the cursor, then 0.5 s a pass.
    check.equal("the gains sources reach", len(gains), 4)
    for g, sources in enumerate(gains):
        check.that(f"gain {g}'s sources, [start, seconds], 4 or more", len(sources) >= 4, sources)
        if sources:
            check.near(f"gain {g}'s first source's seconds", sources[0][1], 1.5, FRAME_SECONDS)
        for i in range(1, len(sources)):
            check.near(f"gain {g}'s source {i}'s seconds", sources[i][1], 0.5, FRAME_SECONDS)
            check.near(f"gain {g}'s source {i}'s start against the end of the one before", sources[i][0],
                       sources[i - 1][0] + sources[i - 1][1], FRAME_SECONDS / 10)
    keys(driver, "l")
    after = ticks_for(driver, 1.5)
    # L again: it plays on past the loop.
    check.that("the playhead's last tick 1.5 s after L again, past 100", after[-1] > 100, after)


def edit(driver, check):
    keys(driver, " ")
    sounding(driver)
    until(driver, lambda d: playhead(d) > 75, "the playhead past tick 75")
    click_at(driver, middle_of(driver, note(driver, 2, 120)))
    asked, stopped = len(requests(driver)), len(watched(driver, "stops"))
    edited_at = playhead(driver)
    keys(driver, Keys.ARROW_UP)
    until(driver, lambda d: loop_data(d, "data-swaps") != "0 0 0 0", "a source swapped", 10)
    swaps = [int(n) for n in loop_data(driver, "data-swaps").split()]
    check.that("data-swaps: 4 numbers, tone 2's above 0", len(swaps) == 4 and swaps[1] > 0, swaps)
    check.equal("data-swaps of tone 1, tone 3 and the noise", swaps[:1] + swaps[2:], [0, 0, 0])
    ticks = ticks_for(driver, 0.5)
    # Asked again: tone 2's tracks of the span that plays and those after,
    # every other channel silenced in what is sent.
    spans = []
    for url, body in requests(driver)[asked:]:
        if "as=written" in url or not url.startswith("/api/pcm"):
            continue
        sound = json.loads(body)
        check.equal(f"{url}: the channels silenced", [silenced(notes) for notes in sound["channels"]],
                    [True, False, True, True])
        spans.append(url)
    if check.that("the spans asked for since the edit", spans, spans):
        first, length = query_number(spans[0], "from"), query_number(spans[0], "ticks")
        check.that(f"the first span asked again holds tick {edited_at}", first <= edited_at < first + length,
                   spans[0])
    # The old source stops where the new one starts, at the same place in
    # the sound; the playhead goes on, no restart.
    starts, swapped = watched(driver, "starts"), []
    for stop in watched(driver, "stops")[stopped:]:
        old = starts[stop["start"]]
        new = [s for s in starts[stop["start"] + 1:] if s["to"] == old["to"] and abs(s["when"] - stop["when"]) < 1e-6]
        if stop["when"] >= old["when"] and new:
            swapped.append([old, stop["when"], new[0]])
    check.that("the sources swapped", swapped, swapped)
    for old, at, new in swapped:
        check.near("the new source's start against the old one's stop", new["when"], at, 1e-6)
        check.near("the new source's offset against where the old one got to", new["offset"],
                   old["offset"] + (at - old["when"]), 1e-6)
    check.that(f"the playhead after the edit, from tick {edited_at} on and never back",
               ticks[0] >= edited_at and ticks == sorted(ticks), ticks)


GAINS = "return window.heard.gains.map((g) => g.gain.value);"


def mute(driver, check):
    keys(driver, " ")
    sounding(driver)
    until(driver, lambda d: playhead(d) > 60 and len(requests(d)) >= 4, "every span asked for")
    before = len(requests(driver))
    driver.find_element(By.CSS_SELECTOR, 'button.mute[data-channel="1"]').click()
    time.sleep(0.6)
    check.equal("the requests 600 ms after tone 1 muted", len(requests(driver)), before)
    muted = driver.execute_script(GAINS)
    check.equal("the gains", len(muted), 4)
    check.equal("the gains at 0 with tone 1 muted", muted.count(0), 1)
    driver.find_element(By.CSS_SELECTOR, 'button.solo[data-channel="3"]').click()
    time.sleep(0.2)
    soloed = driver.execute_script(GAINS)
    check.equal("the gains at 1 with tone 3 soloed", soloed.count(1), 1)
    if 0 in muted:
        check.equal("tone 1's gain with tone 3 soloed", soloed[muted.index(0)], 0)
    check.equal("data-swaps", loop_data(driver, "data-swaps"), "0 0 0 0")


def auditions_since(driver, count):
    return [json.loads(r[1]) for r in requests(driver)[count:] if "as=written" in r[0]]


def alone(channel, count, att):
    """What an audition of a note of count and att on channel (0 to 3) asks
    for: the note alone, 15 ticks."""
    channels = [[], [], [], []]
    channels[channel].append({"count": count, "att": att, "ticks": 15})
    return [{"channels": channels}]


def auditioned(driver, gesture):
    """What the auditions gesture() makes ask for."""
    count = len(requests(driver))
    gesture()
    until(driver, lambda d: auditions_since(d, count), "an audition")
    return auditions_since(driver, count)


def number_of(driver, name):
    return int(driver.find_element(By.ID, name).get_attribute("value"))


def speakers(driver, check, wanted):
    """That wanted auditions were played past the gains."""
    played = lambda d: len([s for s in watched(d, "starts") if s["to"] == "speakers"])
    until(driver, lambda d: played(d) >= wanted, f"{wanted} auditions played")
    check.equal("the sources played past the gains", played(driver), wanted)


def audition_added(driver, check):
    text = lambda name: driver.find_element(By.ID, name).text
    length, size = [text("length")], [text("size")]
    # Past the end of tone 2's last note, on a row the pitch axis shows.
    driver.execute_script("const box = document.getElementById('rollbox');"
                          "box.scrollLeft = 500 * Number(document.getElementById('roll').dataset.tickPx) - 300;")
    key = driver.find_element(By.CSS_SELECTOR, 'rect.key[data-channel="2"][data-key="67"]').rect
    asked = auditioned(driver, lambda: click_at(driver, (tick_x(driver, 500), round(key["y"] + key["height"] / 2))))
    count, att = number_of(driver, "count"), number_of(driver, "att")
    check.equal("#count of the note added on MIDI key 67's row", count, 285)
    check.equal("the added note's audition", asked, alone(1, count, att))
    # The note added at tick 480 (the grid's step the click fell in) is one step (30 ticks) long.
    check.equal("#length before and after", length + [text("length")], ["0:08.0", "0:08.5"])
    check.equal("#size before and after", size + [text("size")], ["216 / 65,535 bytes", "221 / 65,535 bytes"])
    speakers(driver, check, 1)


def audition_key(driver, check):
    asked = auditioned(driver, lambda: click_at(driver, middle_of(driver, 'rect.key[data-channel="1"][data-key="69"]')))
    # MIDI key 69, at a new note's attenuation.
    check.equal("the audition of tone 1's key 69", asked, alone(0, 254, 4))
    speakers(driver, check, 1)


def audition_note(driver, check):
    asked = auditioned(driver, lambda: click_at(driver, middle_of(driver, note(driver, 3, 0))))
    check.equal("the audition of tone 3's note clicked, at its own attenuation", asked, alone(2, 400, 4))
    check.equal("#count of tone 3's note", number_of(driver, "count"), 400)
    asked = auditioned(driver, lambda: keys(driver, Keys.ARROW_UP))
    count = number_of(driver, "count")
    check.that("#count after ArrowUp, below 400 (a semitone up)", count < 400, count)
    check.equal("the audition after ArrowUp", asked, alone(2, count, 4))
    asked = auditioned(driver, lambda: (driver.find_element(By.ID, "keys").click(), keys(driver, "z")))
    # Z: C4, typed into tone 3, the lane last pressed, at a new note's attenuation.
    check.equal("#count of the note Z typed", number_of(driver, "count"), 428)
    check.equal("the audition of the note Z typed", asked, alone(2, 428, 4))
    speakers(driver, check, 3)


# Each tone lane's fade: its path, the first tick and px a tick of its
# group's translate and scale, and the transforms of the fade's lane and
# of the bars' lane.
PATHS = """
return [1, 2, 3].map((c) => {
  const path = document.querySelector('path.fade[data-channel="' + c + '"]');
  const bars = document.querySelector('#roll g.atts[data-lane="' + (c - 1) + '"]');
  const [, moved, px] = /^translate\\((\\S+) 0\\) scale\\((\\S+) 1\\)$/.exec(path.parentNode.getAttribute('transform'));
  return [path.getAttribute('d'), Number(moved) / Number(px), Number(px),
          path.parentNode.parentNode.getAttribute('transform'), bars.getAttribute('transform')];
});
"""


def segments(d, first=0):
    """A path's "M x y H x V y H x ..." as [from, to, att] segments, x
    counted from tick first."""
    out, x, y = [], None, None
    for command, value in re.findall(r"([MHV])([-\d.e]+(?: [-\d.e]+)?)", d or ""):
        if command == "M":
            x, y = (float(v) for v in value.split())
            x += first
        elif command == "V":
            y = float(value)
        else:
            out.append([x, first + float(value), round(y * SILENT / ATT_PX)])
            x = first + float(value)
    return out


def sounding_runs(sound):
    """The segments [from, to, att] in which a sound's tone channels sound
    as the studio shapes them for 2.917 (POST /api/shape), each run to the
    next (the last to the channel's end)."""
    shaped = studio_json("/api/shape?as=2.917", sound)
    found = []
    for runs, notes in zip(shaped["channels"][:3], sound["channels"][:3]):
        ends = [run[0] for run in runs[1:]] + [sum(n["ticks"] for n in notes)]
        found.append([[run[0], to, run[1]] for run, to in zip(runs, ends) if run[1] < SILENT])
    return found


def hear_as(driver, value):
    """#as set to value, the keys given back to the page."""
    Select(driver.find_element(By.ID, "as")).select_by_value(value)
    driver.execute_script("document.activeElement.blur();")


def paths(driver):
    return [segments(d, round(first)) for d, first, *_ in driver.execute_script(PATHS)]


def shape(driver, check):
    until(driver, lambda d: all(paths(d)), "the fades drawn")
    drawn = driver.execute_script(PATHS)
    shown = [segments(d, round(first)) for d, first, *_ in drawn]
    shaped = sounding_runs(studio_json("/api/sound/1"))
    check.equal("the fades drawn, [from, to, att] a tone lane", shown, shaped)
    # Tone 1's 16 notes fade: more runs than notes.
    check.that("tone 1's runs shaped, more than 16", len(shaped[0]) > 16, shaped[0])
    roll_px = float(driver.find_element(By.ID, "roll").get_attribute("data-tick-px"))
    for lane, (_, _, px, fade, bars) in enumerate(drawn, 1):
        # In the strip's place, as the bars are, and at the roll's scale.
        check.equal(f"tone {lane}'s fade lane's transform against its bars'", fade, bars)
        check.near(f"tone {lane}'s fade's px a tick against the roll's", px, roll_px, 4 * math.ulp(roll_px))
    hear_as(driver, "written")
    until(driver, lambda d: not any(paths(d)), "the fades gone")
    check.equal("the fades drawn as written", paths(driver), [[], [], []])
    hear_as(driver, "game")
    until(driver, lambda d: all(paths(d)), "the fades drawn again")
    click_at(driver, middle_of(driver, note(driver, 1, 0)))
    asked = len(requests(driver))
    keys(driver, Keys.ALT, Keys.ARROW_DOWN)
    until(driver, lambda d: [r for r in requests(d)[asked:] if "/api/shape" in r[0]], "the shape asked again")
    until(driver, lambda d: paths(d) != shown, "the fades drawn anew")
    edited = paths(driver)
    body = json.loads([r for r in requests(driver) if "/api/shape" in r[0]][-1][1])
    # Tone 1's first note a step louder: drawn again as the studio shapes it.
    check.equal("tone 1's first note's att in the last shape asked", body["channels"][0][0]["att"], 1)
    check.equal("the fades drawn after Alt+ArrowDown", edited, sounding_runs(body))


# Every request for the sound's tracks held until release() (an audition
# goes through), or all from release(true) on: [url, body] of each held in
# window.held.
HOLD = """
const through = window.fetch, waiting = [];
let open = false;
window.held = [];
window.fetch = function (input, init) {
  const url = String(input);
  if (open || !url.includes('/api/pcm') || url.includes('as=written')) return through.apply(this, arguments);
  window.held.push([url, init.body]);
  return new Promise((resolve, reject) => waiting.push(() => through.call(window, input, init).then(resolve, reject)));
};
window.release = (all) => {
  open = all;
  waiting.splice(0).forEach((go) => go());
};
"""


def sources(driver):
    return len([s for s in watched(driver, "starts") if s["to"] != "speakers"])


def released(driver, settle=0.6):
    driver.execute_script("window.release();")
    time.sleep(settle)


def held(driver):
    return driver.execute_script("return window.held.length;")


def late_switched(driver, check):
    driver.execute_script(HOLD)
    keys(driver, " ")
    until(driver, held, "the first span asked")
    open_sound(driver, 2)
    released(driver)
    check.equal("[sources started, data-playing] once sound 1's answer came on sound 2",
                [sources(driver), loop_data(driver, "data-playing")], [0, "false"])
    keys(driver, " ")
    until(driver, lambda d: held(d) > 1, "sound 2's first span asked")
    released(driver)
    until(driver, lambda d: message(d).startswith("playing"), "sound 2 playing")
    # Sound 2's, from tick 0: tone 1 alone sounds.
    check.equal("[the message, sources started] once sound 2's answer came",
                [message(driver), sources(driver)], ["playing 24.00 s", 1])


def late_edited(driver, check):
    driver.execute_script(HOLD)
    keys(driver, " ")
    until(driver, held, "sound 1's spans asked")
    key = driver.find_element(By.CSS_SELECTOR, 'rect.key[data-channel="2"][data-key="67"]').rect
    click_at(driver, (tick_x(driver, 35), round(key["y"] + key["height"] / 2)))
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, note(d, 2, 30)), "the note added")
    count, before = held(driver), sources(driver)
    released(driver, 0)
    # The first span asked for again once its answer came: it started nothing.
    again = "return window.held.slice(arguments[0]);"
    until(driver, lambda d: any("from=0&" in r[0] for r in d.execute_script(again, count)),
          "the first span asked again")
    check.equal("the sources started by the answers asked for before the edit", sources(driver) - before, 0)
    # The note added in tone 2 at tick 35 (the grid's step at 30): tone 2's
    # tracks of the spans asked for then are asked for again, the others
    # kept (a span first asked for since is asked for whole).
    first = 0
    for url, body in driver.execute_script(again, count):
        sound = json.loads(body)
        # Cut short where the note added starts.
        check.equal(f"{url}: tone 2's first note's ticks", sound["channels"][1][0]["ticks"], 30)
        if query_number(url, "from") >= 360:
            continue
        first += query_number(url, "from") == 0
        check.equal(f"{url}: the channels silenced", [silenced(notes) for notes in sound["channels"]],
                    [True, False, True, True])
    check.equal("the times the first span was asked for again", first, 1)
    driver.execute_script("window.release(true);")
    until(driver, lambda d: loop_data(d, "data-playing") == "true", "sound 1 playing")
    # Every channel of the first span, once tone 2's came.
    then = sources(driver) - before
    check.that("the sources started once it plays, 4 or more", then >= 4, then)


def scummvm(driver, check):
    game = studio_json("/api/game")
    choices = driver.execute_script(
        "return [...document.getElementById('as').options].map((o) => [o.value, o.textContent]);")
    # The game's own first, then every version the studio lists.
    check.that("the versions the studio lists", game["versions"], game["versions"])
    check.equal("#as's values", [value for value, _ in choices],
                ["game", "written", *game["versions"], "pc", "scummvm"])
    check.equal("#as's first option", choices[0][1], "as the game (2.917)")
    check.equal("#interp", driver.find_element(By.ID, "interp").text, "interpreter 2.917 (from AGIDATA.OVL)")
    hear_as(driver, "scummvm")
    keys(driver, " ")
    sounding(driver)
    # One render of the whole sound, none of spans; shown as being prepared.
    check.equal("the renders asked for", [url for url, _ in watched(driver, "renders")], ["/api/render?as=scummvm"])
    check.equal("the spans asked for", len(requests(driver)), 0)
    preparing = watched(driver, "preparing")
    check.that("#play's data-preparing: true, then false last", "true" in preparing and preparing[-1:] == ["false"],
               preparing)
    # One source to the speakers as long as the sound from the cursor (0).
    whole = [s["seconds"] for s in watched(driver, "starts") if s["to"] == "speakers"]
    if check.equal("the sources to the speakers' seconds, one", len(whole), 1):
        check.near("the seconds of the source to the speakers", whole[0], game["sounds"][0]["seconds"], 0.05)
    keys(driver, " ")
    until(driver, lambda d: loop_data(d, "data-playing") == "false", "the stop")
    hear_as(driver, "written")
    keys(driver, " ")
    sounding(driver)
    # Heard as written again, no render is asked for.
    check.equal("the renders asked for once played as written", len(watched(driver, "renders")), 1)
    keys(driver, " ")


def run(driver, check):
    driver.execute_script("window.heard.runAnswers.push({status: 200, body: {started: true}},"
                          "{status: 200, body: {started: false, running: true}},"
                          "{status: 409, body: {error: 'no display to run the game on'}});")
    said = []
    for _ in range(3):
        before = len(watched(driver, "runs"))
        driver.find_element(By.ID, "run").click()
        until(driver, lambda d: len(watched(d, "runs")) > before, "the run asked for")
        until(driver, lambda d: message(d) != "sound 1" and message(d) not in said[-1:], "what the run says")
        said.append(message(driver))
    check.equal("the message after each run", said,
                ["ScummVM runs the game", "ScummVM runs the game already", "no display to run the game on"])
    check.equal("the runs asked for", len(watched(driver, "runs")), 3)


def run_unsaved(driver, check):
    driver.execute_script("window.heard.runAnswers.push({status: 200, body: {started: true}});")
    # An edit held in the page: the question first; Cancel runs nothing.
    click_at(driver, middle_of(driver, note(driver, 1, 0)))
    keys(driver, Keys.DELETE)
    driver.find_element(By.ID, "run").click()
    until(driver, lambda d: d.find_element(By.ID, "question").get_attribute("open") is not None, "the question")
    check.equal("the question", driver.find_element(By.ID, "question-text").text,
                "The sound has changes that are not saved: the game plays what its files hold. "
                "Run the game without them?")
    driver.find_element(By.ID, "question-cancel").click()
    until(driver, lambda d: message(d) == "not run: save the sound first", "the cancel's message")
    check.equal("the runs asked for", len(watched(driver, "runs")), 0)


CASES = {"play": play, "restart": restart, "follow": follow, "loop": loop, "edit": edit, "mute": mute,
         "audition_added": audition_added, "audition_key": audition_key, "audition_note": audition_note,
         "late_switched": late_switched, "late_edited": late_edited, "shape": shape, "scummvm": scummvm,
         "run": run, "run_unsaved": run_unsaved}


def main():
    def work(driver, check):
        driver.get(URL)
        until(driver, lambda d: message(d) == "sound 1" and d.find_elements(By.CSS_SELECTOR, "rect.note"), "sound 1")
        driver.execute_script(WATCH)
        CASES[CASE](driver, check)
    case_run(browser(CHROMIUM, WORK, height=1200), work)


if __name__ == "__main__":
    main()
