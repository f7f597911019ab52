#!/usr/bin/env python3
"""studio_drive.py URL WORK SNDGAME SNDPACK MIDI CHROMIUM: drives the studio's
page in headless chromium (python3-selenium, chromium-driver) as a person
would: a new sound, a note added with a click in tone 1's lane, dragged a
semitone up, lengthened by its end, undone and redone, played, a MIDI file
imported and undone, the sound saved as sound 9, and deleted again.
Checks with sndgame -x that the game held exactly the sound the edits
describe (against sndpack's object of the same notes as a script), and
prints what it saw as JSON."""
import json
import os
import subprocess
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

URL, WORK, SNDGAME, SNDPACK, MIDI, CHROMIUM = sys.argv[1:7]


def until(driver, test, what, seconds=20):
    try:
        return WebDriverWait(driver, seconds).until(lambda d: test(d))
    except Exception:
        sys.exit(f"timed out waiting for {what}; message: {driver.find_element(By.ID, 'message').text!r}")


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
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    seen = {}
    try:
        driver.get(URL)
        until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#sounds div"), "the list of sounds")
        until(driver, lambda d: "sound" in d.find_element(By.ID, "message").text, "the first sound")
        driver.find_element(By.ID, "new").click()
        until(driver, lambda d: not d.find_elements(By.CSS_SELECTOR, "rect.note"), "an empty sound")

        lane = driver.find_element(By.CSS_SELECTOR, 'rect[data-lane="0"]')
        width = float(lane.get_attribute("width"))
        ActionChains(driver).move_to_element_with_offset(lane, int(120 - width / 2), -20).click().perform()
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
        ActionChains(driver).key_down(Keys.CONTROL).send_keys("z").key_up(Keys.CONTROL).perform()
        seen["undone"] = ticks()
        ActionChains(driver).key_down(Keys.CONTROL).key_down(Keys.SHIFT).send_keys("z").key_up(Keys.SHIFT) \
            .key_up(Keys.CONTROL).perform()
        seen["redone"] = ticks()
        note = driver.find_element(By.CSS_SELECTOR, 'rect.note[data-channel="1"]')
        seen["note"] = {"start": int(note.get_attribute("data-start")), "ticks": int(note.get_attribute("data-ticks"))}

        driver.find_element(By.ID, "play").click()
        duration = until(driver, lambda d: d.execute_script(
            "var p = document.getElementById('player'); return isFinite(p.duration) && p.duration > 0 ? p.duration : 0;"),
            "the rendered sound")
        seen["duration"] = duration
        driver.find_element(By.ID, "stop").click()

        driver.find_element(By.ID, "import").send_keys(MIDI)
        until(driver, lambda d: "imported" in d.find_element(By.ID, "message").text, "the import")
        seen["imported_notes"] = len(driver.find_elements(By.CSS_SELECTOR, "rect.note"))
        driver.execute_script("document.activeElement.blur();")  # the keys go to the page, not the file input
        ActionChains(driver).key_down(Keys.CONTROL).send_keys("z").key_up(Keys.CONTROL).perform()
        seen["after_undoing_the_import"] = len(driver.find_elements(By.CSS_SELECTOR, "rect.note"))

        number = driver.find_element(By.ID, "number")
        number.clear()
        number.send_keys("9")
        driver.find_element(By.ID, "save").click()
        until(driver, lambda d: "saved as sound 9" in d.find_element(By.ID, "message").text, "the save")
        until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, '#sounds div[data-number="9"]'), "sound 9 listed")

        # The game holds exactly the sound the edits describe.
        start, length = seen["note"]["start"], seen["note"]["ticks"]
        script = "tone\n" + (f"a, 0, 15, {start}\n{seen['raised']}, 4, {length}\n" if start else
                             f"a, {seen['raised']}, 4, {length}\n")
        with open(os.path.join(WORK, "edited.ass"), "w") as f:
            f.write(script)
        subprocess.run([SNDPACK, "-i", "edited.ass", "-o", "edited.aso"], cwd=WORK, check=True, capture_output=True)
        subprocess.run([SNDGAME, "-g", "game", "-x", "9", "-o", "nine.aso"], cwd=WORK, check=True, capture_output=True)
        with open(os.path.join(WORK, "edited.aso"), "rb") as a, open(os.path.join(WORK, "nine.aso"), "rb") as b:
            seen["saved_as_edited"] = a.read() == b.read()

        driver.find_element(By.ID, "delete").click()
        driver.switch_to.alert.accept()
        until(driver, lambda d: "deleted sound 9" in d.find_element(By.ID, "message").text, "the delete")
        listing = subprocess.run([SNDGAME, "-g", "game", "-l"], cwd=WORK, check=True, capture_output=True, text=True)
        seen["nine_listed_after_delete"] = any(line.split()[:1] == ["9"] for line in listing.stdout.splitlines())
    finally:
        driver.quit()
    print(json.dumps(seen, sort_keys=True))


if __name__ == "__main__":
    main()
