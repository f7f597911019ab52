#!/usr/bin/env python3
"""tempo_cases.py CHROMIUM WORK CASE URL SNDGAME: the page's #tempo, #meter
and note-value grid in headless chromium (python3-selenium,
chromium-driver), each case on sound 1 of the game WORK/game (tone 1's
notes at 0, 30 and 120 of 30 ticks, tone 2's at 0) and WORK/tempo.mid (100
a minute, 3 a bar; C5 then E5, a quarter each), each ended by a save
checked through sndgame -x; prints what did not hold as page_drive's
case_run does.

  bars: the tempo and meter set the bars the ruler numbers, and are kept.
  drag: a note dragged on a note-value grid lands on its lines.
  import: an imported MIDI file places its tempo and meter."""
import os
import sys

from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from page_drive import browser, case_run, field, keys, message, middle_of, object_notes, tick_px, tick_x, until
from roll_cases import click, extracted, note_css, notes, pointer, selected, typed

CHROMIUM, WORK, CASE, URL, SNDGAME = sys.argv[1:6]


def fields(driver, *names):
    return [field(driver, name) for name in names]


def labels(driver, n):
    """The ruler's first n bar numbers, as [tick, text]."""
    until(driver, lambda d: len(d.find_elements(By.CSS_SELECTOR, "#ruler text.time")) >= n, f"{n} bar numbers")
    return sorted(driver.execute_script(
        "return [...document.querySelectorAll('#ruler text.time')].map((t) => [Number(t.dataset.tick), t.textContent]);"
    ))[:n]


def grid_ticks(driver, css):
    return sorted(driver.execute_script(
        "return [...document.querySelectorAll(arguments[0])].map((l) => Number(l.dataset.tick));", css))


def saved(driver, check, number):
    """Ctrl+S, the sound saved as number; its notes that sound as
    sndgame -x gives them, each [channel, start, ticks, pitch]."""
    check.equal("the number saved under", field(driver, "number"), str(number))
    keys(driver, Keys.CONTROL, "s")
    until(driver, lambda d: message(d) == f"saved as sound {number}", "the save")
    return object_notes(extracted(number))


def bars(driver, check):
    # A step of 30 ticks taken as a beat: 120 a minute.
    check.equal("#tempo, #meter, #gridvalue, #grid as sound 1 opens",
                fields(driver, "tempo", "meter", "gridvalue", "grid"),
                ["120", "4", "1/4", "30"])
    typed(driver, "tempo", "90")
    typed(driver, "meter", "3")
    until(driver, lambda d: grid_ticks(d, "#roll .grid line.bar")[:2] == [0, 120], "bars of 120 ticks")
    # 90 a minute, 3 a bar: 40 ticks a beat, 120 a bar.
    check.equal("the ruler's first bar numbers, [tick, text]", labels(driver, 3), [[0, "1"], [120, "2"], [240, "3"]])
    check.equal("the roll's first bar lines", grid_ticks(driver, "#roll .grid line.bar")[:3], [0, 120, 240])
    driver.execute_script("document.getElementById('rollbox').scrollLeft = 100 * arguments[0];", tick_px(driver))
    hover = ActionBuilder(driver, duration=0)
    hover.pointer_action.move_to_location(tick_x(driver, 160), middle_of(driver, "#ruler")[1])
    hover.perform()
    readout = lambda d: d.execute_script(
        "const g = document.querySelector('#ruler g.readout');"
        "return g.getAttribute('visibility') === 'visible' && g.textContent;")
    check.equal("the ruler's readout over tick 160", until(driver, readout, "the readout"),
                "bar 2 beat 2 \u00b7 2.67 s")
    typed(driver, "tempo", "1000")
    until(driver, lambda d: message(d).startswith("tempo"), "the refusal")
    check.equal("#tempo 1000: the message, #tempo", [message(driver), field(driver, "tempo")],
                ["tempo 1000 refused: too high (tempo: 20 to 400)", "90"])
    driver.refresh()
    until(driver, lambda d: message(d) == "sound 1" and notes(d), "sound 1 opened again")
    check.equal("#tempo, #meter, #gridvalue reloaded", fields(driver, "tempo", "meter", "gridvalue"),
                ["90", "3", "1/4"])
    # The tempo is the page's, not the sound's.
    check.equal("the sound saved", saved(driver, check, 1),
                [[1, 0, 30, 254], [1, 30, 30, 200], [1, 120, 30, 300], [2, 0, 30, 320]])


def drag(driver, check):
    typed(driver, "tempo", "130")
    Select(driver.find_element(By.ID, "gridvalue")).select_by_value("1/16")
    until(driver, lambda d: grid_ticks(d, "#roll .grid line")[1:2] == [7], "a grid of 1/16 at 130")
    # 1/16 at 130 a minute: a step of 6.92 ticks, each line on its nearest tick.
    check.equal("the roll's first grid lines", grid_ticks(driver, "#roll .grid line")[:9],
                [0, 7, 14, 21, 28, 35, 42, 48, 55])
    click(driver, middle_of(driver, note_css(1, 30)))
    x, y = middle_of(driver, note_css(1, 30))
    pointer(driver, [(x, y), (x + round(20 * tick_px(driver)), y)])
    until(driver, lambda d: selected(d) and selected(d)[0][1] != 30, "the note moved")
    # From 30, 20 ticks later: 50, whose nearest line is 48.
    check.equal("the note moved, [channel, start, ticks]", selected(driver), [[1, 48, 30]])
    check.equal("the sound saved", saved(driver, check, 1),
                [[1, 0, 30, 254], [1, 48, 30, 200], [1, 120, 30, 300], [2, 0, 30, 320]])


def imported(driver, check):
    driver.find_element(By.ID, "import").send_keys(os.path.join(WORK, "tempo.mid"))
    until(driver, lambda d: d.execute_script("return document.getElementById('importer').open;"), "the dialog")
    driver.find_element(By.ID, "import-go").click()
    until(driver, lambda d: message(d).startswith("imported tempo.mid"), "the import")
    until(driver, lambda d: field(d, "meter") == "3", "the file's meter")
    # 100 a minute, 3 a bar: 36 ticks a beat, 108 a bar.
    check.equal("#tempo, #meter after the import", fields(driver, "tempo", "meter"), ["100", "3"])
    check.equal("the ruler's first bar numbers, [tick, text]", labels(driver, 2), [[0, "1"], [108, "2"]])
    number = field(driver, "number")
    check.that("the import numbered other than sound 1", number != "1", number)
    notes_saved = saved(driver, check, number)
    # Its two quarters, 36 ticks each, E5 above C5.
    check.equal("the import's notes saved, [channel, start, ticks]", [n[:3] for n in notes_saved],
                [[1, 0, 36], [1, 36, 36]])
    check.that("E5 above C5 (a smaller count)", len(notes_saved) == 2 and notes_saved[1][3] < notes_saved[0][3],
               notes_saved)
    # Kept with the sound it was saved as; sound 1 keeps its own guess.
    reopened = []
    for n in ("1", number):
        driver.find_element(By.CSS_SELECTOR, f'#sounds [data-number="{n}"]').click()
        until(driver, lambda d: message(d) == f"sound {n}", f"sound {n} opened")
        reopened.append(fields(driver, "tempo", "meter"))
    check.equal("[#tempo, #meter] of sound 1, then of the import", reopened, [["120", "4"], ["100", "3"]])


CASES = {"bars": bars, "drag": drag, "import": imported}


def main():
    def work(driver, check):
        driver.get(URL)
        until(driver, lambda d: message(d) == "sound 1" and notes(d), "sound 1 opened")
        CASES[CASE](driver, check)
    case_run(browser(CHROMIUM, WORK, height=1400), work)


if __name__ == "__main__":
    main()
