#!/usr/bin/env python3
"""look_cases.py CHROMIUM WORK CASE URL SNDGAME SNDRENDER: the look of the
studio's page in headless chromium (python3-selenium, chromium-driver) on
the game WORK/game (sound 1: tone 1 and the noise, 2 s; sound 2: a note on
every channel, the noise white; sound 3: one note, 0.5 s), edits checked
through a save and sndgame -x; prints what did not hold as page_drive's
case_run does, each case also checking that none of the browser's own
dialogs (alert, confirm, prompt) was called.

  toggles: each lane's head toggles its mute and solo.
  active: a lane head's name or a key of its keyboard makes the lane typed notes go to.
  keyboards: each tone lane's keyboard has a key a row, white or black as a piano's, each C named.
  delete: a delete is asked in the page; Esc keeps the sound, Enter deletes it.
  leave: leaving a changed sound is asked in the page; Esc stays, Enter leaves.
  telling: Stop and a play's end clear the play's message.
  reload: a reload opens the sound last open.
  colours: each channel is drawn in the colour of sndrender's SVG."""
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from page_drive import browser, case_run, keys, message, object_notes, until

CHROMIUM, WORK, CASE, URL, SNDGAME, SNDRENDER = sys.argv[1:7]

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


LANES = [[1, "tone 1"], [2, "tone 2"], [3, "tone 3"], [4, "noise"]]


def typed(driver, key):
    """key typed, once the note it adds is drawn, in whichever lane."""
    drawn = len(driver.find_elements(By.CSS_SELECTOR, "rect.note"))
    keys(driver, key)
    until(driver, lambda d: len(d.find_elements(By.CSS_SELECTOR, "rect.note")) > drawn, f"the note {key} typed")


def lane_heads(driver, check):
    opened(driver, 1)
    off, tone_2, noise = ["false"] * 4, ["false", "true", "false", "false"], ["false", "false", "false", "true"]
    check.equal("the lane heads, [channel, name, mute's aria-pressed, solo's]", heads(driver),
                [lane + [m, s] for lane, m, s in zip(LANES, off, off)])
    for mode, channel, mutes, solos in (("mute", 2, tone_2, off), ("solo", 4, tone_2, noise), ("mute", 2, off, noise)):
        driver.find_element(By.CSS_SELECTOR, f'button.{mode}[data-channel="{channel}"]').click()
        check.equal(f"the lane heads after channel {channel}'s {mode} pressed", heads(driver),
                    [lane + [m, s] for lane, m, s in zip(LANES, mutes, solos)])


def typed_to(driver, check):
    opened(driver, 1)
    was = active(driver)
    driver.find_element(By.CSS_SELECTOR, '#channels .lanename[data-channel="2"] .lane').click()
    check.equal("the active lane after tone 2's name pressed",
                until(driver, lambda d: active(d) != was and active(d), "another lane active"), [2])
    step = int(driver.find_element(By.ID, "grid").get_attribute("value"))
    keys_on(driver)
    typed(driver, "z")

    ActionChains(driver).move_to_element(
        driver.find_element(By.CSS_SELECTOR, 'rect.key.white[data-channel="3"][data-key="64"]')).click().perform()
    check.equal("the active lane after tone 3's key 64 pressed",
                until(driver, lambda d: active(d) != [2] and active(d), "another lane active"), [3])
    typed(driver, "x")
    keys(driver, Keys.CONTROL, "s")
    until(driver, lambda d: message(d) == "saved as sound 1", "the save")
    with open(extracted(1, "one.aso"), "rb") as f:
        saved = object_notes(f.read())
    # Z: C4 (count 428) at the cursor in tone 2; X: D4 (381) a step later in tone 3.
    check.equal("sound 1 saved, [channel, start, ticks, pitch]", saved,
                [[1, 0, 60, 254], [1, 60, 60, 200], [2, 0, step, 428], [3, step, step, 381], [4, 0, 40, 6]])


BLACK = {1, 3, 6, 8, 10}  # a piano's black keys among a C's semitones


def keyboards(driver, check):
    opened(driver, 1)
    lanes = driver.execute_script(
        "return [1, 2, 3].map((c) => {"
        " const on = (s) => [...document.querySelectorAll(s + '[data-channel=\"' + c + '\"]')];"
        " const names = [...document.querySelectorAll('#channels .lanehead')][c - 1].querySelectorAll('text.keyname');"
        " const numbers = (s) => on(s).map((k) => Number(k.dataset.key));"
        " return { white: numbers('rect.key.white'), black: numbers('rect.key.black'), keys: numbers('rect.key'),"
        " names: [...names].map((t) => t.textContent) }; });")
    # Every row a key, white or black as a piano's, every C named from the top.
    for lane, drawn in enumerate(lanes, 1):
        check.that(f"tone {lane}'s keys, 24 or more", len(drawn["keys"]) >= 24, drawn["keys"])
        check.equal(f"tone {lane}'s black keys", drawn["black"], [key for key in drawn["keys"] if key % 12 in BLACK])
        check.equal(f"tone {lane}'s white keys", drawn["white"],
                    [key for key in drawn["keys"] if key % 12 not in BLACK])
        check.equal(f"tone {lane}'s keys named", drawn["names"], [f"C{key // 12 - 1}" for key in drawn["keys"]
                                                                  if key % 12 == 0])


def answered(driver, key):
    """The open question's text, once key, pressed where the page put the
    focus, has closed it."""
    text = asked(driver)
    keys(driver, key)
    until(driver, lambda d: not question_open(d), "the question closed")
    return text


def delete(driver, check):
    opened(driver, 1)
    for name, key, said, left in (("Esc", Keys.ESCAPE, "not deleted", [1, 2, 3]),
                                  ("Enter", Keys.ENTER, "deleted sound 3", [1, 2])):
        number = driver.find_element(By.ID, "number")
        number.clear()
        number.send_keys("3")
        driver.execute_script("document.activeElement.blur();")
        driver.find_element(By.ID, "delete").click()
        text = answered(driver, key)
        until(driver, lambda d: message(d) == said, said)
        check.equal(f"sound 3's delete answered with {name}: [the question, the message, the sounds sndgame -l lists]",
                    [text, message(driver), listed()], ["Delete sound 3 (0.5 s) from the game?", said, left])


def leave(driver, check):
    opened(driver, 1)
    keys_on(driver)
    keys(driver, "z")
    until(driver, lambda d: d.title.startswith("* "), "the sound changed")
    question = ("The sound has changes that are not saved. Leave it? (They stay as a draft in this browser, "
                "offered when it is opened again.)")
    for name, key, current, title in (("Esc", Keys.ESCAPE, "1", "* game: sound 1 - sndstudio"),
                                      ("Enter", Keys.ENTER, "2", "game: sound 2 - sndstudio")):
        driver.find_element(By.CSS_SELECTOR, '#sounds div[data-number="2"]').click()
        text = answered(driver, key)
        until(driver, lambda d: open_number(d) == current, f"sound {current} open")
        check.equal(f"sound 2 clicked, the question answered with {name}: [the question, the title]",
                    [text, driver.title], [question, title])


def telling(driver, check):
    opened(driver, 1)
    driver.find_element(By.ID, "play").click()
    playing = until(driver, lambda d: message(d).startswith("playing") and message(d), "the play")
    driver.find_element(By.ID, "stop").click()
    until(driver, lambda d: d.find_element(By.ID, "loop").get_attribute("data-playing") == "false", "the stop")
    check.equal("the message while it plays, then after Stop", [playing, message(driver)], ["playing 2.00 s", ""])

    driver.find_element(By.ID, "play").click()
    until(driver, lambda d: message(d).startswith("playing"), "the play again")
    until(driver, lambda d: d.find_element(By.ID, "loop").get_attribute("data-playing") == "false", "the play's end")
    check.equal("the message at the play's end", message(driver), "")


def reload(driver, check):
    opened(driver, 1)
    driver.find_element(By.CSS_SELECTOR, '#sounds div[data-number="2"]').click()
    until(driver, lambda d: message(d) == "sound 2", "sound 2 opened")
    driver.refresh()
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#sounds div.current"), "a sound opened")
    until(driver, lambda d: message(d).startswith("sound "), "the reload's sound")
    check.equal("the message after the reload", message(driver), "sound 2")
    driver.execute_script(NATIVE)


def colours(driver, check):
    opened(driver, 1)
    driver.find_element(By.CSS_SELECTOR, '#sounds div[data-number="2"]').click()
    until(driver, lambda d: message(d) == "sound 2", "sound 2 opened")
    page = driver.execute_script(
        "return [1, 2, 3, 4].map((c) => { const r = document.querySelector('rect.note[data-channel=\"' + c + '\"]');"
        " return r ? getComputedStyle(r).fill.match(/\\d+/g).map(Number) : null; });")
    svg = os.path.join(WORK, "two.svg")
    subprocess.run([SNDRENDER, "-i", extracted(2, "two.aso"), "-o", svg], cwd=WORK, check=True, capture_output=True)
    rects = [[rect.get("class"), rect.get("fill")]
             for rect in ElementTree.parse(svg).iter("{http://www.w3.org/2000/svg}rect") if rect.get("class")]
    for name, fill in zip(("tone1", "tone2", "tone3", "noise"), page):
        if check.that(f"{name}'s note drawn on the page, [r, g, b]", fill, fill):
            check.equal(f"the fills of {name}'s note rects in sndrender's SVG", [f for c, f in rects if c == name],
                        ["#%02X%02X%02X" % tuple(fill)])


CASES = {"toggles": lane_heads, "active": typed_to, "keyboards": keyboards, "delete": delete, "leave": leave,
         "telling": telling, "reload": reload, "colours": colours}


def main():
    def work(driver, check):
        driver.get(URL)
        CASES[CASE](driver, check)
        check.equal("the browser's own dialogs called", driver.execute_script("return window.nativeAsked ?? null;"),
                    [])
    case_run(browser(CHROMIUM, WORK, height=1200), work)


if __name__ == "__main__":
    main()
