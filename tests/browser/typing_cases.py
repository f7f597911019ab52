#!/usr/bin/env python3
"""typing_cases.py CHROMIUM WORK CASE URL SNDGAME: notes typed into sound 1
of the game WORK/game (SOUND's notes, 240 ticks, its view fitted to them)
on the studio's page in headless chromium (python3-selenium,
chromium-driver), from the computer's keys or a MIDI keyboard's messages,
each case ended by a save (Ctrl+S) after which sndgame -x finds exactly
the notes the roll shows; prints what did not hold as page_drive's
case_run does.  Every case that types begins with tone 2's note at 0
clicked (tone 2 the active lane) and Esc, the grid's step being 30 ticks.

  advance: a typed note lasts to the grid's next line, where the cursor
      goes.
  rest: the rest key moves the cursor a step without a note.
  backspace: Backspace takes back the last note or rest typed, and the
      cursor with them.
  quantize: the #quantize button puts the note on the grid.
  shift_q: Shift+Q with the keys on puts the note on the grid and types
      no note.
  reach: a key below the lane's reach is refused with the lane's range.
  midi: a MIDI keyboard's keys (a stand-in of the Web MIDI API) place
      notes at the cursor as long as they are held.
  refused: MIDI refused by the browser is said, and #midi stays off.
  missing: MIDI missing from the browser is said, and #midi stays off.
  field: a refused field's value says why and the range, and changes
      nothing."""
import sys

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from page_drive import field, keys, message, middle_of, tick_x, until
from roll_cases import click, cursor, note_css, notes, ruler_click, saved_as_shown, selected, shown, sound_one_case, \
    typed

CHROMIUM, WORK, CASE, URL, SNDGAME = sys.argv[1:6]

# The notes of sound 1 that sound, each [channel, start, ticks, pitch]: a
# tone's count, the noise's low three bits.  Most last 30 ticks: the
# grid's step.
SOUND = [[1, 0, 30, 254], [1, 30, 30, 200], [2, 0, 30, 300], [3, 0, 240, 400], [4, 0, 30, 6]]

# The counts of equal-tempered keys: round(111860 / hertz).
C4, D4, E4 = 428, 381, 339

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


def with_tone_two(*added):
    """SOUND with tone 2's notes added ([start, ticks, count] each), in order."""
    return sorted(SOUND + [[2] + n for n in added])


def saved(driver, check):
    """The notes saved, as roll_cases' saved_as_shown gives them, the rects
    the page shows checked against them but not their rows."""
    return saved_as_shown(driver, check, rows=False)


def lane_two(driver):
    click(driver, middle_of(driver, note_css(2, 0)))
    keys(driver, Keys.ESCAPE)


def keys_on(driver, octave="4"):
    driver.find_element(By.ID, "keys").click()
    typed(driver, "octave", octave)


def pressed_in_turn(driver, check, presses):
    """Each of presses, [keys as keys() takes them, the cursor wanted
    after], in turn, waited for until the cursor moves and checked there."""
    for press, wanted in presses:
        was = cursor(driver)
        keys(driver, *press)
        named = "+".join("Backspace" if key == Keys.BACKSPACE else key for key in press)
        check.equal(f"#cursor's data-tick after {named} from {was}",
                    until(driver, lambda d: cursor(d) != was and cursor(d), f"the cursor after {press}"), wanted)


def advance(driver, check):
    lane_two(driver)
    was = cursor(driver)
    click(driver, (tick_x(driver, 65), middle_of(driver, "#ruler")[1]), Keys.SHIFT)
    check.equal("#cursor's data-tick after the ruler Shift+clicked over tick 65",
                until(driver, lambda d: cursor(d) != was and cursor(d), "the cursor at 65"), 65)
    keys_on(driver)
    pressed_in_turn(driver, check, [(("z",), 90), (("x",), 120)])
    # From 65, off the grid, to line 90.
    check.equal("the sound saved", saved(driver, check), with_tone_two([65, 25, C4], [90, 30, D4]))


def rest(driver, check):
    lane_two(driver)
    check.equal("#cursor's data-tick after the ruler clicked over tick 61", ruler_click(driver, 61), 60)
    keys_on(driver)
    pressed_in_turn(driver, check, [(("z",), 90), ((".",), 120), (("x",), 150)])
    check.equal("the sound saved", saved(driver, check), with_tone_two([60, 30, C4], [120, 30, D4]))


def backspace(driver, check):
    lane_two(driver)
    check.equal("#cursor's data-tick after the ruler clicked over tick 61", ruler_click(driver, 61), 60)
    keys_on(driver)
    # Z . X, then Backspace takes X back and the rest, and C types E4 after Z.
    pressed_in_turn(driver, check, [(("z",), 90), ((".",), 120), (("x",), 150), ((Keys.BACKSPACE,), 120),
                                    ((Keys.BACKSPACE,), 90), (("c",), 120)])
    check.equal("the sound saved", saved(driver, check), with_tone_two([60, 30, C4], [90, 30, E4]))


def moved(driver, check, what, step, wanted):
    """step() done, waited for until the selection moves, and checked."""
    was = selected(driver)
    step()
    check.equal(f"the selection after {what}",
                until(driver, lambda d: selected(d) != was and selected(d), "the selection moved"), wanted)


def quantize(driver, check):
    click(driver, middle_of(driver, note_css(1, 30)))
    until(driver, lambda d: selected(d) == [[1, 30, 30]], "the note selected")
    moved(driver, check, "Shift+ArrowRight", lambda: keys(driver, Keys.SHIFT, Keys.ARROW_RIGHT), [[1, 31, 30]])
    moved(driver, check, "#quantize", lambda: driver.find_element(By.ID, "quantize").click(), [[1, 30, 30]])
    check.equal("the sound saved", saved(driver, check), SOUND)


def shift_q(driver, check):
    click(driver, middle_of(driver, note_css(1, 30)))
    until(driver, lambda d: selected(d) == [[1, 30, 30]], "the note selected")
    keys_on(driver)
    moved(driver, check, "Shift+ArrowRight with #keys on", lambda: keys(driver, Keys.SHIFT, Keys.ARROW_RIGHT),
          [[1, 31, 30]])
    moved(driver, check, "Shift+Q with #keys on", lambda: keys(driver, Keys.SHIFT, "Q"), [[1, 30, 30]])
    check.equal("how many rects after Shift+Q, which typed no note", len(notes(driver)), len(SOUND))
    check.equal("the sound saved", saved(driver, check), SOUND)


def reach(driver, check):
    lane_two(driver)
    keys_on(driver, "1")
    ruler_click(driver, 61)
    was = shown(driver)
    keys(driver, "z")
    check.equal("the message after Z at octave 1",
                until(driver, lambda d: message(d).startswith("C1") and message(d), "the refusal"),
                "C1 (32.7 Hz) is below tone 2's reach: it plays from A2 (count 1023, 109.3 Hz) to A12 (count 1, "
                "111860.0 Hz)")
    check.equal("#cursor's data-tick after the refusal", cursor(driver), 60)
    check.that("the rects unchanged by the refusal", shown(driver) == was, shown(driver))
    check.equal("the sound saved", saved(driver, check), SOUND)


def midi(driver, check):
    lane_two(driver)
    ruler_click(driver, 61)
    driver.find_element(By.ID, "midi").click()
    check.equal("the message after #midi clicked",
                until(driver, lambda d: message(d).startswith("MIDI") and message(d), "MIDI on"),
                "MIDI keys from stand-in keyboard")
    check.equal("#midi's aria-pressed", driver.find_element(By.ID, "midi").get_attribute("aria-pressed"), "true")
    before = shown(driver)
    driver.execute_script("standInMidi(arguments[0]);", [[0, 0x90, 60, 100], [1000, 0x80, 60, 0], [1100, 0x91, 64, 90],
                                                          [1300, 0x91, 64, 0], [1400, 0xE0, 0, 80]])
    until(driver, lambda d: shown(d) != before and cursor(d) == 150, "the notes of the keys")
    # C4 held 1 s (60 ticks); E4 200 ms, 12 ticks: a step at least.
    check.equal("#cursor's data-tick after the keys", cursor(driver), 150)
    check.equal("the sound saved", saved(driver, check), with_tone_two([60, 60, C4], [120, 30, E4]))


def midi_off(said):
    """A case of #midi clicked in a browser that gives no MIDI: said, and
    the button left off."""
    def case(driver, check):
        driver.find_element(By.ID, "midi").click()
        check.equal("the message after #midi clicked",
                    until(driver, lambda d: message(d).startswith("no MIDI") and message(d), "the refusal"), said)
        check.equal("#midi's aria-pressed", driver.find_element(By.ID, "midi").get_attribute("aria-pressed"), "false")
        check.equal("the sound saved", saved(driver, check), SOUND)
    return case


def field_refused(driver, check):
    click(driver, middle_of(driver, note_css(1, 30)))
    until(driver, lambda d: field(d, "ticks") == "30", "the note inspected")
    for name, text, said in (("ticks", "70000", "ticks 70000 refused: too high (ticks: 1 to 65,534)"),
                             ("att", "16", "att 16 refused: too high (att: 0 to 15)"),
                             ("grid", "0", "grid 0 refused: too low (grid: 1 to 60)")):
        was = message(driver)
        typed(driver, name, text)
        check.equal(f"the message after #{name} {text}",
                    until(driver, lambda d: message(d) != was and message(d), f"{name} refused"), said)
    # Shown again as they hold.
    check.equal("#ticks, #att, #grid after", [field(driver, name) for name in ("ticks", "att", "grid")],
                ["30", "2", "30"])
    check.equal("the sound saved", saved(driver, check), SOUND)


CASES = {"advance": advance, "rest": rest, "backspace": backspace, "quantize": quantize, "shift_q": shift_q,
         "reach": reach, "midi": midi,
         "refused": midi_off("no MIDI: the browser refused MIDI access (NotAllowedError: no keyboard for tests)"),
         "missing": midi_off("no MIDI: this browser has no Web MIDI (navigator.requestMIDIAccess)"),
         "field": field_refused}
STAND_INS = {"midi": STAND_IN, "refused": REFUSING, "missing": MISSING}


def main():
    sound_one_case(CASES[CASE], STAND_INS.get(CASE))


if __name__ == "__main__":
    main()
