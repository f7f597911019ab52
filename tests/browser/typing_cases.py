#!/usr/bin/env python3
"""typing_cases.py CHROMIUM WORK SCENARIO URL SNDGAME: types notes into
sound 1 of the game WORK/game on the studio's page in headless chromium
(python3-selenium, chromium-driver), from the computer's keys or a MIDI
keyboard's messages, saves it with Ctrl+S and prints what it saw as JSON:
"severe", every message the browser logged as SEVERE; "shown" and
"saved", as roll_cases.py gives them (the saved notes from sndgame -x
after the save); and what the scenario saw besides.  Every scenario that
types begins with tone 2's note at 0 clicked (tone 2 the active lane) and
Esc, the grid's step being 30 ticks.

  advance: the ruler clicked with Shift over tick 65, #keys on, #octave 4,
      Z then X ("cursors": #cursor's data-tick first and after each).
  rest: the ruler clicked over tick 61, #keys on, Z, ".", X ("cursors").
  backspace: the ruler clicked over tick 61, #keys on, Z, ".", X,
      Backspace, Backspace, C ("cursors" after each).
  quantize: tone 1's note at 30 a tick later (Shift+ArrowRight), #quantize
      clicked; #keys on, a tick later again, Shift+Q ("quantized": the
      selection after each of the four; "notes": how many rects at the end).
  reach: #keys on, #octave 1, the ruler clicked over tick 61, Z ("message"
      and "cursor" after).
  midi: a stand-in navigator.requestMIDIAccess of one input, "stand-in
      keyboard"; the ruler clicked over tick 61, #midi clicked ("pressed":
      its aria-pressed, "said": #message), then MIDI messages at their time
      stamps (ms): C4 on at 0 and off at 1000, E4 on at 1100 and on of
      velocity 0 at 1300, a pitch bend at 1400 ("cursor" after).
  refused: a stand-in navigator.requestMIDIAccess that refuses; #midi
      clicked ("said", "pressed").
  missing: navigator.requestMIDIAccess taken away, as a browser without
      Web MIDI has it; #midi clicked ("said", "pressed").
  field: tone 1's note at 30 selected, then #ticks typed 70000, #att 16
      and #grid 0 ("said": #message after each; "ticks", "att", "grid":
      the fields after)."""
import sys

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from page_drive import keys, message, until
from roll_cases import click, cursor, field, middle_of, note_css, notes, ruler_click, saved_after, selected, shown, \
    tick_x, typed

CHROMIUM, WORK, SCENARIO, URL, SNDGAME = sys.argv[1:6]

# A MIDI access of one input, its messages fed by standInMidi([[ms, ...bytes],
# ...]) as the browser delivers them, each of its time stamp.
STAND_IN = """
(() => {
  const input = new EventTarget();
  Object.assign(input, { id: 'stand-in', name: 'stand-in keyboard', type: 'input', state: 'connected' });
  const access = new EventTarget();
  Object.assign(access, { inputs: new Map([[input.id, input]]), outputs: new Map(), sysexEnabled: false });
  Object.defineProperty(navigator, 'requestMIDIAccess', { value: () => Promise.resolve(access), configurable: true });
  window.standInMidi = (messages) => {
    for (const [ms, ...bytes] of messages) {
      const event = new Event('midimessage');
      Object.defineProperty(event, 'data', { value: Uint8Array.from(bytes) });
      Object.defineProperty(event, 'timeStamp', { value: ms });
      input.dispatchEvent(event);
    }
  };
})();
"""
REFUSING = """
Object.defineProperty(navigator, 'requestMIDIAccess', { configurable: true,
  value: () => Promise.reject(new DOMException('no keyboard for tests', 'NotAllowedError')) });
"""
MISSING = "Object.defineProperty(navigator, 'requestMIDIAccess', { value: undefined, configurable: true });"


def lane_two(driver):
    click(driver, middle_of(driver, note_css(2, 0)))
    keys(driver, Keys.ESCAPE)


def keys_on(driver, octave="4"):
    driver.find_element(By.ID, "keys").click()
    typed(driver, "octave", octave)


def pressed_in_turn(driver, presses):
    """Each press (the keys of keys()) in turn, waited for until the
    cursor moves; the cursor after each."""
    seen = []
    for press in presses:
        was = cursor(driver)
        keys(driver, *press)
        seen.append(until(driver, lambda d: cursor(d) != was and cursor(d), f"the cursor after {press}"))
    return seen


def advance(driver, seen):
    lane_two(driver)
    was = cursor(driver)
    click(driver, (tick_x(driver, 65), middle_of(driver, "#ruler")[1]), Keys.SHIFT)
    seen["cursors"] = [until(driver, lambda d: cursor(d) != was and cursor(d), "the cursor at 65")]
    keys_on(driver)
    seen["cursors"] += pressed_in_turn(driver, [("z",), ("x",)])


def rest(driver, seen):
    lane_two(driver)
    seen["cursors"] = [ruler_click(driver, 61)]
    keys_on(driver)
    seen["cursors"] += pressed_in_turn(driver, [("z",), (".",), ("x",)])


def backspace(driver, seen):
    lane_two(driver)
    seen["cursors"] = [ruler_click(driver, 61)]
    keys_on(driver)
    seen["cursors"] += pressed_in_turn(driver, [("z",), (".",), ("x",), (Keys.BACKSPACE,), (Keys.BACKSPACE,), ("c",)])


def quantize(driver, seen):
    click(driver, middle_of(driver, note_css(1, 30)))
    until(driver, lambda d: selected(d) == [[1, 30, 30]], "the note selected")
    seen["quantized"] = []
    steps = [lambda: keys(driver, Keys.SHIFT, Keys.ARROW_RIGHT), lambda: driver.find_element(By.ID, "quantize").click(),
             lambda: (keys_on(driver), keys(driver, Keys.SHIFT, Keys.ARROW_RIGHT)),
             lambda: keys(driver, Keys.SHIFT, "Q")]
    for step in steps:
        was = selected(driver)
        step()
        seen["quantized"].append(until(driver, lambda d: selected(d) != was and selected(d), "the selection moved"))
    seen["notes"] = len(notes(driver))


def reach(driver, seen):
    lane_two(driver)
    keys_on(driver, "1")
    ruler_click(driver, 61)
    was = shown(driver)
    keys(driver, "z")
    seen["message"] = until(driver, lambda d: message(d).startswith("C1") and message(d), "the refusal")
    seen["cursor"] = cursor(driver)
    seen["unchanged"] = shown(driver) == was


def midi(driver, seen):
    lane_two(driver)
    ruler_click(driver, 61)
    driver.find_element(By.ID, "midi").click()
    seen["said"] = until(driver, lambda d: message(d).startswith("MIDI") and message(d), "MIDI on")
    seen["pressed"] = driver.find_element(By.ID, "midi").get_attribute("aria-pressed")
    before = shown(driver)
    driver.execute_script("standInMidi(arguments[0]);", [[0, 0x90, 60, 100], [1000, 0x80, 60, 0], [1100, 0x91, 64, 90],
                                                          [1300, 0x91, 64, 0], [1400, 0xE0, 0, 80]])
    until(driver, lambda d: shown(d) != before and cursor(d) == 150, "the notes of the keys")
    seen["cursor"] = cursor(driver)


def refused(driver, seen):
    driver.find_element(By.ID, "midi").click()
    seen["said"] = until(driver, lambda d: message(d).startswith("no MIDI") and message(d), "the refusal")
    seen["pressed"] = driver.find_element(By.ID, "midi").get_attribute("aria-pressed")


def field_refused(driver, seen):
    click(driver, middle_of(driver, note_css(1, 30)))
    until(driver, lambda d: field(d, "ticks") == "30", "the note inspected")
    seen["said"] = []
    for name, text in (("ticks", "70000"), ("att", "16"), ("grid", "0")):
        was = message(driver)
        typed(driver, name, text)
        seen["said"].append(until(driver, lambda d: message(d) != was and message(d), f"{name} refused"))
    for name in ("ticks", "att", "grid"):
        seen[name] = field(driver, name)


SCENARIOS = {"advance": advance, "rest": rest, "backspace": backspace, "quantize": quantize, "reach": reach,
             "midi": midi, "refused": refused, "missing": refused, "field": field_refused}
STAND_INS = {"midi": STAND_IN, "refused": REFUSING, "missing": MISSING}


def main():
    saved_after(SCENARIOS[SCENARIO], STAND_INS.get(SCENARIO))


if __name__ == "__main__":
    main()
