#!/usr/bin/env python3
"""studio_cases.py CHROMIUM WORK CASE ARGS...: the studio's page in headless
chromium (python3-selenium, chromium-driver) driven as a person would, each
case on the game WORK/game with the arguments named beside it (URL: the
page's address with its token); prints what did not hold as page_drive's
case_run does, the refusals a case asks the studio for not counted as
severe.

  edit URL SNDGAME SNDPACK MIDI: a new sound edited, heard, an import undone, saved as sndpack makes it, deleted.
  tabs URL1 URL2 SNDGAME: two studios in two tabs of one browser each save into their own game through a reload.
  long URL TICKS: a sound whose channels last TICKS opens at once, scrolls to its end and answers an edit.
  mono URL SNDGAME: each way of editing tone 1 keeps it one note at a time, and saves what the roll shows.
  numbers URL SNDGAME MIDI: Save refuses a number that is none and asks before it replaces a sound.
  changed URL SNDGAME ONE OTHER: a sound changed by sndgame -p while the page edits it: reloaded, saved over.
  tab URL SNDGAME ONE OTHER: a second tab's save over the first's is asked, and refused.
  taken URL SNDGAME ONE OTHER: a free number taken by sndgame -p before the page saves into it is asked.
  draft URL SNDGAME: an edit kept as a draft through a reload, a save and the sound's delete.
  small URL: notes of 1 and 2 ticks dragged whole, a short note's end dragged, on a grid of 5 ticks.
  rows URL: notes put on their keys' rows; the inspector's fields emptied and past their range; Esc, undo.
  damaged URL SNDGAME: a save into a game with a damaged entry refused, the entry cleared, the save made.
  dialog URL SNDIMPORT MIDI: the import's dialog tells MIDI's channels and refuses what sndimport refuses.
  imports URL SNDGAME SNDIMPORT: each choice of the dialog on WORK's files imports what sndimport makes so.
  rebuild URL FILE_URL HELD UNUSED: #vol; Rebuild asked in the page's dialog, cancelled, made; a file has neither.

The page is given the token in its address once, which it no longer holds
once loaded.  Where a tick or a row lies on the roll is read from the page
(spot), never assumed."""
import os
import re
import subprocess
import sys
import time
from urllib.parse import urlsplit

from selenium.common.exceptions import UnexpectedAlertPresentException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from page_drive import DRAWN_X, browser, case_run, field, keys, logged_severe, message, until

CHROMIUM, WORK, CASE = sys.argv[1:4]
ARGS = sys.argv[4:]


def opened(driver, text):
    """Waits for the page to have listed the game and opened its first sound."""
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#sounds div"), "the list of sounds")
    until(driver, lambda d: message(d) == text, text)


def bare(url):
    """The address url without its token: the studio's origin and /."""
    parts = urlsplit(url)
    return f"{parts.scheme}://{parts.netloc}/"


# The refusals a case asks the studio for, which the browser logs.
REFUSALS = {"changed": ("412",), "tab": ("412",), "taken": ("412",), "damaged": ("409",), "dialog": ("400",)}


def severe(driver):
    asked = [f"status of {status}" for status in REFUSALS.get(CASE, ())]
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


def game_files():
    folder = os.path.join(WORK, "game")
    files = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            files[name] = f.read()
    return files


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


def sounding(sndgame, number):
    """object_sounding of sound number as sndgame -x gives it; None where it gives none."""
    data = extracted(sndgame, number)
    return None if data is None else object_sounding(data)


def listed(sndgame, game):
    """The sound numbers sndgame -l lists in the game folder WORK/game."""
    out = subprocess.run([sndgame, "-g", game, "-l"], cwd=WORK, check=True, capture_output=True, text=True).stdout
    return [int(m.group(1)) for m in (re.match(r"\s*(\d+)", line) for line in out.splitlines()) if m]


def leftovers(driver):
    return [div.text for div in driver.find_elements(By.CSS_SELECTOR, "#leftovers div")]


def lines_said(out):
    """What a tool prints of its one fault or of each notice, each line without "name(): "."""
    return [line[line.index("(): ") + 4:] if "(): " in line else line for line in out.splitlines()]


def edit(driver, check):
    url, sndgame, sndpack, midi = ARGS
    driver.get(url)
    opened(driver, "sound 1")
    check.equal("the address once loaded", driver.current_url, bare(url))
    check.equal("#leftovers as the game opens", leftovers(driver),
                ["left from an interrupted write: .VOL.0.AbC12z (300 bytes); nothing reads it, it can be deleted"])
    driver.find_element(By.ID, "new").click()
    until(driver, lambda d: not d.find_elements(By.CSS_SELECTOR, "rect.note"), "an empty sound")

    # A click in the grid's step from tick 60 (15 ticks: a sound of no notes), on A4.
    add_note(driver, 1, 67.5, 69)
    note = driver.find_element(By.CSS_SELECTOR, 'rect.note[data-channel="1"]')
    added_start = int(note.get_attribute("data-start"))
    # A clicked note is one grid step long.
    check.equal("the added note's data-ticks", int(note.get_attribute("data-ticks")), 15)
    check.equal("#count of the added note, on A4's row", int(field(driver, "count")), 254)

    drag(driver, note, rows=1)
    raised = int(field(driver, "count"))
    check.equal("#count of the note a row up: A#4", raised, 240)
    grid_set(driver, 5)
    drag(driver, driver.find_element(By.CSS_SELECTOR, 'rect.note[data-channel="1"]'), 10, end=True)
    ticks = lambda: int(driver.find_element(By.CSS_SELECTOR, 'rect.note[data-channel="1"]').get_attribute("data-ticks"))
    # Its end dragged 10 ticks on a grid of 5.
    check.equal("the note's data-ticks once its end is dragged", ticks(), 25)
    keys(driver, Keys.CONTROL, "z")
    check.equal("the note's data-ticks after Ctrl+Z", ticks(), 15)
    keys(driver, Keys.CONTROL, Keys.SHIFT, "z")
    check.equal("the note's data-ticks after Ctrl+Shift+Z", ticks(), 25)
    note = driver.find_element(By.CSS_SELECTOR, 'rect.note[data-channel="1"]')
    start, length = int(note.get_attribute("data-start")), int(note.get_attribute("data-ticks"))
    check.equal("the note's data-ticks after the edits", length, 25)
    # The grid's step of 15 ticks the click, at tick 67.5, fell in.
    check.equal("the note's data-start after the edits", start, 60)
    check.equal("the note's data-start after the edits, against when it was added", start, added_start)

    driver.find_element(By.ID, "play").click()
    said = until(driver, lambda d: message(d).startswith("playing ") and message(d), "the sound played")
    # "playing 1.42 s": from the cursor at 0.
    check.near("the seconds #play says", float(said.split()[1]), (60 + 25) / 60, 0.01)
    driver.find_element(By.ID, "stop").click()

    imported(driver, midi)
    drawn = len(fitted_rects(driver))
    check.that("the import's notes drawn, more than 50", drawn > 50, drawn)
    driver.execute_script("document.activeElement.blur();")  # the keys go to the page, not the file input
    keys(driver, Keys.CONTROL, "z")
    check.equal("the notes drawn once the import is undone", len(driver.find_elements(By.CSS_SELECTOR, "rect.note")), 1)

    save_as(driver, 9)
    check.equal("#leftovers after the save, which removed it", leftovers(driver), [])

    # The game holds exactly the sound the edits describe.
    script = "tone\n" + (f"a, 0, 15, {start}\n{raised}, 4, {length}\n" if start else f"a, {raised}, 4, {length}\n")
    with open(os.path.join(WORK, "edited.ass"), "w") as f:
        f.write(script)
    subprocess.run([sndpack, "-i", "edited.ass", "-o", "edited.aso"], cwd=WORK, check=True, capture_output=True)
    with open(os.path.join(WORK, "edited.aso"), "rb") as f:
        packed = f.read()
    nine = extracted(sndgame, 9)
    check.equal("sound 9 as sndgame -x gives it, against sndpack's of the edited note",
                nine.hex() if nine is not None else None, packed.hex())

    driver.find_element(By.ID, "delete").click()
    answer(driver, True)
    until(driver, lambda d: message(d) == "deleted sound 9", "the delete")
    check.that("sound 9 not listed by sndgame -l after the delete", 9 not in listed(sndgame, "game"),
               listed(sndgame, "game"))


def two_tabs(driver, first_url, second_url):
    """The page of first_url in this tab and of second_url in a new one,
    each with sound 1 open: the two tabs' handles."""
    handles = []
    for at, url in enumerate((first_url, second_url)):
        if at:
            driver.switch_to.new_window("tab")
        driver.get(url)
        opened(driver, "sound 1")
        handles.append(driver.current_window_handle)
    return handles


def tabs(driver, check):
    first_url, second_url, sndgame = ARGS
    first, second = two_tabs(driver, first_url, second_url)
    addresses = []
    for handle, number in ((first, 7), (second, 8)):
        driver.switch_to.window(handle)
        addresses.append(driver.current_url)
        save_as(driver, number)
    driver.switch_to.window(first)
    driver.refresh()
    opened(driver, "sound 7")  # the sound it saved, open when it was left
    addresses.append(driver.current_url)
    # Neither address keeps its token, the reloaded one neither.
    check.equal("the first tab's address, the second's, the first's reloaded", addresses,
                [bare(first_url), bare(second_url), bare(first_url)])
    check.equal("the first tab's list after its reload",
                [int(div.get_attribute("data-number")) for div in driver.find_elements(By.CSS_SELECTOR, "#sounds div")],
                [1, 2, 3, 7])
    save_as(driver, 9)
    driver.switch_to.window(second)
    save_as(driver, 10)
    check.equal("the sounds sndgame -l lists of the first tab's game", listed(sndgame, "game"), [1, 2, 3, 7, 9])
    check.equal("the sounds sndgame -l lists of the second tab's game", listed(sndgame, "other"), [1, 2, 3, 8, 10])


def long(driver, check):
    url, channel_ticks = ARGS[0], int(ARGS[1])
    started = time.monotonic()
    driver.get(url)
    opened(driver, "sound 0")
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "rect.note"), "the notes")
    open_seconds = time.monotonic() - started
    # Bounds a loaded machine keeps; the page itself takes well under a second.
    check.that("the seconds it takes to open, below 30", open_seconds < 30,
               {"seconds": open_seconds, "ms in the browser": driver.execute_script("return performance.now();")})
    check.equal("the address once loaded", driver.current_url, bare(url))
    # What shows is drawn, not the whole sound, and the roll is as long as it.
    drawn = len(driver.find_elements(By.CSS_SELECTOR, "rect.note"))
    check.that("the notes drawn as it opens, 4 to 99", 4 <= drawn < 100, drawn)

    # Scrolled to its end, the roll draws the last notes, where the roll ends.
    started = time.monotonic()
    driver.execute_script("const box = document.getElementById('rollbox'); box.scrollLeft = box.scrollWidth;")
    ends = lambda d: d.execute_script(
        DRAWN_X + "return [...document.querySelectorAll('rect.note')].filter((r) =>"
        " Number(r.dataset.start) + Number(r.dataset.ticks) === arguments[0]).map((r) =>"
        " drawnX(r)[0] + drawnX(r)[1]);", channel_ticks)
    last = until(driver, ends, "the last notes drawn")
    scroll_seconds = time.monotonic() - started
    check.that("the seconds it takes to scroll to the end, below 30", scroll_seconds < 30, scroll_seconds)
    end, width = max(last), float(driver.find_element(By.ID, "roll").get_attribute("width"))
    check.that("the last note's end x, within the roll's width and its last 1 %", 0.99 * width < end <= width,
               {"end": end, "width": width})
    drawn = len(driver.find_elements(By.CSS_SELECTOR, "rect.note"))
    check.that("the notes drawn at the end, below 100", drawn < 100, drawn)
    labels = driver.execute_script(
        "const box = document.getElementById('rollbox'), b = box.getBoundingClientRect();"
        "const left = document.getElementById('axis').getBoundingClientRect().right;"
        "return [...document.querySelectorAll('#ruler text.time')].filter((t) => {"
        " const x = t.getBoundingClientRect().left; return x >= left && x < b.left + box.clientWidth; })"
        ".map((t) => [Number(t.getAttribute('x')), t.textContent]);")
    # Time labels apart and each its own.
    if check.that("the time labels shown, 3 or more", len(labels) >= 3, labels):
        xs = [x for x, _ in labels]
        gap = min(b - a for a, b in zip(xs, xs[1:]))
        check.that("the least px between time labels, 50 or more", gap >= 50, gap)
        texts = [text for _, text in labels]
        check.that("each time label unlike the one before", all(a != b for a, b in zip(texts, texts[1:])), texts)

    # It answers: a note added where it shows, and undone.
    before = len(driver.find_elements(By.CSS_SELECTOR, "rect.note"))
    middle = sum(shown_ticks(driver)) / 2
    started = time.monotonic()
    add_note(driver, 2, middle)
    added = until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "rect.note.selected"), "the added note")[0]
    added_start = int(added.get_attribute("data-start"))
    check.that("the added note's start, in the sound's last 1 %", added_start > 0.99 * channel_ticks, added_start)
    keys(driver, Keys.CONTROL, "z")
    until(driver, lambda d: len(d.find_elements(By.CSS_SELECTOR, "rect.note")) == before, "the note undone")
    edit_seconds = time.monotonic() - started
    check.that("the seconds an edit and its undo take, below 30", edit_seconds < 30, edit_seconds)


# Each way of editing sound 1's tone 1 (A 0-30, a rest to 60, B 60-90,
# C 90-120, 1 tick at 120, 2 at 140, 160-190) in mono, on a grid of 5
# ticks (the note added on C4, a row no note holds), and tone 1 after it:
# [start, ticks] of the notes that sound.
MONO = {
    "lengthen into the rest": (lambda d: drag(d, note_rect(d, 1, 0), 20, end=True),
                               [[0, 50], [60, 30], [90, 30], [120, 1], [140, 2], [160, 30]]),
    "move onto the rest": (lambda d: drag(d, note_rect(d, 1, 0), 20),
                           [[20, 30], [60, 30], [90, 30], [120, 1], [140, 2], [160, 30]]),
    "move onto another note": (lambda d: drag(d, note_rect(d, 1, 60), 15),
                               [[0, 30], [75, 30], [105, 15], [120, 1], [140, 2], [160, 30]]),
    "lengthen over two notes": (lambda d: drag(d, note_rect(d, 1, 60), 45, end=True),
                                [[0, 30], [60, 75], [140, 2], [160, 30]]),
    "add over a note": (lambda d: add_note(d, 1, 102.5, 60),
                        [[0, 30], [60, 30], [90, 10], [100, 5], [120, 1], [140, 2], [160, 30]]),
}


def mono(driver, check):
    url, sndgame = ARGS
    for number, (label, (edit_made, tone_one)) in enumerate(MONO.items(), start=20):
        if number > 20:
            driver.execute_script("localStorage.clear();")  # a fresh page: the sound saved last not reopened
        driver.get(url)
        opened(driver, "sound 1")
        grid_set(driver, 5)
        edit_made(driver)
        shown = rects(driver)
        check.equal(f"{label}: tone 1's notes shown, [start, ticks]", [[s, t] for c, s, t in shown if c == 1], tone_one)
        check.equal(f"{label}: the title", title(driver), "* game: sound 1 - sndstudio")
        number_set(driver, number)
        if number % 2:
            driver.find_element(By.ID, "save").click()
        else:
            keys(driver, Keys.CONTROL, "s")  # from the number field
        until(driver, lambda d: message(d) == f"saved as sound {number}", f"the save as {number}")
        check.that(f"{label}: the title once saved, 'game: sound ...'", title(driver).startswith("game: sound "),
                   title(driver))
        # What plays is what the roll shows, every channel.
        check.equal(f"{label}: sound {number}'s notes that sound, against those shown", sounding(sndgame, number),
                    shown)


def numbers(driver, check):
    url, sndgame, midi = ARGS
    driver.get(url)
    opened(driver, "sound 1")
    before = game_files()
    for text in ("", "256", "1.5", "-1"):
        number_set(driver, text)
        driver.find_element(By.ID, "save").click()
        said = until(driver, lambda d: message(d).startswith("not saved") and message(d), "a refusal")
        check.equal(f"the message of Save with #number {text!r}", said,
                    "not saved: the sound number is a whole number from 0 to 255")
        driver.execute_script("document.getElementById('message').textContent = '';")
    check.that("the game's files unchanged by the refusals", game_files() == before)

    imported(driver, midi)
    # The lowest free, not the sound it replaced on the page.
    check.equal("#number after the import", field(driver, "number"), "0")
    check.equal("the title after the import", title(driver), "* game: sound 1 - sndstudio")

    three = extracted(sndgame, 3)
    number_set(driver, 3)
    driver.find_element(By.ID, "save").click()
    check.equal("the question of Save as 3", answer(driver, False), "Replace sound 3 (3.0 s)?")
    until(driver, lambda d: message(d) == "not saved", "the save not made")
    check.that("sound 3 as sndgame -x gives it, unchanged by the save dismissed", extracted(sndgame, 3) == three)
    driver.find_element(By.ID, "save").click()
    check.equal("the question of Save as 3 again", answer(driver, True), "Replace sound 3 (3.0 s)?")
    until(driver, lambda d: message(d) == "saved as sound 3", "the save over sound 3")
    check.equal("sound 3's notes that sound, against those shown", sounding(sndgame, 3), fitted_rects(driver))
    check.equal("the title once saved", title(driver), "game: sound 3 - sndstudio")

    driver.find_element(By.ID, "new").click()
    until(driver, lambda d: message(d) == "a new sound", "a new sound")
    check.equal("#number after New", field(driver, "number"), "0")


CHANGED = "Sound 1 has changed since it was opened. Save this page's sound over it?"


def changed(driver, check):
    url, sndgame, one, other = ARGS
    driver.get(url)
    opened(driver, "sound 1")
    add_note(driver, 2, 50)
    put(sndgame, 1, other)
    keys(driver, Keys.CONTROL, "s")
    check.equal("the first question of Ctrl+S", answer(driver, False), CHANGED)
    check.equal("the question once it is dismissed", answer(driver, True),
                "Reload sound 1 as it is now, leaving this page's changes?")
    until(driver, lambda d: message(d) == "sound 1 reloaded", "the reload")
    with open(other, "rb") as f:
        check.equal("the notes shown once reloaded, against sndgame -p's", rects(driver), object_sounding(f.read()))
    check.equal("the title once reloaded", title(driver), "game: sound 1 - sndstudio")

    add_note(driver, 2, 50)
    put(sndgame, 1, one)
    keys(driver, Keys.CONTROL, "s")
    answer(driver, True)
    until(driver, lambda d: message(d) == "saved as sound 1", "the save over")
    check.equal("sound 1's notes that sound once saved over, against those shown", sounding(sndgame, 1), rects(driver))


def tab(driver, check):
    url, sndgame = ARGS[:2]
    first, second = two_tabs(driver, url, url)
    add_note(driver, 3, 30)
    driver.switch_to.window(first)
    add_note(driver, 3, 150)
    keys(driver, Keys.CONTROL, "s")
    until(driver, lambda d: message(d) == "saved as sound 1" and not title(d).startswith("* "), "the first tab's save")
    by_first = extracted(sndgame, 1)
    driver.switch_to.window(second)
    keys(driver, Keys.CONTROL, "s")
    check.equal("the second tab's question of Ctrl+S", answer(driver, False), CHANGED)
    answer(driver, False)
    until(driver, lambda d: message(d).startswith("not saved"), "the second tab's save not made")
    check.equal("the second tab's message", message(driver), "not saved: sound 1 has changed since it was opened")
    check.that("sound 1 as the first tab saved it", extracted(sndgame, 1) == by_first)


def taken(driver, check):
    url, sndgame, _, other = ARGS
    driver.get(url)
    opened(driver, "sound 1")
    driver.find_element(By.ID, "new").click()
    until(driver, lambda d: message(d) == "a new sound", "a new sound")
    free = field(driver, "number")
    add_note(driver, 1, 50)
    put(sndgame, int(free), other)
    keys(driver, Keys.CONTROL, "s")
    check.equal("the question of Ctrl+S", answer(driver, False), "Sound 0 exists now. Save this page's sound over it?")
    until(driver, lambda d: message(d).startswith("not saved"), "the save into a taken number not made")
    with open(other, "rb") as f:
        check.that(f"sound {free} as sndgame -p put it", extracted(sndgame, int(free)) == f.read())


def draft(driver, check):
    url, sndgame = ARGS
    driver.get(url)
    opened(driver, "sound 1")
    check.equal("the title as sound 1 opens", title(driver), "game: sound 1 - sndstudio")
    add_note(driver, 2, 50)
    edited = rects(driver)
    check.equal("the title once edited", title(driver), "* game: sound 1 - sndstudio")
    check.equal("the drafts kept", driver.execute_script(DRAFTS), ["sndstudio-draft:game:1"])
    check.equal("whether the page has the browser ask before the reload", reload_page(driver), True)
    asked = answer(driver, True)
    check.that("the question once reloaded, 'Sound 1 has changes kept in this browser from ...'",
               asked.startswith("Sound 1 has changes kept in this browser from "), asked)
    until(driver, lambda d: message(d) == "sound 1: the draft restored", "the draft restored")
    check.equal("the notes shown once restored, against those edited", rects(driver), edited)
    check.equal("the title once restored", title(driver), "* game: sound 1 - sndstudio")
    keys(driver, Keys.CONTROL, "s")
    until(driver, lambda d: message(d) == "saved as sound 1", "the save")
    check.equal("the title once saved", title(driver), "game: sound 1 - sndstudio")
    check.equal("the drafts kept once saved", driver.execute_script(DRAFTS), [])
    check.equal("sound 1's notes that sound, against those edited", sounding(sndgame, 1), edited)

    # Deleted, the page holds the only copy: unsaved, asked before it leaves it, kept.
    driver.find_element(By.ID, "delete").click()
    answer(driver, True)
    until(driver, lambda d: message(d) == "deleted sound 1", "the delete")
    check.equal("the title once deleted", title(driver), "* game: a new sound - sndstudio")
    driver.find_element(By.CSS_SELECTOR, '#sounds div[data-number="2"]').click()
    asked = answer(driver, False)
    check.that("the question of sound 2 clicked, 'The sound has changes that are not saved. ...'",
               asked.startswith("The sound has changes that are not saved."), asked)
    check.equal("the notes shown once leaving is dismissed", rects(driver), edited)
    check.equal("whether the page has the browser ask before the reload of the deleted", reload_page(driver), True)
    answer(driver, True)
    until(driver, lambda d: message(d) == "a new sound: the draft restored", "the deleted sound's draft restored")
    check.equal("#number once restored", field(driver, "number"), "1")
    keys(driver, Keys.CONTROL, "s")
    until(driver, lambda d: message(d) == "saved as sound 1", "the save")
    check.equal("sound 1's notes that sound saved again, against those edited", sounding(sndgame, 1), edited)
    check.equal("the drafts kept at the end", driver.execute_script(DRAFTS), [])


def small(driver, check):
    url, = ARGS
    driver.get(url)
    opened(driver, "sound 1")
    grid_set(driver, 5)
    # Moved, not lengthened: [start, ticks] after.
    for start, ticks_moved, wanted in ((120, 10, [130, 1]), (140, -5, [135, 2])):
        note = note_rect(driver, 1, start)
        ticks = int(note.get_attribute("data-ticks"))
        drag(driver, note, ticks_moved)
        moved = until(driver, lambda d: d.find_elements(
            By.CSS_SELECTOR, f'rect.note.selected[data-channel="1"]:not([data-start="{start}"])'), "the note moved")[0]
        check.equal(f"the note of {ticks} ticks at {start} dragged by its middle, [start, ticks]",
                    [int(moved.get_attribute("data-start")), int(moved.get_attribute("data-ticks"))], wanted)
    drag(driver, note_rect(driver, 1, 90), 10, end=True)
    # Drawn 12 px wide or more: its end lengthens it.
    check.equal("the ticks of the note at 90 once its end is dragged 10",
                int(note_rect(driver, 1, 90).get_attribute("data-ticks")), 40)


def rows(driver, check):
    url, = ARGS
    driver.get(url)
    opened(driver, "sound 1")
    driver.find_element(By.ID, "new").click()
    until(driver, lambda d: message(d) == "a new sound", "a new sound")
    check.equal("#size of a new sound", driver.find_element(By.ID, "size").text, "16 / 65,535 bytes")
    # Each on its key's row, in the grid's step (15 ticks: a sound of no
    # notes) from tick 15, then from 45.
    counts = {}
    for name, key, tick in (("C4", 60, 22.5), ("A4", 69, 52.5)):
        add_note(driver, 1, tick, key)
        counts[name] = int(field(driver, "count"))
    # Two notes and the rests before them.
    check.equal("#size with two notes", driver.find_element(By.ID, "size").text, "36 / 65,535 bytes")
    raised = driver.find_element(By.CSS_SELECTOR, "rect.note.selected")
    raised_start = int(raised.get_attribute("data-start"))
    drag(driver, raised, rows=1)
    counts["A#4"] = int(field(driver, "count"))
    # As sndpack compiles f, 261.63 and f, 440 (and 466.16).
    check.equal("#count of each note put on a row", counts, {"C4": 428, "A4": 254, "A#4": 240})

    # The inspector: a field emptied or past its range changes nothing.
    for name, text in (("hz", ""), ("count", ""), ("count", "2000"), ("ticks", ""), ("ticks", "0"), ("att", "16")):
        state = lambda: ([field(driver, n) for n in ("count", "att", "ticks")], rects(driver))
        before = state()
        typed(driver, name, text)
        check.equal(f"#{name} set to {text!r}: [#count, #att, #ticks] and the notes", state(), before)
        check.that(f"#{name} set to {text!r}: the field shows a value", field(driver, name) != "", field(driver, name))
    typed(driver, "ticks", "40")
    check.equal("the selected note's data-ticks once #ticks is 40",
                int(driver.find_element(By.CSS_SELECTOR, "rect.note.selected").get_attribute("data-ticks")), 40)

    driver.execute_script("document.activeElement.blur();")
    keys(driver, Keys.ESCAPE)
    check.equal("after Esc: the notes selected, #count, #count disabled",
                {"selected": len(driver.find_elements(By.CSS_SELECTOR, "rect.note.selected")),
                 "count": field(driver, "count"), "disabled": not driver.find_element(By.ID, "count").is_enabled()},
                {"selected": 0, "count": "", "disabled": True})
    note_rect(driver, 1, raised_start).click()
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "rect.note.selected"), "a note selected")
    for _ in range(3):
        keys(driver, Keys.CONTROL, "z")
    check.equal("after three Ctrl+Z: the notes, #count, #hz, #count disabled",
                {"notes": len(rects(driver)), "count": field(driver, "count"), "hz": field(driver, "hz"),
                 "disabled": not driver.find_element(By.ID, "count").is_enabled()},
                {"notes": 1, "count": "", "hz": "", "disabled": True})


def damaged(driver, check):
    url, sndgame = ARGS
    driver.get(url)
    opened(driver, "sound 1")
    check.equal("the list as the game opens, [number, class, clear buttons]", driver.execute_script(
        "return [...document.querySelectorAll('#sounds > div')].map((div) =>"
        " [div.dataset.number, div.className, div.querySelectorAll('button.clear').length]);"),
        [["1", "current", 0], ["2", "", 0], ["3", "", 0], ["4", "fault", 1]])
    add_note(driver, 2, 50)
    keys(driver, Keys.CONTROL, "s")
    refused = until(driver, lambda d: "damaged" in message(d) and message(d), "the save refused")
    check.that("the message of the save, 'the game is damaged, nothing changed'",
               "the game is damaged, nothing changed" in refused, refused)
    driver.find_element(By.CSS_SELECTOR, "#sounds div.fault button.clear").click()
    asked = answer(driver, True)
    check.that("the question of the clear, 'Clear the damaged entry of sound 4 (...'",
               asked.startswith("Clear the damaged entry of sound 4 ("), asked)
    until(driver, lambda d: message(d).startswith("cleared"), "the entry cleared")
    check.equal("the message once cleared", message(driver), "cleared sound 4")
    check.equal("the list once cleared", driver.execute_script(
        "return [...document.querySelectorAll('#sounds > div')].map((div) => div.dataset.number);"), ["1", "2", "3"])
    keys(driver, Keys.CONTROL, "s")
    until(driver, lambda d: message(d) == "saved as sound 1", "the save")
    check.equal("sound 1's notes that sound, against those shown", sounding(sndgame, 1), rects(driver))


def dialog(driver, check):
    url, sndimport, midi = ARGS
    driver.get(url)
    opened(driver, "sound 1")
    before = rects(driver)
    import_dialog(driver, midi)
    # tune.mid: twelve notes of melody, six of bass, 24 of chords, 24 drums.
    check.equal("the dialog's rows", driver.execute_script(
        "return [...document.querySelectorAll('#import-channels tr')].map((tr) => [...tr.cells].map((cell) =>"
        " cell.querySelector('select')?.value ?? cell.textContent));"),
        [["MIDI channel", "notes", "feeds"], ["1", "12", "tones"], ["2", "6", "tones"], ["3", "24", "tones"],
         ["10 (drums)", "24", "noise"]])
    step, arrange = driver.find_element(By.ID, "import-step"), driver.find_element(By.ID, "import-arrange")
    enabled = [step.is_enabled()]
    arrange.click()
    enabled.append(step.is_enabled())
    arrange.click()
    enabled.append(step.is_enabled())
    check.equal("#import-step enabled as opened, with Arrange, without", enabled, [False, True, False])
    typed(driver, "import-transpose", "60")
    driver.find_element(By.ID, "import-go").click()
    said = lambda d: d.find_element(By.ID, "import-said").text
    refused = until(driver, lambda d: said(d).startswith("not imported") and said(d), "the refusal")
    out = subprocess.run([sndimport, "-i", midi, "-o", "x.aso", "-t", "60"], cwd=WORK, capture_output=True,
                         text=True).stdout
    check.equal("#import-said of a transposition of 60, against sndimport's", refused,
                "not imported: " + (lines_said(out) or [""])[0])
    check.equal("the dialog open after the refusal", import_dialog_open(driver), True)
    driver.find_element(By.ID, "import-cancel").click()
    until(driver, lambda d: not import_dialog_open(d), "the dialog closed")
    check.equal("the notes and the message after Cancel", [rects(driver), message(driver)], [before, "sound 1"])


# Each choice of the dialog, on a file of WORK: the feeds chosen in turn
# ([MIDI channel, feed]), and #import-transpose, Arrange and #import-step
# where given; then sndimport's options for the same.
IMPORTS = [
    ("tune.mid", {"feeds": [[3, "tone1"], [1, "tone2"], [2, "none"], [10, "none"]]}, ["-m", "3/1/", "-n", "0"]),
    ("tune.mid", {"feeds": [[3, "noise"]], "transpose": "5"}, ["-n", "3", "-t", "5"]),
    ("ballad.mid", {"feeds": [[1, "tone3"], [2, "tone1"]]}, ["-m", "2/3/1"]),
    ("ballad.mid", {"transpose": "-12", "arrange": True, "step": "2"}, ["-t", "-12", "-A", "-s", "2"]),
    ("ballad.mid", {}, []),
    ("scale.vgm", {"transpose": "7"}, ["-t", "7"]),
]


def imports(driver, check):
    url, sndgame, sndimport = ARGS
    driver.get(url)
    opened(driver, "sound 1")
    for number, (name, choice, options) in enumerate(IMPORTS, start=20):
        label, path = " ".join([name] + options), os.path.join(WORK, name)
        import_dialog(driver, path)
        for channel, feed in choice.get("feeds", []):
            Select(driver.find_element(By.CSS_SELECTOR, f'select[data-midi="{channel}"]')).select_by_value(feed)
        if "transpose" in choice:
            typed(driver, "import-transpose", choice["transpose"])
        if choice.get("arrange"):
            driver.find_element(By.ID, "import-arrange").click()
        if "step" in choice:
            typed(driver, "import-step", choice["step"])
        driver.find_element(By.ID, "import-go").click()
        until(driver, lambda d: not import_dialog_open(d), f"the import of {label}")
        said = message(driver)
        save_as(driver, number)
        made = subprocess.run([sndimport, "-i", path, "-o", "made.aso"] + options, cwd=WORK, capture_output=True,
                              text=True)
        if not check.equal(f"{label}: sndimport's status", made.returncode, 0):
            continue
        wanted = "imported " + name
        for notice in lines_said(made.stdout):
            wanted += (":\n" if ":" not in wanted else "\n") + notice
        check.equal(f"{label}: the message of the import", said, wanted)
        with open(os.path.join(WORK, "made.aso"), "rb") as f:
            object_made = f.read()
        saved = extracted(sndgame, number)
        check.that(f"{label}: sound {number} as sndgame -x gives it, against sndimport's", saved == object_made,
                   {"saved bytes": saved and len(saved), "sndimport's": len(object_made)})


def rebuild(driver, check):
    url, file_url, held, unused = ARGS[0], ARGS[1], int(ARGS[2]), int(ARGS[3])
    vol = lambda d: d.find_element(By.ID, "vol").text
    shown = lambda d: [d.find_element(By.ID, name).is_displayed() for name in ("vol", "rebuild")]
    driver.get(url)
    opened(driver, "sound 1")
    vol_opened = vol(driver)
    check.equal("#vol as the game opens", vol_opened, f"VOL files: {held:,} bytes in use, {unused:,} unused")
    check.equal("[#vol, #rebuild] shown", shown(driver), [True, True])
    asked = (f"Rebuild the VOL files? Only the resources the directories name are kept; {unused:,} unused bytes"
             " come back.")
    before = game_files()
    for how in ("question-cancel", "esc"):
        driver.execute_script("document.getElementById('message').textContent = '';")
        driver.find_element(By.ID, "rebuild").click()
        text, native = asked_in_page(driver, how)
        until(driver, lambda d: message(d) == "not rebuilt", "the rebuild not made")
        check.equal(f"Rebuild answered by {how}: the question, the browser's own dialog open, #vol, the game unchanged",
                    [text, native, vol(driver), game_files() == before], [asked, False, vol_opened, True])

    driver.find_element(By.ID, "rebuild").click()
    check.equal("Rebuild accepted: the question, the browser's own dialog open",
                list(asked_in_page(driver, "question-ok")), [asked, False])
    said = until(driver, lambda d: message(d).startswith("rebuilt") and message(d), "the rebuild")
    check.equal("the message of the rebuild", said, f"rebuilt the VOL files: {held + unused:,} bytes, now {held:,}")
    check.equal("#vol once rebuilt", until(driver, lambda d: vol(d) != vol_opened and vol(d), "#vol drawn again"),
                f"VOL files: {held:,} bytes in use, 0 unused")
    check.equal("the list once rebuilt", [int(div.get_attribute("data-number"))
                                          for div in driver.find_elements(By.CSS_SELECTOR, "#sounds > div")], [1, 2])
    sizes_before, sizes_after = sizes(before), sizes(game_files())
    check.equal("the bytes of VOL.0 and VOL.1 before", sizes_before.get("VOL.0", 0) + sizes_before.get("VOL.1", 0),
                held + unused)
    check.equal("the bytes of VOL.0 after", sizes_after.get("VOL.0"), held)
    check.that("VOL.1 gone after", "VOL.1" not in sizes_after, sorted(sizes_after))

    driver.get(file_url)
    opened(driver, "sound 0")
    check.equal("[#vol, #rebuild] shown in a file's studio", shown(driver), [False, False])


CASES = {"edit": edit, "tabs": tabs, "long": long, "mono": mono, "numbers": numbers, "changed": changed, "tab": tab,
         "taken": taken, "draft": draft, "small": small, "rows": rows, "damaged": damaged, "dialog": dialog,
         "imports": imports, "rebuild": rebuild}


def main():
    case_run(browser(CHROMIUM, WORK), lambda driver, check: CASES[CASE](driver, check), severe)


if __name__ == "__main__":
    main()
