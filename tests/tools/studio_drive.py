#!/usr/bin/env python3
"""studio_drive.py CHROMIUM WORK SCENARIO ARGS...: drives the studio's page
in headless chromium (python3-selenium, chromium-driver) as a person would,
and prints what it saw as JSON, with "severe": every message the browser
logged as SEVERE (a refused script or style, a request that failed).

  edit URL SNDGAME SNDPACK MIDI: a new sound, a note added with a click in
      tone 1's lane, dragged a semitone up, lengthened by its end, undone
      and redone, played, a MIDI file imported and undone, the sound saved
      as sound 9, and deleted again.  Checks with sndgame -x that the game
      held exactly the sound the edits describe (against sndpack's object
      of the same notes as a script).
  tabs URL1 URL2: two studios in two tabs of one browser; each saves its
      first sound as 7 and 8, the first tab is reloaded and saves it as 9,
      then the second as 10.
  long URL TICKS: a sound whose channels last TICKS: opened, scrolled to
      its end, a note added there and undone.

The page is given the token in its address once; what the address holds
once the page has loaded is reported as "address"."""
import json
import os
import subprocess
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

CHROMIUM, WORK, SCENARIO = sys.argv[1:4]
ARGS = sys.argv[4:]


def until(driver, test, what, seconds=60):
    try:
        return WebDriverWait(driver, seconds, poll_frequency=0.05).until(lambda d: test(d))
    except Exception:
        message = driver.find_elements(By.ID, "message")
        sys.exit(f"timed out waiting for {what}; message: {message[0].text if message else None!r}")


def message(driver):
    return driver.find_element(By.ID, "message").text


def opened(driver, text):
    """Waits for the page to have listed the game and opened its first sound."""
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#sounds div"), "the list of sounds")
    until(driver, lambda d: message(d) == text, text)


def severe(driver):
    return [entry["message"] for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]


def click_at(driver, x, y):
    """A click at the page's x, y (CSS pixels from the viewport's corner)."""
    actions = ActionBuilder(driver)
    actions.pointer_action.move_to_location(int(x), int(y)).click()
    actions.perform()


def lane_point(driver, lane, x, y):
    """The viewport's point x, y pixels into a lane from where it shows."""
    box = driver.execute_script(
        "const r = document.querySelector('rect[data-lane=\"' + arguments[0] + '\"]').getBoundingClientRect();"
        "const b = document.getElementById('rollbox').getBoundingClientRect();"
        "return [Math.max(r.left, b.left), r.top];", lane)
    return box[0] + x, box[1] + y


def save_as(driver, number):
    field = driver.find_element(By.ID, "number")
    field.clear()
    field.send_keys(str(number))
    driver.find_element(By.ID, "save").click()
    until(driver, lambda d: message(d) == f"saved as sound {number}", f"the save as {number}")
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, f'#sounds div[data-number="{number}"]'),
          f"sound {number} listed")


def keys(driver, *held_and_key):
    chain = ActionChains(driver)
    for key in held_and_key[:-1]:
        chain.key_down(key)
    chain.send_keys(held_and_key[-1])
    for key in reversed(held_and_key[:-1]):
        chain.key_up(key)
    chain.perform()


def edit(driver, seen):
    url, sndgame, sndpack, midi = ARGS
    driver.get(url)
    opened(driver, "sound 1")
    seen["address"] = driver.current_url
    seen["leftovers"] = [div.text for div in driver.find_elements(By.CSS_SELECTOR, "#leftovers div")]
    driver.find_element(By.ID, "new").click()
    until(driver, lambda d: not d.find_elements(By.CSS_SELECTOR, "rect.note"), "an empty sound")

    click_at(driver, *lane_point(driver, 0, 120, 109))
    note = until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, 'rect.note[data-channel="1"]'), "the note")[0]
    seen["added"] = {"start": int(note.get_attribute("data-start")), "ticks": int(note.get_attribute("data-ticks")),
                     "count": int(driver.find_element(By.ID, "count").get_attribute("value"))}

    ActionChains(driver).click_and_hold(note).move_by_offset(0, -3).release().perform()
    seen["raised"] = int(driver.find_element(By.ID, "count").get_attribute("value"))
    note = driver.find_element(By.CSS_SELECTOR, 'rect.note[data-channel="1"]')
    end = int(float(note.get_attribute("width")) / 2) - 1
    ActionChains(driver).move_to_element_with_offset(note, end, 0).click_and_hold().move_by_offset(20, 0) \
        .release().perform()
    ticks = lambda: int(driver.find_element(By.CSS_SELECTOR, 'rect.note[data-channel="1"]').get_attribute("data-ticks"))
    seen["lengthened"] = ticks()
    keys(driver, Keys.CONTROL, "z")
    seen["undone"] = ticks()
    keys(driver, Keys.CONTROL, Keys.SHIFT, "z")
    seen["redone"] = ticks()
    note = driver.find_element(By.CSS_SELECTOR, 'rect.note[data-channel="1"]')
    seen["note"] = {"start": int(note.get_attribute("data-start")), "ticks": int(note.get_attribute("data-ticks"))}

    driver.find_element(By.ID, "play").click()
    seen["duration"] = until(driver, lambda d: d.execute_script(
        "const p = document.getElementById('player'); return isFinite(p.duration) && p.duration > 0 ? p.duration : 0;"),
        "the rendered sound")
    driver.find_element(By.ID, "stop").click()

    driver.find_element(By.ID, "import").send_keys(midi)
    until(driver, lambda d: "imported" in message(d), "the import")
    seen["imported_notes"] = len(driver.find_elements(By.CSS_SELECTOR, "rect.note"))
    driver.execute_script("document.activeElement.blur();")  # the keys go to the page, not the file input
    keys(driver, Keys.CONTROL, "z")
    seen["after_undoing_the_import"] = len(driver.find_elements(By.CSS_SELECTOR, "rect.note"))

    save_as(driver, 9)
    seen["leftovers_after_save"] = [div.text for div in driver.find_elements(By.CSS_SELECTOR, "#leftovers div")]

    # The game holds exactly the sound the edits describe.
    start, length = seen["note"]["start"], seen["note"]["ticks"]
    script = "tone\n" + (f"a, 0, 15, {start}\n{seen['raised']}, 4, {length}\n" if start else
                         f"a, {seen['raised']}, 4, {length}\n")
    with open(os.path.join(WORK, "edited.ass"), "w") as f:
        f.write(script)
    subprocess.run([sndpack, "-i", "edited.ass", "-o", "edited.aso"], cwd=WORK, check=True, capture_output=True)
    subprocess.run([sndgame, "-g", "game", "-x", "9", "-o", "nine.aso"], cwd=WORK, check=True, capture_output=True)
    with open(os.path.join(WORK, "edited.aso"), "rb") as a, open(os.path.join(WORK, "nine.aso"), "rb") as b:
        seen["saved_as_edited"] = a.read() == b.read()

    driver.find_element(By.ID, "delete").click()
    driver.switch_to.alert.accept()
    until(driver, lambda d: message(d) == "deleted sound 9", "the delete")
    listing = subprocess.run([sndgame, "-g", "game", "-l"], cwd=WORK, check=True, capture_output=True, text=True)
    seen["nine_listed_after_delete"] = any(line.split()[:1] == ["9"] for line in listing.stdout.splitlines())


def tabs(driver, seen):
    first_url, second_url = ARGS
    driver.get(first_url)
    opened(driver, "sound 1")
    first = driver.current_window_handle
    driver.switch_to.new_window("tab")
    driver.get(second_url)
    opened(driver, "sound 1")
    second = driver.current_window_handle
    seen["addresses"] = []
    for handle, number in ((first, 7), (second, 8)):
        driver.switch_to.window(handle)
        seen["addresses"].append(driver.current_url)
        save_as(driver, number)
    driver.switch_to.window(first)
    driver.refresh()
    opened(driver, "sound 1")
    seen["addresses"].append(driver.current_url)
    seen["listed_after_reload"] = [int(div.get_attribute("data-number"))
                                   for div in driver.find_elements(By.CSS_SELECTOR, "#sounds div")]
    save_as(driver, 9)
    driver.switch_to.window(second)
    save_as(driver, 10)


def long(driver, seen):
    url, channel_ticks = ARGS[0], int(ARGS[1])
    started = time.monotonic()
    driver.get(url)
    opened(driver, "sound 0")
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "rect.note"), "the notes")
    seen["open_seconds"] = time.monotonic() - started
    seen["open_ms_in_browser"] = driver.execute_script("return performance.now();")
    seen["address"] = driver.current_url
    seen["notes_drawn"] = len(driver.find_elements(By.CSS_SELECTOR, "rect.note"))

    # Scrolled to its end, the roll draws the last notes, where the roll ends.
    started = time.monotonic()
    driver.execute_script("const box = document.getElementById('rollbox'); box.scrollLeft = box.scrollWidth;")
    ends = lambda d: d.execute_script(
        "return [...document.querySelectorAll('rect.note')].filter((r) =>"
        " Number(r.dataset.start) + Number(r.dataset.ticks) === arguments[0]).map((r) =>"
        " Number(r.getAttribute('x')) + Number(r.getAttribute('width')));", channel_ticks)
    last = until(driver, ends, "the last notes drawn")
    seen["scroll_seconds"] = time.monotonic() - started
    seen["last_note_end_x"] = max(last)
    seen["roll_width"] = float(driver.find_element(By.ID, "roll").get_attribute("width"))
    seen["notes_drawn_at_end"] = len(driver.find_elements(By.CSS_SELECTOR, "rect.note"))
    labels = driver.execute_script(
        "const box = document.getElementById('rollbox');"
        "return [...document.querySelectorAll('#roll text.time')].map((t) => [Number(t.getAttribute('x')),"
        " t.textContent]).filter(([x]) => x >= box.scrollLeft && x < box.scrollLeft + box.clientWidth);")
    seen["labels_shown"] = [text for _, text in labels]
    xs = [x for x, _ in labels]
    seen["label_gap_least"] = min(b - a for a, b in zip(xs, xs[1:])) if len(xs) > 1 else None

    # It answers: a note added where it shows, and undone.
    before = len(driver.find_elements(By.CSS_SELECTOR, "rect.note"))
    started = time.monotonic()
    click_at(driver, *lane_point(driver, 1, 200, 40))
    added = until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "rect.note.selected"), "the added note")[0]
    seen["added_start"] = int(added.get_attribute("data-start"))
    keys(driver, Keys.CONTROL, "z")
    until(driver, lambda d: len(d.find_elements(By.CSS_SELECTOR, "rect.note")) == before, "the note undone")
    seen["edit_seconds"] = time.monotonic() - started


def main():
    options = Options()
    options.binary_location = CHROMIUM
    for arg in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--mute-audio", "--autoplay-policy=no-user-gesture-required", "--window-size=1400,1000",
                f"--user-data-dir={os.path.join(WORK, 'profile')}"):
        options.add_argument(arg)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium will not start sandboxed as root
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    seen = {}
    try:
        {"edit": edit, "tabs": tabs, "long": long}[SCENARIO](driver, seen)
        seen["severe"] = severe(driver)
    finally:
        driver.quit()
    print(json.dumps(seen, sort_keys=True))


if __name__ == "__main__":
    main()
