#!/usr/bin/env python3
"""hear_cases.py CHROMIUM WORK SCENARIO URL: hears sounds of the game
WORK/game on the studio's page in headless chromium (python3-selenium,
chromium-driver) as a person would, and prints what it saw as JSON, with
"severe": every message the browser logged as SEVERE.  Before the page
plays anything, the scenario watches it: every request (url, body), every
AudioContext made, every AudioBufferSourceNode's start and stop (context
seconds) and what it is connected to ("speakers", or the index of the
GainNode in the order sources first reach one); "requests" below are
those of /api/pcm and /api/shape, as [url, body], in order.

Sound 1 lasts 480 ticks, every channel sounding from tick 0 (tone 1 notes
of 30 ticks, tone 2 of 60, tone 3 of 120, the noise of 40); sound 2 is
tone 1 alone, 1440 ticks.

  play: the ruler clicked over tick 95 ("cursor": the cursor's tick), Space
      ("first": the first request; "samples": [context seconds, the
      playhead's data-tick, the first source's start] read together, five
      times 300 ms apart); Space ("stopped": data-playing after, "stops":
      sources stopped); Space, then #play once it is past tick 200
      ("restarted": the playhead's tick before and soon after).
  follow: sound 2, eight zoom steps in, Space: "followed", the box
      scrolled while the playhead stays in view; the box scrolled back to
      its start by the script: "left_alone", still there two seconds later
      with the playhead out of view; Stop, Space: "followed_again".
  loop: tone 1's note at 60 clicked, L ("pressed": #loop's aria-pressed),
      Space: "ticks", the playhead's tick every 50 ms for 3.5 s; "sources",
      each gain's sources as [start, seconds] by start; L again: "after",
      the ticks of the next 1.5 s.
  edit: Space; once the playhead passes tick 75 tone 2's note at 120
      clicked and ArrowUp: "edit_tick", "swaps" (data-swaps once it
      changed), "after": the requests since the edit, "ticks": the
      playhead after it, "swap": for each source stopped since where
      another starts then on its gain, [gain, stop time, the stopped
      source's start and offset, the other's start and offset].
  mute: Space; once every span is asked for, tone 1 muted: "asked" the
      requests before and 600 ms after, "gains" every gain's value; then
      tone 3 soloed: "gains_solo"; "swaps".
  audition: a click on tone 2's lane past the sound's end, then on tone 1's
      key of MIDI key 69 on the pitch axis, on tone 3's note at 0, ArrowUp,
      #keys on and Z: "asked" the audition requests after each, "fields":
      #count and #att after the first, then #count after each other;
      "length" and "size" before and after the first; "speakers": the
      sources played past the gains.
  late: every request for tracks held until the scenario lets it through.
      Space, sound 2 opened, the request let through: "switched" {sources
      started, data-playing}; Space on sound 2, let through: "then"
      {message, sources}.  Space on sound 1, a note added in tone 2's lane
      at tick 35, the requests let through: "edited" {sources started
      since, "asked_again": the requests since, [url, body], once one asks
      for the first span again}; every request let through from then on:
      "then", the sources started once it plays.
  shape: "paths", each tone lane's path.fade as segments [from, to, att]
      ("game" chosen, interpreter known), "transforms" [the fade's group,
      the lane's bars' group]; "written" chosen: "paths_written"; "game"
      again, tone 1's note at 0 clicked and Alt+ArrowDown: "edited" the
      paths after, "body" the body of the last /api/shape request."""
import json
import re
import sys
import time

from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from page_drive import browser, drive, keys, message, until

CHROMIUM, WORK, SCENARIO, URL = sys.argv[1:5]

ATT_PX = 22  # layout.js: an attenuation strip's height
SILENT = 15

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


def middle_of(driver, css):
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, css), css)
    return tuple(round(v) for v in driver.execute_script(
        "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
        "return [r.left + r.width / 2, r.top + r.height / 2];", css))


def tick_x(driver, tick):
    return round(driver.execute_script(
        "const roll = document.getElementById('roll');"
        "return roll.getBoundingClientRect().left + arguments[0] * Number(roll.dataset.tickPx);", tick))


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


# --- scenarios -------------------------------------------------------------

SAMPLE = """
const h = window.heard, first = h.starts.find((s) => s.to !== 'speakers');
return [h.context.currentTime, Number(document.getElementById('playhead').dataset.tick), first.when];
"""


def play(driver, seen):
    ruler = driver.find_element(By.ID, "ruler").rect
    click_at(driver, (tick_x(driver, 95), round(ruler["y"] + ruler["height"] / 2)))
    seen["cursor"] = int(driver.find_element(By.ID, "cursor").get_attribute("data-tick"))
    keys(driver, " ")
    sounding(driver)
    seen["first"] = requests(driver)[0][0]
    samples = []
    for _ in range(5):
        time.sleep(0.3)
        samples.append(driver.execute_script(SAMPLE))
    seen["samples"] = samples
    keys(driver, " ")
    until(driver, lambda d: loop_data(d, "data-playing") == "false", "the stop")
    seen["stopped"] = loop_data(driver, "data-playing")
    seen["stops"] = len(watched(driver, "stops"))
    keys(driver, " ")
    sounding(driver)
    until(driver, lambda d: playhead(d) > 200, "the playhead past tick 200")
    before = playhead(driver)
    driver.find_element(By.ID, "play").click()
    time.sleep(0.4)
    seen["restarted"] = [before, playhead(driver)]


def follow(driver, seen):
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
    seen["followed"] = left > 0 and shows
    driver.execute_script("document.getElementById('rollbox').scrollLeft = 0;")
    time.sleep(2)
    left, shows = driver.execute_script(in_view)
    seen["left_alone"] = left == 0 and not shows
    driver.find_element(By.ID, "stop").click()
    keys(driver, " ")
    sounding(driver)
    until(driver, lambda d: playhead(d) > view + 30, "the playhead past the first view again")
    left, shows = driver.execute_script(in_view)
    seen["followed_again"] = left > 0 and shows


def loop(driver, seen):
    click_at(driver, middle_of(driver, note(driver, 1, 60)))
    keys(driver, "l")
    seen["pressed"] = loop_data(driver, "aria-pressed")
    keys(driver, " ")
    sounding(driver)
    seen["ticks"] = ticks_for(driver, 3.5)
    starts = [s for s in watched(driver, "starts") if s["to"] != "speakers"]
    seen["sources"] = [sorted([s["when"], s["seconds"]] for s in starts if s["to"] == g)
                       for g in sorted({s["to"] for s in starts})]
    keys(driver, "l")
    seen["after"] = ticks_for(driver, 1.5)


def edit(driver, seen):
    keys(driver, " ")
    sounding(driver)
    until(driver, lambda d: playhead(d) > 75, "the playhead past tick 75")
    click_at(driver, middle_of(driver, note(driver, 2, 120)))
    asked, stopped = len(requests(driver)), len(watched(driver, "stops"))
    seen["edit_tick"] = playhead(driver)
    keys(driver, Keys.ARROW_UP)
    until(driver, lambda d: loop_data(d, "data-swaps") != "0 0 0 0", "a source swapped", 10)
    seen["swaps"] = loop_data(driver, "data-swaps")
    seen["ticks"] = ticks_for(driver, 0.5)
    seen["after"] = [r for r in requests(driver)[asked:] if "as=written" not in r[0]]
    starts, stops = watched(driver, "starts"), watched(driver, "stops")[stopped:]
    seen["swap"] = []
    for stop in stops:
        old = starts[stop["start"]]
        new = [s for s in starts[stop["start"] + 1:] if s["to"] == old["to"] and abs(s["when"] - stop["when"]) < 1e-6]
        if stop["when"] >= old["when"] and new:
            seen["swap"].append([old["to"], stop["when"], old["when"], old["offset"], new[0]["when"], new[0]["offset"]])


def mute(driver, seen):
    keys(driver, " ")
    sounding(driver)
    until(driver, lambda d: playhead(d) > 60 and len(requests(d)) >= 4, "every span asked for")
    before = len(requests(driver))
    driver.find_element(By.CSS_SELECTOR, 'button.mute[data-channel="1"]').click()
    time.sleep(0.6)
    seen["asked"] = [before, len(requests(driver))]
    seen["gains"] = driver.execute_script("return window.heard.gains.map((g) => g.gain.value);")
    driver.find_element(By.CSS_SELECTOR, 'button.solo[data-channel="3"]').click()
    time.sleep(0.2)
    seen["gains_solo"] = driver.execute_script("return window.heard.gains.map((g) => g.gain.value);")
    seen["swaps"] = loop_data(driver, "data-swaps")


def auditions_since(driver, count):
    return [json.loads(r[1]) for r in requests(driver)[count:] if "as=written" in r[0]]


def audition(driver, seen):
    byId = lambda name: driver.find_element(By.ID, name)
    seen["length"], seen["size"] = [byId("length").text], [byId("size").text]
    seen["asked"] = []
    # Past the end of tone 2's last note, on a row the pitch axis shows.
    driver.execute_script("const box = document.getElementById('rollbox');"
                          "box.scrollLeft = 500 * Number(document.getElementById('roll').dataset.tickPx) - 300;")
    key = driver.find_element(By.CSS_SELECTOR, 'rect.key[data-channel="2"][data-key="67"]').rect
    count = len(requests(driver))
    click_at(driver, (tick_x(driver, 500), round(key["y"] + key["height"] / 2)))
    until(driver, lambda d: auditions_since(d, count), "the added note's audition")
    seen["asked"].append(auditions_since(driver, count))
    seen["fields"] = [int(byId("count").get_attribute("value")), int(byId("att").get_attribute("value"))]
    seen["length"].append(byId("length").text)
    seen["size"].append(byId("size").text)
    driver.execute_script("document.getElementById('rollbox').scrollLeft = 0;")
    gestures = [lambda: click_at(driver, middle_of(driver, 'rect.key[data-channel="1"][data-key="69"]')),
                lambda: click_at(driver, middle_of(driver, note(driver, 3, 0))),
                lambda: keys(driver, Keys.ARROW_UP),
                lambda: (driver.find_element(By.ID, "keys").click(), keys(driver, "z"))]
    for gesture in gestures:
        count = len(requests(driver))
        gesture()
        until(driver, lambda d: auditions_since(d, count), "an audition")
        seen["asked"].append(auditions_since(driver, count))
        seen["fields"].append(int(byId("count").get_attribute("value")))
    until(driver, lambda d: len([s for s in watched(d, "starts") if s["to"] == "speakers"]) >= 5, "five auditions")
    seen["speakers"] = len([s for s in watched(driver, "starts") if s["to"] == "speakers"])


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


def hear_as(driver, value):
    """#as set to value, the keys given back to the page."""
    Select(driver.find_element(By.ID, "as")).select_by_value(value)
    driver.execute_script("document.activeElement.blur();")


def paths(driver):
    return [segments(d, round(first)) for d, first, *_ in driver.execute_script(PATHS)]


def shape(driver, seen):
    until(driver, lambda d: all(paths(d)), "the fades drawn")
    drawn = driver.execute_script(PATHS)
    seen["paths"] = [segments(d, round(first)) for d, first, *_ in drawn]
    seen["transforms"] = [[fade, bars] for *_, fade, bars in drawn]
    roll_px = float(driver.find_element(By.ID, "roll").get_attribute("data-tick-px"))
    seen["tick_px"] = [[px, roll_px] for _, _, px, *_ in drawn]
    hear_as(driver, "written")
    until(driver, lambda d: not any(paths(d)), "the fades gone")
    seen["paths_written"] = paths(driver)
    hear_as(driver, "game")
    until(driver, lambda d: all(paths(d)), "the fades drawn again")
    click_at(driver, middle_of(driver, note(driver, 1, 0)))
    asked = len(requests(driver))
    keys(driver, Keys.ALT, Keys.ARROW_DOWN)
    until(driver, lambda d: [r for r in requests(d)[asked:] if "/api/shape" in r[0]], "the shape asked again")
    until(driver, lambda d: paths(d) != seen["paths"], "the fades drawn anew")
    seen["edited"] = paths(driver)
    seen["body"] = json.loads([r for r in requests(driver) if "/api/shape" in r[0]][-1][1])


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


def late(driver, seen):
    driver.execute_script(HOLD)
    keys(driver, " ")
    until(driver, lambda d: d.execute_script("return window.held.length;"), "the first span asked")
    open_sound(driver, 2)
    released(driver)
    seen["switched"] = {"sources": sources(driver), "playing": loop_data(driver, "data-playing")}
    keys(driver, " ")
    until(driver, lambda d: d.execute_script("return window.held.length;") > 1, "sound 2's first span asked")
    released(driver)
    until(driver, lambda d: message(d).startswith("playing"), "sound 2 playing")
    seen["switched"]["then"] = {"message": message(driver), "sources": sources(driver)}
    keys(driver, " ")
    open_sound(driver, 1)
    asked = driver.execute_script("return window.held.length;")
    keys(driver, " ")
    until(driver, lambda d: d.execute_script("return window.held.length;") > asked, "sound 1's spans asked")
    key = driver.find_element(By.CSS_SELECTOR, 'rect.key[data-channel="2"][data-key="67"]').rect
    click_at(driver, (tick_x(driver, 35), round(key["y"] + key["height"] / 2)))
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, note(d, 2, 30)), "the note added")
    held, before = driver.execute_script("return window.held.length;"), sources(driver)
    released(driver, 0)
    # The first span asked for again once its answer came: it started nothing.
    again = "return window.held.slice(arguments[0]);"
    until(driver, lambda d: any("from=0&" in r[0] for r in d.execute_script(again, held)), "the first span asked again")
    edited = {"sources": sources(driver) - before, "asked_again": driver.execute_script(again, held)}
    driver.execute_script("window.release(true);")
    until(driver, lambda d: loop_data(d, "data-playing") == "true", "sound 1 playing")
    edited["then"] = sources(driver) - before
    seen["edited"] = edited


def scummvm(driver, seen):
    seen["choices"] = driver.execute_script(
        "return [...document.getElementById('as').options].map((o) => [o.value, o.textContent]);")
    seen["interp"] = driver.find_element(By.ID, "interp").text
    hear_as(driver, "scummvm")
    keys(driver, " ")
    sounding(driver)
    seen["renders"] = [url for url, _ in watched(driver, "renders")]
    seen["pcm_asked"] = len(requests(driver))
    seen["preparing"] = watched(driver, "preparing")
    seen["starts"] = watched(driver, "starts")
    seen["durations"] = driver.execute_script(
        "return window.heard.starts.map((s, k) => s.to === 'speakers' ? s.seconds : null);")
    keys(driver, " ")
    until(driver, lambda d: loop_data(d, "data-playing") == "false", "the stop")
    hear_as(driver, "written")
    keys(driver, " ")
    sounding(driver)
    seen["written_renders"] = len(watched(driver, "renders"))
    keys(driver, " ")


def run(driver, seen):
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
    # An edit held in the page: the question first; Cancel runs nothing.
    click_at(driver, middle_of(driver, note(driver, 1, 0)))
    keys(driver, Keys.DELETE)
    driver.find_element(By.ID, "run").click()
    until(driver, lambda d: d.find_element(By.ID, "question").get_attribute("open") is not None, "the question")
    seen["question"] = driver.find_element(By.ID, "question-text").text
    driver.find_element(By.ID, "question-cancel").click()
    until(driver, lambda d: message(d) == "not run: save the sound first", "the cancel")
    said.append(message(driver))
    seen["said"] = said
    seen["runs"] = len(watched(driver, "runs"))


SCENARIOS = {"scummvm": scummvm, "run": run, "late": late, "play": play, "follow": follow, "loop": loop, "edit": edit, "mute": mute, "audition": audition,
             "shape": shape}


def main():
    def work(driver, seen):
        driver.get(URL)
        until(driver, lambda d: message(d) == "sound 1" and d.find_elements(By.CSS_SELECTOR, "rect.note"), "sound 1")
        driver.execute_script(WATCH)
        SCENARIOS[SCENARIO](driver, seen)
    drive(browser(CHROMIUM, WORK, height=1200), work)


if __name__ == "__main__":
    main()
