#!/usr/bin/env python3
"""look_cases.py CHROMIUM WORK SCENARIO URL SNDGAME [SNDRENDER]: drives the
studio's page in headless chromium (python3-selenium, chromium-driver) on
the game WORK/game, and prints what it saw as JSON, with "severe" (what the
browser logged as SEVERE) and "native": the names of the browser's own
dialogs (alert, confirm, prompt) the page called.

  heads: each lane's head as [data-channel, name, mute's aria-pressed,
      solo's] ("heads"), again after tone 2's mute, the noise's solo and
      tone 2's mute again are pressed ("pressed"); tone 2's name pressed:
      the active lane ("active_by_name"), keys on, Z typed; a key of tone
      3's keyboard (data-key "key_pressed") pressed: "active_by_key", X
      typed; the grid's step ("step"); saved as sound 1: its notes
      ("saved", [channel, start, ticks, pitch] as sndgame -x gives them).
      The tone lanes' keyboards: "keyboards", per lane {white, black,
      keys (each data-key), names (each C's text, top to bottom)}.
  dialogs: Delete of sound 3 asked, Esc: "delete_esc" {asked, message,
      listed (by sndgame -l)}; asked again, Enter: "delete_enter"; sound 1
      changed (keys on, Z), sound 2 clicked, Esc: "leave_esc" {asked,
      title}; clicked again, Enter: "leave_enter".
  telling: sound 1 played and stopped: the message while it plays and
      after Stop ("stopped"); played to its end: the message then
      ("ended"); sound 2 opened, the page reloaded: the message
      ("reloaded").
  colours: sound 2 opened: each channel's notes' fill as the page draws
      it ("page", [r, g, b] a channel), and sound 2 drawn by sndrender's
      SVG, read with an XML parser: each of its note rects' class and fill
      ("svg")."""
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from page_drive import browser, drive, keys, logged_severe, message, object_notes, until

CHROMIUM, WORK, SCENARIO, URL, SNDGAME = sys.argv[1:6]
ARGS = sys.argv[6:]

# The browser's own dialogs, each call of them kept in a list the page
# never reads (it is the script's, set after the page has loaded).
NATIVE = """
window.nativeAsked = [];
for (const name of ['alert', 'confirm', 'prompt'])
  window[name] = () => { window.nativeAsked.push(name); return null; };
"""


def opened(driver, number):
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#sounds div"), "the list of sounds")
    until(driver, lambda d: message(d) == f"sound {number}", f"sound {number} opened")
    driver.execute_script(NATIVE)


def open_number(driver):
    """The number of the sound the list marks open, read at once (the list
    is drawn anew as the sound opens)."""
    return driver.execute_script("return document.querySelector('#sounds div.current')?.dataset.number ?? null;")


def question_open(driver):
    return driver.execute_script("return document.getElementById('question').open;")


def asked(driver):
    """The page's question once it is open: its text."""
    until(driver, question_open, "the page's question")
    return driver.find_element(By.ID, "question-text").text


def heads(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll('#channels .lanename')].map((head) => [Number(head.dataset.channel),"
        " head.querySelector('.lane').textContent, head.querySelector('button.mute').getAttribute('aria-pressed'),"
        " head.querySelector('button.solo').getAttribute('aria-pressed')]);")


def active(driver):
    return [int(head.get_attribute("data-channel"))
            for head in driver.find_elements(By.CSS_SELECTOR, "#channels .lanename.active")]


def extracted(number, name):
    out = os.path.join(WORK, name)
    subprocess.run([SNDGAME, "-g", "game", "-x", str(number), "-o", out], cwd=WORK, check=True, capture_output=True)
    return out


def listed():
    done = subprocess.run([SNDGAME, "-g", "game", "-l"], cwd=WORK, check=True, capture_output=True, text=True)
    return [int(line.split()[0]) for line in done.stdout.splitlines() if line.split()[:1] and line.split()[0].isdigit()]


def keys_on(driver):
    driver.find_element(By.ID, "keys").click()
    until(driver, lambda d: d.find_element(By.ID, "keys").is_selected(), "keys on")


def heads_scenario(driver, seen):
    opened(driver, 1)
    seen["heads"] = heads(driver)
    seen["pressed"] = []
    for mode, channel in (("mute", 2), ("solo", 4), ("mute", 2)):
        driver.find_element(By.CSS_SELECTOR, f'button.{mode}[data-channel="{channel}"]').click()
        seen["pressed"].append(heads(driver))

    driver.find_element(By.CSS_SELECTOR, '#channels .lanename[data-channel="2"] .lane').click()
    seen["active_by_name"] = until(driver, lambda d: active(d) == [2] and active(d), "tone 2 active")
    seen["step"] = int(driver.find_element(By.ID, "grid").get_attribute("value"))
    keys_on(driver)
    keys(driver, "z")
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, 'rect.note[data-channel="2"]'), "the note typed in tone 2")

    key = driver.find_element(By.CSS_SELECTOR, 'rect.key.white[data-channel="3"][data-key="64"]')
    seen["key_pressed"] = int(key.get_attribute("data-key"))
    ActionChains(driver).move_to_element(key).click().perform()
    seen["active_by_key"] = until(driver, lambda d: active(d) == [3] and active(d), "tone 3 active")
    keys(driver, "x")
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, 'rect.note[data-channel="3"]'), "the note typed in tone 3")
    keys(driver, Keys.CONTROL, "s")
    until(driver, lambda d: message(d) == "saved as sound 1", "the save")
    with open(extracted(1, "one.aso"), "rb") as f:
        seen["saved"] = object_notes(f.read())

    seen["keyboards"] = driver.execute_script(
        "return [1, 2, 3].map((c) => {"
        " const on = (s) => [...document.querySelectorAll(s + '[data-channel=\"' + c + '\"]')];"
        " const names = [...document.querySelectorAll('#channels .lanehead')][c - 1].querySelectorAll('text.keyname');"
        " return { white: on('rect.key.white').length, black: on('rect.key.black').length,"
        " keys: on('rect.key').map((k) => Number(k.dataset.key)), names: [...names].map((t) => t.textContent) }; });")


def answered(driver, key):
    """The open question's text, once key, pressed where the page put the
    focus, has closed it."""
    text = asked(driver)
    keys(driver, key)
    until(driver, lambda d: not question_open(d), "the question closed")
    return text


def dialogs_scenario(driver, seen):
    opened(driver, 1)
    for name, key, said in (("delete_esc", Keys.ESCAPE, "not deleted"),
                            ("delete_enter", Keys.ENTER, "deleted sound 3")):
        number = driver.find_element(By.ID, "number")
        number.clear()
        number.send_keys("3")
        driver.execute_script("document.activeElement.blur();")
        driver.find_element(By.ID, "delete").click()
        text = answered(driver, key)
        until(driver, lambda d: message(d) == said, said)
        seen[name] = {"asked": text, "message": message(driver), "listed": listed()}

    keys_on(driver)
    keys(driver, "z")
    until(driver, lambda d: d.title.startswith("* "), "the sound changed")
    for name, key, current in (("leave_esc", Keys.ESCAPE, "1"), ("leave_enter", Keys.ENTER, "2")):
        driver.find_element(By.CSS_SELECTOR, '#sounds div[data-number="2"]').click()
        text = answered(driver, key)
        until(driver, lambda d: open_number(d) == current, f"sound {current} open")
        seen[name] = {"asked": text, "title": driver.title}


def telling_scenario(driver, seen):
    opened(driver, 1)
    seen["stopped"] = []
    driver.find_element(By.ID, "play").click()
    seen["stopped"].append(until(driver, lambda d: message(d).startswith("playing") and message(d), "the play"))
    driver.find_element(By.ID, "stop").click()
    until(driver, lambda d: d.find_element(By.ID, "loop").get_attribute("data-playing") == "false", "the stop")
    seen["stopped"].append(message(driver))

    driver.find_element(By.ID, "play").click()
    until(driver, lambda d: message(d).startswith("playing"), "the play again")
    until(driver, lambda d: d.find_element(By.ID, "loop").get_attribute("data-playing") == "false", "the play's end")
    seen["ended"] = message(driver)

    driver.find_element(By.CSS_SELECTOR, '#sounds div[data-number="2"]').click()
    until(driver, lambda d: message(d) == "sound 2", "sound 2 opened")
    driver.refresh()
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#sounds div.current"), "a sound opened")
    until(driver, lambda d: message(d).startswith("sound "), "the reload's sound")
    seen["reloaded"] = message(driver)
    driver.execute_script(NATIVE)


def colours_scenario(driver, seen):
    sndrender, = ARGS
    opened(driver, 1)
    driver.find_element(By.CSS_SELECTOR, '#sounds div[data-number="2"]').click()
    until(driver, lambda d: message(d) == "sound 2", "sound 2 opened")
    seen["page"] = driver.execute_script(
        "return [1, 2, 3, 4].map((c) => { const r = document.querySelector('rect.note[data-channel=\"' + c + '\"]');"
        " return r ? getComputedStyle(r).fill.match(/\\d+/g).map(Number) : null; });")
    svg = os.path.join(WORK, "two.svg")
    subprocess.run([sndrender, "-i", extracted(2, "two.aso"), "-o", svg], cwd=WORK, check=True, capture_output=True)
    seen["svg"] = [[rect.get("class"), rect.get("fill")]
                   for rect in ElementTree.parse(svg).iter("{http://www.w3.org/2000/svg}rect") if rect.get("class")]


def main():
    scenarios = {"heads": heads_scenario, "dialogs": dialogs_scenario, "telling": telling_scenario,
                 "colours": colours_scenario}

    def work(driver, seen):
        driver.get(URL)
        scenarios[SCENARIO](driver, seen)
        seen["native"] = driver.execute_script("return window.nativeAsked ?? null;")
    drive(browser(CHROMIUM, WORK, height=1200), work)


if __name__ == "__main__":
    main()
