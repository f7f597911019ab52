#!/usr/bin/env python3
"""studio_cases.py CHROMIUM WORK SCENARIO ARGS...: drives the studio's page
in headless chromium (python3-selenium, chromium-driver) as a person would,
and prints what it saw as JSON, with "severe": every message the browser
logged as SEVERE (a refused script or style, a request that failed) but
the refusals the scenario asks for.  The game folder is WORK/game.

  edit URL SNDGAME SNDPACK MIDI: a new sound, a note added with a click in
      tone 1's lane, dragged a row up, lengthened by its end on a grid of
      5 ticks, undone and redone, played, a MIDI file imported through
      the dialog and undone, the sound saved as sound 9, and deleted
      again.  Checks with sndgame -x that the game held exactly the sound
      the edits describe (against sndpack's object of the same notes as a
      script).
  tabs URL1 URL2: two studios in two tabs of one browser; each saves its
      first sound as 7 and 8, the first tab is reloaded (opening 7) and
      saves it as 9, then the second as 10.
  long URL TICKS: a sound whose channels last TICKS: opened, scrolled to
      its end, a note added there and undone.
  mono URL SNDGAME: sound 1 (tone 1: A 0-30, a rest to 60, B 60-90, C
      90-120) edited each way of MONO from a fresh page, saved as 20, 21,
      ...: the rects after the edit, and the notes that sound in what
      sndgame -x gives of the saved sound.
  numbers URL SNDGAME MIDI: Save with a number that is none, the number
      after an import and after New, a save over sound 3 dismissed, then
      accepted.
  conflict URL SNDGAME ONE OTHER: sound 1 changed by sndgame -p (to the
      object OTHER) while the page edits it: reloaded; changed back (ONE):
      saved over; a second tab's save over the first's; a free number
      taken by sndgame -p before the page saves into it.
  draft URL SNDGAME: an edit kept through a reload; saved; sound 1
      deleted, the page asked before it leaves it, reloaded, saved again.
  small URL: notes of 1 and 2 ticks dragged, a note's end dragged, on a
      grid of 5 ticks.
  rows URL: notes added on the C4 and A4 rows (as the pitch axis' keys
      lie) and dragged a row up; the inspector's fields emptied and set
      past their range, undo, Esc.
  damaged URL SNDGAME: a save into a game with a damaged entry, the entry
      cleared from the list, the save again.
  imports URL MIDI CASES: the import's dialog on MIDI: its rows, the step
      enabled with Arrange alone, a transposition refused, Cancel; then
      each of CASES (JSON: [{file, number, feeds: [[MIDI channel, feed],
      ...] chosen in turn, transpose, arrange, step}], each but file and
      number optional) chosen in the dialog, imported and saved as its
      number: the message line after each import.
  rebuild URL FILE_URL: the game's #vol read; Rebuild asked in the page's
      own dialog and cancelled, by its button and by Esc; then accepted:
      the message line, #vol drawn again, the list and the sizes of the
      game's files before and after.  Then the studio of a file
      (FILE_URL): whether #vol and #rebuild show.

The page is given the token in its address once; what the address holds
once the page has loaded is reported as "address".  Where a tick or a row
lies on the roll is read from the page (spot), never assumed."""
import json
import os
import subprocess
import sys
import time

from selenium.common.exceptions import UnexpectedAlertPresentException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from page_drive import DRAWN_X, browser, drive, keys, logged_severe, message, until

CHROMIUM, WORK, SCENARIO = sys.argv[1:4]
ARGS = sys.argv[4:]






def opened(driver, text):
    """Waits for the page to have listed the game and opened its first sound."""
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#sounds div"), "the list of sounds")
    until(driver, lambda d: message(d) == text, text)


# The refusals a scenario asks the studio for, which the browser logs.
REFUSALS = {"conflict": ("412",), "damaged": ("409",), "imports": ("400",)}


def severe(driver):
    asked = [f"status of {status}" for status in REFUSALS.get(SCENARIO, ())]
    return [said for said in logged_severe(driver) if not ("/api/" in said and any(a in said for a in asked))]


def click_at(driver, x, y):
    """A click at the page's x, y (CSS pixels from the viewport's corner)."""
    actions = ActionBuilder(driver)
    actions.pointer_action.move_to_location(int(x), int(y)).click()
    actions.perform()


# Where the roll shows a tick and a row, read from the page alone: px a
# tick from a note's rect (its width drawn against its data-ticks) or else
# from the grid's lines, a row's y from its key on the pitch axis.
TICK_PX = DRAWN_X + """
const note = [...document.querySelectorAll('rect.note')].find((r) => Number(r.dataset.ticks) > 0);
if (note) return drawnX(note)[1] / Number(note.dataset.ticks);
const line = [...document.querySelectorAll('#roll .grid line')].find((l) => Number(l.dataset.tick) > 0);
return line ? Number(line.getAttribute('x1')) / Number(line.dataset.tick) : null;
"""

# [x, y] in the viewport of tick on the row of key (a MIDI key) in the lane
# of tone channel (1-3), or, where key is null, on the row nearest the
# lane's middle that no note holds at tick; the box scrolled to show it
# where it does not.  Null where the lane has no such row.
SPOT = """
const [channel, tick, wanted, tickPx] = arguments;
const box = document.getElementById('rollbox'), roll = document.getElementById('roll');
const busy = [...document.querySelectorAll('rect.note[data-channel="' + channel + '"]')].filter((r) =>
  Number(r.dataset.start) <= tick && tick < Number(r.dataset.start) + Math.max(1, Number(r.dataset.ticks)))
  .map((r) => r.getBoundingClientRect().top);
const keys = [...document.querySelectorAll('rect.key[data-channel="' + channel + '"]')];
const free = keys.filter((k) => busy.every((top) => Math.abs(k.getBoundingClientRect().top - top) > 1));
const row = wanted === null ? free.sort((a, b) => Math.abs(keys.indexOf(a) - keys.length / 2) -
  Math.abs(keys.indexOf(b) - keys.length / 2))[0] : keys.find((k) => Number(k.dataset.key) === wanted);
if (!row) return null;
const shows = () => {
  const b = box.getBoundingClientRect(), r = row.getBoundingClientRect();
  return { top: document.getElementById('ruler').getBoundingClientRect().bottom, bottom: b.top + box.clientHeight,
    left: document.getElementById('axis').getBoundingClientRect().right, right: b.left + box.clientWidth,
    y: r.top + r.height / 2, x: roll.getBoundingClientRect().left + tick * tickPx };
};
let at = shows();
if (at.y < at.top + 1 || at.y > at.bottom - 1) box.scrollTop += at.y - (at.top + at.bottom) / 2;
at = shows();
if (at.x < at.left + 1 || at.x > at.right - 1) box.scrollLeft += at.x - (at.left + at.right) / 2;
at = shows();
return [at.x, at.y];
"""


def tick_px(driver):
    px = driver.execute_script(TICK_PX)
    if not px:
        sys.exit("no note and no grid line to tell px a tick by")
    return px


def spot(driver, channel, tick, key=None):
    """The viewport's point of tick on a row of a tone channel's lane (1-3):
    key's row, or one no note holds at tick; in view."""
    point = driver.execute_script(SPOT, channel, tick, key, tick_px(driver))
    if not point:
        sys.exit(f"no row {key if key is not None else 'free'} in channel {channel}'s lane at tick {tick}")
    return point


def shown_ticks(driver):
    """[first, last]: the ticks the box shows of the roll, right of the axis."""
    edges = driver.execute_script(
        "const box = document.getElementById('rollbox'), b = box.getBoundingClientRect();"
        "const roll = document.getElementById('roll').getBoundingClientRect().left;"
        "return [document.getElementById('axis').getBoundingClientRect().right - roll,"
        " b.left + box.clientWidth - roll];")
    px = tick_px(driver)
    return [edges[0] / px, edges[1] / px]


def add_note(driver, channel, tick, key=None):
    """A click on empty lane space at tick, on key's row or a row no note
    holds there (spot), and the note it adds drawn."""
    notes = f'rect.note[data-channel="{channel}"]'
    drawn = len(driver.find_elements(By.CSS_SELECTOR, notes))
    click_at(driver, *spot(driver, channel, tick, key))
    until(driver, lambda d: len(d.find_elements(By.CSS_SELECTOR, notes)) > drawn, f"the note added in channel {channel}")


def grid_set(driver, ticks):
    """The grid's step set to ticks, the keys given back to the page."""
    typed(driver, "grid", str(ticks))
    driver.execute_script("document.activeElement.blur();")
    until(driver, lambda d: field(d, "grid") == str(ticks), f"a grid of {ticks} ticks")


def save_as(driver, number):
    field = driver.find_element(By.ID, "number")
    field.clear()
    field.send_keys(str(number))
    driver.find_element(By.ID, "save").click()
    until(driver, lambda d: message(d) == f"saved as sound {number}", f"the save as {number}")
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, f'#sounds div[data-number="{number}"]'),
          f"sound {number} listed")




def edit(driver, seen):
    url, sndgame, sndpack, midi = ARGS
    driver.get(url)
    opened(driver, "sound 1")
    seen["address"] = driver.current_url
    seen["leftovers"] = [div.text for div in driver.find_elements(By.CSS_SELECTOR, "#leftovers div")]
    driver.find_element(By.ID, "new").click()
    until(driver, lambda d: not d.find_elements(By.CSS_SELECTOR, "rect.note"), "an empty sound")

    # A click in the grid's step from tick 60 (15 ticks: a sound of no notes), on A4.
    add_note(driver, 1, 67.5, 69)
    note = driver.find_element(By.CSS_SELECTOR, 'rect.note[data-channel="1"]')
    seen["added"] = {"start": int(note.get_attribute("data-start")), "ticks": int(note.get_attribute("data-ticks")),
                     "count": int(driver.find_element(By.ID, "count").get_attribute("value"))}

    drag(driver, note, rows=1)
    seen["raised"] = int(driver.find_element(By.ID, "count").get_attribute("value"))
    grid_set(driver, 5)
    drag(driver, driver.find_element(By.CSS_SELECTOR, 'rect.note[data-channel="1"]'), 10, end=True)
    ticks = lambda: int(driver.find_element(By.CSS_SELECTOR, 'rect.note[data-channel="1"]').get_attribute("data-ticks"))
    seen["lengthened"] = ticks()
    keys(driver, Keys.CONTROL, "z")
    seen["undone"] = ticks()
    keys(driver, Keys.CONTROL, Keys.SHIFT, "z")
    seen["redone"] = ticks()
    note = driver.find_element(By.CSS_SELECTOR, 'rect.note[data-channel="1"]')
    seen["note"] = {"start": int(note.get_attribute("data-start")), "ticks": int(note.get_attribute("data-ticks"))}

    driver.find_element(By.ID, "play").click()
    said = until(driver, lambda d: message(d).startswith("playing ") and message(d), "the sound played")
    seen["duration"] = float(said.split()[1])
    driver.find_element(By.ID, "stop").click()

    imported(driver, midi)
    seen["imported_notes"] = len(fitted_rects(driver))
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
    answer(driver, True)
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
    opened(driver, "sound 7")  # the sound it saved, open when it was left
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
        DRAWN_X + "return [...document.querySelectorAll('rect.note')].filter((r) =>"
        " Number(r.dataset.start) + Number(r.dataset.ticks) === arguments[0]).map((r) =>"
        " drawnX(r)[0] + drawnX(r)[1]);", channel_ticks)
    last = until(driver, ends, "the last notes drawn")
    seen["scroll_seconds"] = time.monotonic() - started
    seen["last_note_end_x"] = max(last)
    seen["roll_width"] = float(driver.find_element(By.ID, "roll").get_attribute("width"))
    seen["notes_drawn_at_end"] = len(driver.find_elements(By.CSS_SELECTOR, "rect.note"))
    labels = driver.execute_script(
        "const box = document.getElementById('rollbox'), b = box.getBoundingClientRect();"
        "const left = document.getElementById('axis').getBoundingClientRect().right;"
        "return [...document.querySelectorAll('#ruler text.time')].filter((t) => {"
        " const x = t.getBoundingClientRect().left; return x >= left && x < b.left + box.clientWidth; })"
        ".map((t) => [Number(t.getAttribute('x')), t.textContent]);")
    seen["labels_shown"] = [text for _, text in labels]
    xs = [x for x, _ in labels]
    seen["label_gap_least"] = min(b - a for a, b in zip(xs, xs[1:])) if len(xs) > 1 else None

    # It answers: a note added where it shows, and undone.
    before = len(driver.find_elements(By.CSS_SELECTOR, "rect.note"))
    middle = sum(shown_ticks(driver)) / 2
    started = time.monotonic()
    add_note(driver, 2, middle)
    added = until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "rect.note.selected"), "the added note")[0]
    seen["added_start"] = int(added.get_attribute("data-start"))
    keys(driver, Keys.CONTROL, "z")
    until(driver, lambda d: len(d.find_elements(By.CSS_SELECTOR, "rect.note")) == before, "the note undone")
    seen["edit_seconds"] = time.monotonic() - started



def answer(driver, accept, what="a question"):
    """Waits for the page's own question (#question), answers it with OK or
    Cancel and returns its text; the script ends where the browser shows a
    dialog of its own instead."""
    until(driver, lambda d: alert_open(d) or question_open(d), what)
    if alert_open(driver):
        sys.exit(f"the browser's own dialog asked {driver.switch_to.alert.text!r}, not the page")
    text = driver.find_element(By.ID, "question-text").text
    driver.find_element(By.ID, "question-ok" if accept else "question-cancel").click()
    # Closed, or open again on the question that follows (its answer reset).
    until(driver, lambda d: d.execute_script(
        "const q = document.getElementById('question'); return !q.open || q.returnValue === '';"), "the answer taken")
    return text


def alert_open(driver):
    try:
        driver.switch_to.alert.text
        return True
    except Exception:
        return False


def rects(driver):
    """Every rect.note as [channel, start, ticks], in order."""
    return sorted(driver.execute_script(
        "return [...document.querySelectorAll('rect.note')].map((r) =>"
        " [Number(r.dataset.channel), Number(r.dataset.start), Number(r.dataset.ticks)]);"))


def fitted_rects(driver):
    """rects() once Fit has put the whole sound in view, drawing every note."""
    driver.find_element(By.ID, "fit").click()
    return rects(driver)


def object_sounding(data):
    """The notes that sound (attenuation below 15) of a sound object, each
    as [channel, start, ticks]: read here from the bytes, as the format
    lays them out."""
    notes = []
    for channel in range(4):
        at, start = data[2 * channel] | data[2 * channel + 1] << 8, 0
        while at + 1 < len(data) and not (data[at] == 0xFF and data[at + 1] == 0xFF):
            ticks = data[at] | data[at + 1] << 8
            if data[at + 4] & 0x0F != 15:
                notes.append([channel + 1, start, ticks])
            start += ticks
            at += 5
    return sorted(notes)


def extracted(sndgame, number):
    """Sound number of WORK/game as sndgame -x gives it: its bytes, or None."""
    out = os.path.join(WORK, f"x{number}.aso")
    if os.path.exists(out):
        os.remove(out)
    done = subprocess.run([sndgame, "-g", "game", "-x", str(number), "-o", out], cwd=WORK, capture_output=True)
    if done.returncode != 0:
        return None
    with open(out, "rb") as f:
        return f.read()


def put(sndgame, number, path):
    subprocess.run([sndgame, "-g", "game", "-p", str(number), "-i", path], cwd=WORK, check=True, capture_output=True)


def note_rect(driver, channel, start):
    return until(driver, lambda d: d.find_elements(
        By.CSS_SELECTOR, f'rect.note[data-channel="{channel}"][data-start="{start}"]'), f"the note at {start}")[0]


def drag(driver, element, ticks=0, rows=0, end=False):
    """A drag of the note by ticks later (at px a tick the page shows) and
    rows up (rows as tall as its rect): from its middle, or from its last
    pixel where end is set."""
    dx, dy = round(ticks * tick_px(driver)), -round(rows * float(element.get_attribute("height")))
    chain = ActionChains(driver)
    if end:
        width = element.rect["width"]
        chain.move_to_element_with_offset(element, int(width / 2) - 1, 0).click_and_hold()
    else:
        chain.click_and_hold(element)
    chain.move_by_offset(dx, dy).release().perform()


def number_set(driver, number):
    field = driver.find_element(By.ID, "number")
    field.clear()
    field.send_keys(str(number))


def typed(driver, name, text):
    """The field's text replaced as a person does (all of it selected), and
    the field left."""
    box = driver.find_element(By.ID, name)
    box.click()
    box.send_keys(Keys.CONTROL, "a")
    box.send_keys(text or Keys.BACKSPACE, Keys.TAB)


def title(driver):
    return driver.execute_script("return document.title;")


def field(driver, name):
    return driver.find_element(By.ID, name).get_attribute("value")


def after_list(driver, number):
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, f'#sounds div[data-number="{number}"]'),
          f"sound {number} listed")


# Each way of editing sound 1's tone 1 (A 0-30, a rest to 60, B 60-90,
# C 90-120, 1 tick at 120) in mono, on a grid of 5 ticks: the note added
# on C4, a row no note holds.
MONO = {
    "lengthen into the rest": lambda d: drag(d, note_rect(d, 1, 0), 20, end=True),
    "move onto the rest": lambda d: drag(d, note_rect(d, 1, 0), 20),
    "move onto another note": lambda d: drag(d, note_rect(d, 1, 60), 15),
    "lengthen over two notes": lambda d: drag(d, note_rect(d, 1, 60), 45, end=True),
    "add over a note": lambda d: add_note(d, 1, 102.5, 60),
}


def mono(driver, seen):
    url, sndgame = ARGS
    seen["cases"] = {}
    for number, (label, edit_made) in enumerate(MONO.items(), start=20):
        if number > 20:
            driver.execute_script("localStorage.clear();")  # a fresh page: the sound saved last not reopened
        driver.get(url)
        opened(driver, "sound 1")
        grid_set(driver, 5)
        edit_made(driver)
        case = {"rects": rects(driver), "title": title(driver)}
        number_set(driver, number)
        if number % 2:
            driver.find_element(By.ID, "save").click()
        else:
            keys(driver, Keys.CONTROL, "s")  # from the number field
        until(driver, lambda d: message(d) == f"saved as sound {number}", f"the save as {number}")
        case["title_saved"] = title(driver)
        case["saved"] = object_sounding(extracted(sndgame, number))
        seen["cases"][label] = case


def game_files():
    folder = os.path.join(WORK, "game")
    files = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            files[name] = f.read()
    return files


def numbers(driver, seen):
    url, sndgame, midi = ARGS
    driver.get(url)
    opened(driver, "sound 1")
    before = game_files()
    seen["refused"] = {}
    for text in ("", "256", "1.5", "-1"):
        number_set(driver, text)
        driver.find_element(By.ID, "save").click()
        seen["refused"][text] = until(driver, lambda d: message(d).startswith("not saved") and message(d), "a refusal")
        driver.execute_script("document.getElementById('message').textContent = '';")
    seen["unchanged_after_refusals"] = game_files() == before

    imported(driver, midi)
    seen["number_after_import"] = field(driver, "number")
    seen["title_after_import"] = title(driver)

    three = extracted(sndgame, 3)
    number_set(driver, 3)
    driver.find_element(By.ID, "save").click()
    seen["replace_asked"] = answer(driver, False)
    until(driver, lambda d: message(d) == "not saved", "the save not made")
    seen["three_unchanged"] = extracted(sndgame, 3) == three
    driver.find_element(By.ID, "save").click()
    seen["replace_asked_again"] = answer(driver, True)
    until(driver, lambda d: message(d) == "saved as sound 3", "the save over sound 3")
    seen["three_as_shown"] = object_sounding(extracted(sndgame, 3)) == fitted_rects(driver)
    seen["title_saved"] = title(driver)

    driver.find_element(By.ID, "new").click()
    until(driver, lambda d: message(d) == "a new sound", "a new sound")
    seen["number_after_new"] = field(driver, "number")


def conflict(driver, seen):
    url, sndgame, one, other = ARGS
    driver.get(url)
    opened(driver, "sound 1")
    add_note(driver, 2, 50)
    put(sndgame, 1, other)
    keys(driver, Keys.CONTROL, "s")
    seen["changed_asked"] = answer(driver, False)
    seen["reload_asked"] = answer(driver, True)
    until(driver, lambda d: message(d) == "sound 1 reloaded", "the reload")
    seen["reloaded_as_other"] = rects(driver) == object_sounding(open(other, "rb").read())
    seen["title_reloaded"] = title(driver)

    add_note(driver, 2, 50)
    put(sndgame, 1, one)
    keys(driver, Keys.CONTROL, "s")
    answer(driver, True)
    until(driver, lambda d: message(d) == "saved as sound 1", "the save over")
    seen["saved_over"] = object_sounding(extracted(sndgame, 1)) == rects(driver)

    # A second tab on the same sound: its save, after the first's, is asked.
    first = driver.current_window_handle
    driver.switch_to.new_window("tab")
    driver.get(url)
    opened(driver, "sound 1")
    second = driver.current_window_handle
    add_note(driver, 3, 30)
    driver.switch_to.window(first)
    add_note(driver, 3, 150)
    keys(driver, Keys.CONTROL, "s")
    # Its message line said so of its save before: the title tells this one.
    until(driver, lambda d: message(d) == "saved as sound 1" and not title(d).startswith("* "), "the first tab's save")
    by_first = extracted(sndgame, 1)
    driver.switch_to.window(second)
    keys(driver, Keys.CONTROL, "s")
    seen["second_tab_asked"] = answer(driver, False)
    answer(driver, False)
    until(driver, lambda d: message(d).startswith("not saved"), "the second tab's save not made")
    seen["second_tab_said"] = message(driver)
    seen["first_tab_kept"] = extracted(sndgame, 1) == by_first

    # A number free when New chose it, taken before the save.
    driver.find_element(By.ID, "new").click()
    answer(driver, True)  # its changes left
    until(driver, lambda d: message(d) == "a new sound", "a new sound")
    free = field(driver, "number")
    add_note(driver, 1, 50)
    put(sndgame, int(free), other)
    keys(driver, Keys.CONTROL, "s")
    seen["taken_asked"] = answer(driver, False)
    until(driver, lambda d: message(d).startswith("not saved"), "the save into a taken number not made")
    seen["taken_kept"] = extracted(sndgame, int(free)) == open(other, "rb").read()


def reload_page(driver):
    """A reload, leaving the page's changes where the browser asks (headless
    chromium may not); returns whether the page would have the browser
    ask, as its beforeunload handler says."""
    asks = driver.execute_script(
        "const e = new Event('beforeunload', {cancelable: true}); window.dispatchEvent(e); return e.defaultPrevented;")
    driver.execute_script("document.body.dataset.before = 'reload'; location.reload();")
    until(driver, lambda d: alert_open(d) or reloaded(d), "the reload or the browser's question")
    if alert_open(driver):
        driver.switch_to.alert.accept()  # the browser's own, of leaving a page that holds changes
    return asks


def reloaded(driver):
    """Whether the page has been loaded again since reload_page marked it;
    true too where the browser's question opened meanwhile, which a script
    may not pass."""
    try:
        return not driver.execute_script("return document.body?.dataset.before;")
    except UnexpectedAlertPresentException:
        return True


# The keys of the drafts the page keeps in the browser.
DRAFTS = "return Object.keys(localStorage).filter((key) => key.startsWith('sndstudio-draft:'));"


def draft(driver, seen):
    url, sndgame = ARGS
    driver.get(url)
    opened(driver, "sound 1")
    seen["title_opened"] = title(driver)
    add_note(driver, 2, 50)
    edited = rects(driver)
    seen["title_edited"] = title(driver)
    seen["drafts"] = driver.execute_script(DRAFTS)
    seen["reload_asked"] = reload_page(driver)
    seen["restore_asked"] = answer(driver, True)
    until(driver, lambda d: message(d) == "sound 1: the draft restored", "the draft restored")
    seen["restored"] = rects(driver) == edited
    seen["title_restored"] = title(driver)
    keys(driver, Keys.CONTROL, "s")
    until(driver, lambda d: message(d) == "saved as sound 1", "the save")
    seen["title_saved"] = title(driver)
    seen["drafts_saved"] = driver.execute_script(DRAFTS)
    seen["saved_as_shown"] = object_sounding(extracted(sndgame, 1)) == edited

    driver.find_element(By.ID, "delete").click()
    answer(driver, True)
    until(driver, lambda d: message(d) == "deleted sound 1", "the delete")
    seen["title_deleted"] = title(driver)
    driver.find_element(By.CSS_SELECTOR, '#sounds div[data-number="2"]').click()
    seen["leave_asked"] = answer(driver, False)
    seen["still_shown"] = rects(driver) == edited
    seen["reload_asked_deleted"] = reload_page(driver)
    seen["restore_asked_deleted"] = answer(driver, True)
    until(driver, lambda d: message(d) == "a new sound: the draft restored", "the deleted sound's draft restored")
    seen["number_restored"] = field(driver, "number")
    keys(driver, Keys.CONTROL, "s")
    until(driver, lambda d: message(d) == "saved as sound 1", "the save")
    seen["saved_again"] = object_sounding(extracted(sndgame, 1)) == edited
    seen["drafts_at_end"] = driver.execute_script(DRAFTS)


def small(driver, seen):
    url, = ARGS
    driver.get(url)
    opened(driver, "sound 1")
    grid_set(driver, 5)
    seen["moved"] = {}
    for start, ticks_moved in ((120, 10), (140, -5)):
        note = note_rect(driver, 1, start)
        ticks = int(note.get_attribute("data-ticks"))
        drag(driver, note, ticks_moved)
        moved = until(driver, lambda d: d.find_elements(
            By.CSS_SELECTOR, f'rect.note.selected[data-channel="1"]:not([data-start="{start}"])'), "the note moved")[0]
        seen["moved"][str(ticks)] = [int(moved.get_attribute("data-start")), int(moved.get_attribute("data-ticks"))]
    drag(driver, note_rect(driver, 1, 90), 10, end=True)
    seen["end_dragged"] = int(note_rect(driver, 1, 90).get_attribute("data-ticks"))


def rows(driver, seen):
    url, = ARGS
    driver.get(url)
    opened(driver, "sound 1")
    driver.find_element(By.ID, "new").click()
    until(driver, lambda d: message(d) == "a new sound", "a new sound")
    seen["size_new"] = driver.find_element(By.ID, "size").text
    # Each on its key's row, in the grid's step (15 ticks: a sound of no
    # notes) from tick 15, then from 45.
    seen["counts"] = {}
    for name, key, tick in (("C4", 60, 22.5), ("A4", 69, 52.5)):
        add_note(driver, 1, tick, key)
        seen["counts"][name] = int(field(driver, "count"))
    seen["size_two"] = driver.find_element(By.ID, "size").text
    raised = driver.find_element(By.CSS_SELECTOR, "rect.note.selected")
    raised_start = int(raised.get_attribute("data-start"))
    drag(driver, raised, rows=1)
    seen["counts"]["A#4"] = int(field(driver, "count"))

    # The inspector: a field emptied or past its range changes nothing.
    seen["inspector"] = {}
    for name, text in (("hz", ""), ("count", ""), ("count", "2000"), ("ticks", ""), ("ticks", "0"), ("att", "16")):
        before = [field(driver, n) for n in ("count", "att", "ticks")], rects(driver)
        typed(driver, name, text)
        seen["inspector"][name + " " + repr(text)] = {
            "unchanged": ([field(driver, n) for n in ("count", "att", "ticks")], rects(driver)) == before,
            "shown": field(driver, name) != ""}
    typed(driver, "ticks", "40")
    seen["ticks_set"] = int(driver.find_element(By.CSS_SELECTOR, "rect.note.selected").get_attribute("data-ticks"))

    driver.execute_script("document.activeElement.blur();")
    keys(driver, Keys.ESCAPE)
    seen["after_esc"] = {"selected": len(driver.find_elements(By.CSS_SELECTOR, "rect.note.selected")),
                         "count": field(driver, "count"), "disabled": not driver.find_element(By.ID, "count").is_enabled()}
    note_rect(driver, 1, raised_start).click()
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "rect.note.selected"), "a note selected")
    for _ in range(3):
        keys(driver, Keys.CONTROL, "z")
    seen["after_undo"] = {"notes": len(rects(driver)), "count": field(driver, "count"), "hz": field(driver, "hz"),
                          "disabled": not driver.find_element(By.ID, "count").is_enabled()}


def damaged(driver, seen):
    url, sndgame = ARGS
    driver.get(url)
    opened(driver, "sound 1")
    seen["listed"] = driver.execute_script(
        "return [...document.querySelectorAll('#sounds > div')].map((div) =>"
        " [div.dataset.number, div.className, div.querySelectorAll('button.clear').length]);")
    add_note(driver, 2, 50)
    keys(driver, Keys.CONTROL, "s")
    seen["refused"] = until(driver, lambda d: "damaged" in message(d) and message(d), "the save refused")
    driver.find_element(By.CSS_SELECTOR, "#sounds div.fault button.clear").click()
    seen["clear_asked"] = answer(driver, True)
    until(driver, lambda d: message(d).startswith("cleared"), "the entry cleared")
    seen["cleared"] = message(driver)
    seen["listed_after"] = driver.execute_script(
        "return [...document.querySelectorAll('#sounds > div')].map((div) => div.dataset.number);")
    keys(driver, Keys.CONTROL, "s")
    until(driver, lambda d: message(d) == "saved as sound 1", "the save")
    seen["saved_as_shown"] = object_sounding(extracted(sndgame, 1)) == rects(driver)


def import_dialog_open(driver):
    return driver.execute_script("return document.getElementById('importer').open;")


def import_dialog(driver, path):
    """The file chosen in #import, and the import's dialog open on it."""
    driver.execute_script("document.getElementById('import').value = '';")  # the same file chosen again
    driver.find_element(By.ID, "import").send_keys(path)
    heading = "Import " + os.path.basename(path)
    until(driver, lambda d: import_dialog_open(d) and d.find_element(By.ID, "import-title").text == heading, heading)


def imported(driver, path):
    """The file imported through the dialog as its choices open."""
    import_dialog(driver, path)
    driver.find_element(By.ID, "import-go").click()
    until(driver, lambda d: not import_dialog_open(d) and message(d).startswith("imported"), "the import")


def imports(driver, seen):
    url, midi, cases = ARGS[0], ARGS[1], json.loads(ARGS[2])
    driver.get(url)
    opened(driver, "sound 1")
    before = rects(driver)
    import_dialog(driver, midi)
    seen["rows"] = driver.execute_script(
        "return [...document.querySelectorAll('#import-channels tr')].map((tr) => [...tr.cells].map((cell) =>"
        " cell.querySelector('select')?.value ?? cell.textContent));")
    step, arrange = driver.find_element(By.ID, "import-step"), driver.find_element(By.ID, "import-arrange")
    seen["step_enabled"] = [step.is_enabled()]
    arrange.click()
    seen["step_enabled"].append(step.is_enabled())
    arrange.click()
    seen["step_enabled"].append(step.is_enabled())
    typed(driver, "import-transpose", "60")
    driver.find_element(By.ID, "import-go").click()
    said = lambda d: d.find_element(By.ID, "import-said").text
    seen["refused"] = until(driver, lambda d: said(d).startswith("not imported") and said(d), "the refusal")
    seen["open_after_refusal"] = import_dialog_open(driver)
    driver.find_element(By.ID, "import-cancel").click()
    until(driver, lambda d: not import_dialog_open(d), "the dialog closed")
    seen["unchanged_after_cancel"] = rects(driver) == before and message(driver) == "sound 1"

    seen["cases"] = []
    for case in cases:
        import_dialog(driver, case["file"])
        for channel, feed in case.get("feeds", []):
            Select(driver.find_element(By.CSS_SELECTOR, f'select[data-midi="{channel}"]')).select_by_value(feed)
        if "transpose" in case:
            typed(driver, "import-transpose", case["transpose"])
        if case.get("arrange"):
            driver.find_element(By.ID, "import-arrange").click()
        if "step" in case:
            typed(driver, "import-step", case["step"])
        driver.find_element(By.ID, "import-go").click()
        until(driver, lambda d: not import_dialog_open(d), f"the import of {case['file']}")
        seen["cases"].append({"message": message(driver)})
        save_as(driver, case["number"])


def question_open(driver):
    return driver.execute_script("return document.getElementById('question').open;")


def asked_in_page(driver, how):
    """Waits for the page's own question (#question), answers it (how: the
    id of one of its buttons, or "esc") and returns its text, and whether
    the browser had a dialog of its own open meanwhile."""
    until(driver, question_open, "the page's question")
    text = driver.find_element(By.ID, "question-text").text
    native = alert_open(driver)
    if how == "esc":
        keys(driver, Keys.ESCAPE)
    else:
        driver.find_element(By.ID, how).click()
    until(driver, lambda d: not question_open(d), "the question closed")
    return text, native


def sizes(files):
    return {name: len(data) for name, data in files.items()}


def rebuild(driver, seen):
    url, file_url = ARGS
    vol = lambda d: d.find_element(By.ID, "vol").text
    shown = lambda d: [d.find_element(By.ID, name).is_displayed() for name in ("vol", "rebuild")]
    driver.get(url)
    opened(driver, "sound 1")
    seen["vol"] = vol(driver)
    seen["shown"] = shown(driver)
    before = game_files()
    seen["cancelled"] = {}
    for how in ("question-cancel", "esc"):
        driver.execute_script("document.getElementById('message').textContent = '';")
        driver.find_element(By.ID, "rebuild").click()
        asked, native = asked_in_page(driver, how)
        until(driver, lambda d: message(d) == "not rebuilt", "the rebuild not made")
        seen["cancelled"][how] = {"asked": asked, "native": native, "vol": vol(driver),
                                  "unchanged": game_files() == before}

    driver.find_element(By.ID, "rebuild").click()
    seen["asked"], seen["native"] = asked_in_page(driver, "question-ok")
    seen["said"] = until(driver, lambda d: message(d).startswith("rebuilt") and message(d), "the rebuild")
    seen["vol_after"] = until(driver, lambda d: vol(d) != seen["vol"] and vol(d), "#vol drawn again")
    seen["listed_after"] = [int(div.get_attribute("data-number"))
                            for div in driver.find_elements(By.CSS_SELECTOR, "#sounds > div")]
    seen["sizes_before"], seen["sizes_after"] = sizes(before), sizes(game_files())

    driver.get(file_url)
    opened(driver, "sound 0")
    seen["file_shown"] = shown(driver)


def main():
    scenarios = {"edit": edit, "tabs": tabs, "long": long, "mono": mono, "numbers": numbers,
                 "conflict": conflict, "draft": draft, "small": small, "rows": rows,
                 "damaged": damaged, "imports": imports, "rebuild": rebuild}
    drive(browser(CHROMIUM, WORK), scenarios[SCENARIO], severe)


if __name__ == "__main__":
    main()
