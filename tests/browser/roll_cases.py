#!/usr/bin/env python3
"""roll_cases.py CHROMIUM WORK SCENARIO URL SNDGAME: edits sound 1 of the
game WORK/game on the studio's piano roll in headless chromium
(python3-selenium, chromium-driver) as a person would, saves it with Ctrl+S
and prints what it saw as JSON: "severe", every message the browser logged
as SEVERE; "shown", the notes the roll shows at the end, each [channel,
start, ticks, row] (row: the MIDI key of the pitch axis' key beside a tone
note, the number of the noise row beside a noise note); "saved", the notes
that sound in sound 1 as sndgame -x gives it after the save, each [channel,
start, ticks, pitch] (pitch: a tone's count, the noise's three low bits);
and what the scenario saw besides, its notes as [channel, start, ticks].

  select: a rectangle dragged with Ctrl from tone 1's top row to tone 2's
      bottom row over ticks 35 to 95, then one with Ctrl+Shift from tone
      3's top row to the noise's bottom row over ticks 5 to 10
      ("selected": the selection after each); Delete.
  ruler: a drag from the ruler over tick 35 down to tone 2's bottom row
      over tick 95 ("cursor": #cursor's data-tick after), then one with
      Shift along the ruler over ticks 5 to 10 ("selected" after each);
      Delete.
  draw: a drag in tone 3's empty stretch on the row of MIDI key 64 from
      tick 65 to 88 and on to 112 ("growing": tone 3's rects before the
      release at each), released there ("drawn" after); Ctrl+Z
      ("undone"), Ctrl+Shift+Z.
  shift_draw: a drag with Shift in tone 1's rest on key 72's row from
      tick 62.3 to 84.7.
  click: tone 3's note clicked and its #ticks set to 45, then a click in
      its lane over tick 100 on key 64's row ("added": the selection).
  touching: clicks in tone 3's lane over ticks 70 and 100 on key 64's
      row; "gaps": at each zoom (opened, after + and after + again), [px
      tick, px from the end of tone 3's note at 60 to its next's start,
      px from tone 1's note at 0 to its next, another pitch].
  att15: tone 2's note at 30 clicked and its #att set to 15, then clicks
      in its lane over ticks 100 and 40 on key 65's row ("att": #att
      after each).
  fields: tone 1's note at 30 clicked, #count clicked, tone 1's note at
      90 clicked, Delete; tone 2's note at 60 clicked, #grid clicked, the
      ruler clicked over tick 61, Delete ("focus": the focused element's
      tag after each click on the roll).
  move: tone 1's note at 30, tone 2's at 30 and the noise's selected (a
      click, Shift+clicks), tone 1's dragged a grid step later and two rows
      up ("step": the grid's ticks; "selected" after).
  transpose: tone 1's note at 30 selected, then ArrowUp, ArrowDown,
      Shift+ArrowUp, Shift+ArrowDown ("counts": #count after each); Ctrl+A
      and ArrowUp.
  paste: tone 1's note at 30 and tone 2's at 60 copied (Ctrl+C), the ruler
      clicked over tick 91 ("cursor": #cursor's data-tick after), Ctrl+V
      ("selected" after).
  lane: tone 1's note at 0 dragged straight down onto tone 2's row of MIDI
      key 69.
  zoom: "scales", the rects as [start, ticks, x, width] once opened, after
      a Ctrl+wheel up over the roll, after +, - and #fit; "view_px", the
      width of the roll the box shows.
  typed: tone 3's note clicked (its lane the active one), Esc, the ruler
      clicked over tick 61, #keys on, #octave 4, then Z, S, X, Q
      ("cursors": #cursor's data-tick before and after each); the last
      note a tick later (Shift+ArrowRight), #keys off, Q ("quantized": the
      selection before and after).
  help: Ctrl+A, ? ("open": #help is; "text": its text), Delete with the
      help open, ? ("closed_by_question"), #helpbutton, Esc
      ("closed_by_esc")."""
import os
import subprocess
import sys

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from page_drive import DRAWN_X, browser, drive, keys, message, object_notes, until

CHROMIUM, WORK, SCENARIO, URL, SNDGAME = sys.argv[1:6]


# --- The browser, the keys and the mouse ---------------------------------









def pointer(driver, points, held=(), press=True, release=True):
    """The mouse pressed at the first of points (the viewport's CSS px),
    moved through the others and released there, the keys held (a key or
    several) held; with press unset the mouse is moved from where it is,
    held, and with release unset left pressed."""
    actions = ActionBuilder(driver, duration=0)
    mouse, keyboard = actions.pointer_action, actions.key_action
    held = (held,) if isinstance(held, str) else held
    for key in held:
        keyboard.key_down(key)
        mouse.pause(0)
    steps = [lambda: mouse.move_to_location(*points[0])] + ([mouse.pointer_down] if press else [])
    steps += [lambda p=p: mouse.move_to_location(*p) for p in points[1:]] + ([mouse.pointer_up] if release else [])
    for step in steps:
        step()
        keyboard.pause(0)
    for key in reversed(held):
        keyboard.key_up(key)
        mouse.pause(0)
    actions.perform()


def click(driver, point, held=()):
    pointer(driver, [point], held)


def dialog_open(driver, name):
    return driver.execute_script("return document.getElementById(arguments[0]).open;", name)


def field(driver, name):
    return driver.find_element(By.ID, name).get_attribute("value")


def typed(driver, name, text):
    """The field's text replaced as a person does, and the field left."""
    box = driver.find_element(By.ID, name)
    box.click()
    box.send_keys(Keys.CONTROL, "a")
    box.send_keys(text, Keys.TAB)
    driver.execute_script("document.activeElement.blur();")


# --- What the roll shows, and where -------------------------------------

def note_css(channel, start):
    return f'rect.note[data-channel="{channel}"][data-start="{start}"]'


def notes(driver, css="rect.note"):
    """The rects of css as [channel, start, ticks], in order."""
    return sorted(driver.execute_script(
        "return [...document.querySelectorAll(arguments[0])].map((r) =>"
        " [Number(r.dataset.channel), Number(r.dataset.start), Number(r.dataset.ticks)]);", css))


def selected(driver):
    return notes(driver, "rect.note.selected")


def shown(driver):
    """Every rect.note as [channel, start, ticks, row], row read from the
    pitch axis beside the rect's middle."""
    return sorted(driver.execute_script("""
        const rows = [...document.querySelectorAll('rect.key, rect.noiserow')].map((k) =>
          [k.dataset.channel, k.getBoundingClientRect(), Number(k.dataset.key ?? k.dataset.row)]);
        return [...document.querySelectorAll('rect.note')].map((r) => {
          const box = r.getBoundingClientRect(), y = box.top + box.height / 2;
          const row = rows.find(([c, k]) => c === r.dataset.channel && k.top <= y && y < k.bottom);
          return [Number(r.dataset.channel), Number(r.dataset.start), Number(r.dataset.ticks), row ? row[2] : null];
        });"""))


def edited(driver, action, what):
    """action() done, and waited for until the rects differ."""
    before = shown(driver)
    action()
    until(driver, lambda d: shown(d) != before, what)


def middle_of(driver, css):
    """The viewport's point at the middle of the first element of css."""
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, css), css)
    return tuple(round(v) for v in driver.execute_script(
        "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
        "return [r.left + r.width / 2, r.top + r.height / 2];", css))


def tick_px(driver):
    return float(driver.find_element(By.ID, "roll").get_attribute("data-tick-px"))


def tick_x(driver, tick):
    """The viewport's x of a tick on the roll."""
    left = driver.execute_script("return document.getElementById('roll').getBoundingClientRect().left;")
    return round(left + tick * tick_px(driver))


def row_y(driver, channel, which):
    """The viewport's y of the middle of a lane's "top" or "bottom" row, as
    the pitch axis lays its rows out."""
    return round(driver.execute_script(
        "const c = arguments[0], rows = [...document.querySelectorAll("
        "'rect.key[data-channel=\"' + c + '\"], rect.noiserow[data-channel=\"' + c + '\"]')]"
        ".map((k) => k.getBoundingClientRect()).sort((a, b) => a.top - b.top);"
        "const r = arguments[1] === 'top' ? rows[0] : rows[rows.length - 1];"
        "return r.top + r.height / 2;", channel, which))


def key_y(driver, channel, key):
    """The viewport's y of the middle of a tone lane's row of a MIDI key."""
    return middle_of(driver, f'rect.key[data-channel="{channel}"][data-key="{key}"]')[1]


def ruler_y(driver):
    return middle_of(driver, "#ruler")[1]


def focused(driver):
    return driver.execute_script("return document.activeElement.tagName;")


def cursor(driver):
    return int(driver.find_element(By.ID, "cursor").get_attribute("data-tick"))


def ruler_click(driver, tick):
    """A click on the time ruler over tick; waits for the cursor to move,
    and gives where it is."""
    was = cursor(driver)
    click(driver, (tick_x(driver, tick), ruler_y(driver)))
    return until(driver, lambda d: cursor(d) != was and cursor(d), "the cursor moved")


# --- What the game holds -------------------------------------------------

def extracted(number):
    """Sound number of WORK/game as sndgame -x gives it: its bytes."""
    out = os.path.join(WORK, f"x{number}.aso")
    subprocess.run([SNDGAME, "-g", "game", "-x", str(number), "-o", out], cwd=WORK, check=True, capture_output=True)
    with open(out, "rb") as f:
        return f.read()


# --- The scenarios -------------------------------------------------------

def select(driver, seen):
    pointer(driver, [(tick_x(driver, 35), row_y(driver, 1, "top")), (tick_x(driver, 95), row_y(driver, 2, "bottom"))],
            Keys.CONTROL)
    seen["selected"] = [until(driver, selected, "the rectangle's selection")]
    pointer(driver, [(tick_x(driver, 5), row_y(driver, 3, "top")), (tick_x(driver, 10), row_y(driver, 4, "bottom"))],
            (Keys.CONTROL, Keys.SHIFT))
    seen["selected"].append(until(driver, lambda d: selected(d) != seen["selected"][0] and selected(d),
                                  "the selection added to"))
    edited(driver, lambda: keys(driver, Keys.DELETE), "the selection deleted")


def ruler_select(driver, seen):
    pointer(driver, [(tick_x(driver, 35), ruler_y(driver)), (tick_x(driver, 95), row_y(driver, 2, "bottom"))])
    seen["selected"] = [until(driver, selected, "the ruler's rectangle's selection")]
    seen["cursor"] = cursor(driver)
    pointer(driver, [(tick_x(driver, 5), ruler_y(driver)), (tick_x(driver, 10), ruler_y(driver))], Keys.SHIFT)
    seen["selected"].append(until(driver, lambda d: selected(d) != seen["selected"][0] and selected(d),
                                  "the selection added to"))
    edited(driver, lambda: keys(driver, Keys.DELETE), "the selection deleted")


def draw(driver, seen):
    y, lane = key_y(driver, 3, 64), 'rect.note[data-channel="3"]'
    pointer(driver, [(tick_x(driver, 65), y), (tick_x(driver, 88), y)], release=False)
    seen["growing"] = [until(driver, lambda d: len(notes(d, lane)) == 2 and notes(d, lane), "the note drawn")]
    pointer(driver, [(tick_x(driver, 112), y)], press=False, release=False)
    seen["growing"].append(until(driver, lambda d: notes(d, lane) != seen["growing"][0] and notes(d, lane),
                                 "the note grown"))
    pointer(driver, [(tick_x(driver, 112), y)], press=False)
    seen["drawn"] = notes(driver, lane)
    edited(driver, lambda: keys(driver, Keys.CONTROL, "z"), "the note undone")
    seen["undone"] = notes(driver, lane)
    edited(driver, lambda: keys(driver, Keys.CONTROL, Keys.SHIFT, "z"), "the note redone")


def shift_draw(driver, seen):
    y = key_y(driver, 1, 72)
    edited(driver, lambda: pointer(driver, [(tick_x(driver, 62.3), y), (tick_x(driver, 84.7), y)], Keys.SHIFT),
           "the note drawn")


def click_note(driver, seen):
    click(driver, middle_of(driver, note_css(3, 0)))
    until(driver, lambda d: field(d, "ticks") == "60", "the note inspected")
    typed(driver, "ticks", "45")
    until(driver, lambda d: notes(d, 'rect.note[data-channel="3"]') == [[3, 0, 45]], "the note shortened")
    edited(driver, lambda: click(driver, (tick_x(driver, 100), key_y(driver, 3, 64))), "the note added")
    seen["added"] = selected(driver)


GAPS = DRAWN_X + """
const rect = (c, start) => document.querySelector(`rect.note[data-channel="${c}"][data-start="${start}"]`);
const after = (c, start) => {
  const [x, width] = drawnX(rect(c, start)), [next] = drawnX(rect(c, start + Number(rect(c, start).dataset.ticks)));
  return next - x - width;
};
return [after(3, 60), after(1, 0)];
"""


def gaps(driver):
    """[px a tick, px from tone 3's note at 60 to the next rect's start,
    px from tone 1's note at 0 to the next]."""
    return [tick_px(driver)] + driver.execute_script(GAPS)


def touching(driver, seen):
    for tick in (70, 100):
        edited(driver, lambda: click(driver, (tick_x(driver, tick), key_y(driver, 3, 64))), f"the note at {tick}")
    seen["gaps"] = [gaps(driver)]
    for _ in range(2):
        was = tick_px(driver)
        keys(driver, "+")
        until(driver, lambda d: tick_px(d) != was, "the zoom")
        seen["gaps"].append(gaps(driver))


def att15(driver, seen):
    click(driver, middle_of(driver, note_css(2, 30)))
    until(driver, lambda d: field(d, "att") == "3", "the note inspected")
    edited(driver, lambda: typed(driver, "att", "15"), "the note silenced")
    seen["att"] = []
    for tick in (100, 40):
        edited(driver, lambda: click(driver, (tick_x(driver, tick), key_y(driver, 2, 65))), f"the note at {tick}")
        seen["att"].append(int(field(driver, "att")))


def fields(driver, seen):
    seen["focus"] = []
    click(driver, middle_of(driver, note_css(1, 30)))
    until(driver, lambda d: field(d, "count") == "200", "the note inspected")
    driver.find_element(By.ID, "count").click()
    click(driver, middle_of(driver, note_css(1, 90)))
    until(driver, lambda d: field(d, "count") == "98", "the other note inspected")
    seen["focus"].append(focused(driver))
    edited(driver, lambda: keys(driver, Keys.DELETE), "the note deleted")
    click(driver, middle_of(driver, note_css(2, 60)))
    until(driver, lambda d: field(d, "count") == "320", "tone 2's note inspected")
    driver.find_element(By.ID, "grid").click()
    ruler_click(driver, 61)
    seen["focus"].append(focused(driver))
    edited(driver, lambda: keys(driver, Keys.DELETE), "tone 2's note deleted")


def move(driver, seen):
    click(driver, middle_of(driver, note_css(1, 30)))
    click(driver, middle_of(driver, note_css(2, 30)), Keys.SHIFT)
    click(driver, middle_of(driver, note_css(4, 0)), Keys.SHIFT)
    until(driver, lambda d: len(selected(d)) == 3, "three notes selected")
    seen["step"] = int(field(driver, "grid"))
    x, y = middle_of(driver, note_css(1, 30))
    row_px = float(driver.find_element(By.CSS_SELECTOR, note_css(1, 30)).get_attribute("height"))
    to = (x + round(seen["step"] * tick_px(driver)), round(y - 2 * row_px))
    edited(driver, lambda: pointer(driver, [(x, y), to]), "the selection moved")
    seen["selected"] = selected(driver)


def transpose(driver, seen):
    click(driver, middle_of(driver, note_css(1, 30)))
    until(driver, lambda d: field(d, "count"), "the note inspected")
    seen["counts"] = []
    for press in ((Keys.ARROW_UP,), (Keys.ARROW_DOWN,), (Keys.SHIFT, Keys.ARROW_UP), (Keys.SHIFT, Keys.ARROW_DOWN)):
        was = field(driver, "count")
        keys(driver, *press)
        seen["counts"].append(int(until(driver, lambda d: field(d, "count") != was and field(d, "count"),
                                        "the note transposed")))
    keys(driver, Keys.CONTROL, "a")
    until(driver, lambda d: selected(d) == notes(d), "every note selected")
    edited(driver, lambda: keys(driver, Keys.ARROW_UP), "every note transposed")


def paste(driver, seen):
    click(driver, middle_of(driver, note_css(1, 30)))
    click(driver, middle_of(driver, note_css(2, 60)), Keys.SHIFT)
    until(driver, lambda d: len(selected(d)) == 2, "two notes selected")
    keys(driver, Keys.CONTROL, "c")
    seen["cursor"] = ruler_click(driver, 91)
    edited(driver, lambda: keys(driver, Keys.CONTROL, "v"), "the paste")
    seen["selected"] = selected(driver)


def lane(driver, seen):
    x, y = middle_of(driver, note_css(1, 0))
    to = (x, middle_of(driver, 'rect.key[data-channel="2"][data-key="69"]')[1])
    edited(driver, lambda: pointer(driver, [(x, y), to]), "the note moved")


def scales(driver):
    """[start, ticks, x, width] of every note's rect, as drawn."""
    return driver.execute_script(
        DRAWN_X + "return [...document.querySelectorAll('rect.note')].map((r) => [Number(r.dataset.start),"
        " Number(r.dataset.ticks), ...drawnX(r)]);")


def zoom(driver, seen):
    seen["view_px"] = driver.execute_script(
        "return document.getElementById('rollbox').clientWidth - document.getElementById('axis').offsetWidth;")
    seen["scales"] = [scales(driver)]
    over = ScrollOrigin.from_viewport(tick_x(driver, 60), row_y(driver, 1, "top"))
    for step in (lambda: ActionChains(driver, duration=0).key_down(Keys.CONTROL).scroll_from_origin(over, 0, -100)
                 .key_up(Keys.CONTROL).perform(),
                 lambda: keys(driver, "+"), lambda: keys(driver, "-"),
                 lambda: driver.find_element(By.ID, "fit").click()):
        was = tick_px(driver)
        step()
        until(driver, lambda d: tick_px(d) != was, "the zoom")
        seen["scales"].append(scales(driver))


def typed_notes(driver, seen):
    click(driver, middle_of(driver, note_css(3, 0)))
    keys(driver, Keys.ESCAPE)
    seen["cursors"] = [ruler_click(driver, 61)]
    driver.find_element(By.ID, "keys").click()
    typed(driver, "octave", "4")
    for key in "zsxq":
        was = cursor(driver)
        keys(driver, key)
        seen["cursors"].append(until(driver, lambda d: cursor(d) != was and cursor(d), f"the note of {key}"))
    last = selected(driver)
    keys(driver, Keys.SHIFT, Keys.ARROW_RIGHT)
    seen["quantized"] = [until(driver, lambda d: selected(d) != last and selected(d), "the note a tick later")]
    driver.find_element(By.ID, "keys").click()
    keys(driver, "q")
    seen["quantized"].append(until(driver, lambda d: selected(d) != seen["quantized"][0] and selected(d),
                                   "the note quantized"))


def help_shown(driver, seen):
    keys(driver, Keys.CONTROL, "a")
    until(driver, lambda d: selected(d) == notes(d), "every note selected")
    keys(driver, "?")
    seen["open"] = until(driver, lambda d: dialog_open(d, "help"), "the help")
    seen["text"] = driver.find_element(By.ID, "help").text
    keys(driver, Keys.DELETE)
    keys(driver, "?")
    seen["closed_by_question"] = until(driver, lambda d: not dialog_open(d, "help"), "the help closed by ?")
    driver.find_element(By.ID, "helpbutton").click()
    until(driver, lambda d: dialog_open(d, "help"), "the help opened by its button")
    keys(driver, Keys.ESCAPE)
    seen["closed_by_esc"] = until(driver, lambda d: not dialog_open(d, "help"), "the help closed by Esc")


SCENARIOS = {"select": select, "ruler": ruler_select, "draw": draw, "shift_draw": shift_draw, "click": click_note,
             "touching": touching, "att15": att15, "fields": fields, "move": move, "transpose": transpose,
             "paste": paste, "lane": lane, "zoom": zoom, "typed": typed_notes, "help": help_shown}


def saved_after(scenario, stand_in=None):
    """scenario(driver, seen) run on sound 1 (stand_in, a script, run
    before the page's own), then what the roll shows and what the game
    holds once it is saved."""
    def work(driver, seen):
        if stand_in:
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": stand_in})
        driver.get(URL)
        until(driver, lambda d: message(d) == "sound 1" and notes(d), "sound 1 opened")
        scenario(driver, seen)
        seen["shown"] = shown(driver)
        keys(driver, Keys.CONTROL, "s")
        until(driver, lambda d: message(d) == "saved as sound 1", "the save")
        seen["saved"] = object_notes(extracted(1))
    drive(browser(CHROMIUM, WORK, height=1400), work)  # tall enough to show every lane of the roll


def main():
    saved_after(SCENARIOS[SCENARIO])


if __name__ == "__main__":
    main()
