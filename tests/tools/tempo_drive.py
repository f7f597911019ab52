#!/usr/bin/env python3
"""tempo_drive.py CHROMIUM WORK SCENARIO URL SNDGAME: sets the tempo, the
meter and the grid of sound 1 of the game WORK/game in the studio's page
in headless chromium (python3-selenium, chromium-driver), saves the sound
with Ctrl+S and prints what it saw as JSON: "severe", every message the
browser logged as SEVERE; "number", the sound saved; "saved", its notes
that sound as sndgame -x gives it after the save, each [channel, start,
ticks, pitch]; and what the scenario saw besides.

  bars: "opened", [#tempo, #meter, #gridvalue, #grid] as sound 1 opens;
      #tempo 90 and #meter 3, then "labels", the ruler's first three bar
      numbers as [tick, text], "bar_lines", the roll's first three
      line.bar ticks, and "readout", what the ruler says with the pointer
      over tick 160; #tempo 1000: "refused", [the message, #tempo]; the
      page reloaded: "reloaded", [#tempo, #meter, #gridvalue].
  drag: #tempo 130 and #gridvalue 1/16, then "lines", the roll's first
      nine grid lines' ticks; tone 1's note at 30 dragged 20 ticks later
      ("moved": the selection after, as [channel, start, ticks]).
  import: WORK/tempo.mid imported through #import and its dialog:
      "fields", [#tempo, #meter, #gridvalue] after, and "labels", the
      ruler's first two bar numbers; saved under the number the page
      gives it, sound 1 opened, then it again ("reopened": [#tempo,
      #meter] of each)."""
import os
import sys

from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from page_drive import browser, drive, keys, message, until
from roll_drive import click, extracted, field, middle_of, note_css, notes, object_notes, pointer, selected, \
    tick_px, tick_x, typed

CHROMIUM, WORK, SCENARIO, URL, SNDGAME = sys.argv[1:6]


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


def bars(driver, seen):
    seen["opened"] = fields(driver, "tempo", "meter", "gridvalue", "grid")
    typed(driver, "tempo", "90")
    typed(driver, "meter", "3")
    until(driver, lambda d: grid_ticks(d, "#roll .grid line.bar")[:2] == [0, 120], "bars of 120 ticks")
    seen["labels"] = labels(driver, 3)
    seen["bar_lines"] = grid_ticks(driver, "#roll .grid line.bar")[:3]
    driver.execute_script("document.getElementById('rollbox').scrollLeft = 100 * arguments[0];", tick_px(driver))
    hover = ActionBuilder(driver, duration=0)
    hover.pointer_action.move_to_location(tick_x(driver, 160), middle_of(driver, "#ruler")[1])
    hover.perform()
    readout = lambda d: d.execute_script(
        "const g = document.querySelector('#ruler g.readout');"
        "return g.getAttribute('visibility') === 'visible' && g.textContent;")
    seen["readout"] = until(driver, readout, "the readout")
    typed(driver, "tempo", "1000")
    until(driver, lambda d: message(d).startswith("tempo"), "the refusal")
    seen["refused"] = [message(driver), field(driver, "tempo")]
    driver.refresh()
    until(driver, lambda d: message(d) == "sound 1" and notes(d), "sound 1 opened again")
    seen["reloaded"] = fields(driver, "tempo", "meter", "gridvalue")


def drag(driver, seen):
    typed(driver, "tempo", "130")
    Select(driver.find_element(By.ID, "gridvalue")).select_by_value("1/16")
    until(driver, lambda d: grid_ticks(d, "#roll .grid line")[1:2] == [7], "a grid of 1/16 at 130")
    seen["lines"] = grid_ticks(driver, "#roll .grid line")[:9]
    click(driver, middle_of(driver, note_css(1, 30)))
    x, y = middle_of(driver, note_css(1, 30))
    pointer(driver, [(x, y), (x + round(20 * tick_px(driver)), y)])
    until(driver, lambda d: selected(d) and selected(d)[0][1] != 30, "the note moved")
    seen["moved"] = selected(driver)


def imported(driver, seen):
    driver.find_element(By.ID, "import").send_keys(os.path.join(WORK, "tempo.mid"))
    until(driver, lambda d: d.execute_script("return document.getElementById('importer').open;"), "the dialog")
    driver.find_element(By.ID, "import-go").click()
    until(driver, lambda d: message(d).startswith("imported tempo.mid"), "the import")
    until(driver, lambda d: field(d, "meter") == "3", "the file's meter")
    seen["fields"] = fields(driver, "tempo", "meter", "gridvalue")
    seen["labels"] = labels(driver, 2)
    number = field(driver, "number")
    keys(driver, Keys.CONTROL, "s")
    until(driver, lambda d: message(d) == f"saved as sound {number}", "the imported sound saved")
    seen["reopened"] = []
    for n in ("1", number):
        driver.find_element(By.CSS_SELECTOR, f'#sounds [data-number="{n}"]').click()
        until(driver, lambda d: message(d) == f"sound {n}", f"sound {n} opened")
        seen["reopened"].append(fields(driver, "tempo", "meter"))


SCENARIOS = {"bars": bars, "drag": drag, "import": imported}


def main():
    def work(driver, seen):
        driver.get(URL)
        until(driver, lambda d: message(d) == "sound 1" and notes(d), "sound 1 opened")
        SCENARIOS[SCENARIO](driver, seen)
        seen["number"] = int(field(driver, "number"))
        keys(driver, Keys.CONTROL, "s")
        until(driver, lambda d: message(d) == f"saved as sound {seen['number']}", "the save")
        seen["saved"] = object_notes(extracted(seen["number"]))
    drive(browser(CHROMIUM, WORK, height=1400), work)


if __name__ == "__main__":
    main()
