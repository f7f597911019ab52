#!/usr/bin/env python3
"""roll_cases.py CHROMIUM WORK CASE URL SNDGAME: the studio's piano roll in
headless chromium (python3-selenium, chromium-driver), each case editing
sound 1 of the game WORK/game (SOUND's notes) as a person would, ended by
a save (Ctrl+S) after which sndgame -x finds exactly the notes the roll
shows, on the rows it shows them; prints what did not hold as page_drive's
case_run does.

  select: a Ctrl-drag selects what its rectangle touches in every lane it
      crosses, and Ctrl+Shift adds to it; Delete takes it away.
  ruler: a drag from the ruler sets the cursor and selects, and one along
      it with Shift selects in every lane.
  draw: a drag in an empty stretch draws one note growing from the press
      to the release, as one undo step.
  shift_draw: a Shift-drag draws a note from the tick pressed to the tick
      released.
  click: a click in an empty stretch adds a note a grid step long, not as
      long as the last set.
  touching: two touching notes of one pitch are drawn a px apart at every
      zoom.
  att15: clicks after a note set to attenuation 15 add notes that sound.
  roll_focus: a click on the roll takes the keys from a field.
  ruler_focus: a click on the ruler takes the keys from a field.
  move: a dragged note moves the whole selection by the same steps and rows.
  transpose: the arrows transpose by semitones and octaves to the nearest
      count.
  paste: a paste lays the copied notes at the cursor, each in its own
      channel.
  lane: a note dragged into another tone lane goes to its channel.
  zoom: every zoom draws every note at one scale, and #fit shows the whole
      sound.
  typed: the keys played as a piano type notes at the cursor, and Q
      quantizes with the keys off.
  help: the help lists the keys and holds them while it is open."""
import math
import os
import subprocess
import sys

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from page_drive import DRAWN_X, browser, case_run, field, keys, message, middle_of, object_notes, tick_px, tick_x, until

CHROMIUM, WORK, CASE, URL, SNDGAME = sys.argv[1:6]

# The notes of sound 1 that sound, each [channel, start, ticks, pitch]: a
# tone's count, the noise's low three bits (4 for white, and the rate).
# Most last 30 ticks: the grid's step.
SOUND = [[1, 0, 30, 254], [1, 30, 30, 200], [1, 90, 30, 98], [2, 30, 30, 300], [2, 60, 30, 320], [3, 0, 60, 400],
         [4, 0, 40, 6]]

# The counts of equal-tempered keys: round(111860 / hertz).
C4, Db4, D4, E4, F4, C5 = 428, 404, 381, 339, 320, 214

FREQUENCY = 111860.0  # Hz x count: a tone of count n sounds at FREQUENCY / n Hz
MOST_COUNT = 0x3FF
NOISE = 4  # the noise's channel
WHITE, RATE = 0x04, 0x03  # a noise note's bits: white, and its rate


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


# --- Pitches, rows and the notes wanted ----------------------------------

def key_of(count):
    """The MIDI key nearest in cents a count's pitch, FREQUENCY / count Hz,
    found by trying each key's equal-tempered pitch from A4 = 440 Hz."""
    hz = FREQUENCY / count
    return min(range(256), key=lambda key: abs(1200 * math.log2(hz / (440 * 2 ** ((key - 69) / 12)))))


def transposed(count, semitones):
    """The count whose pitch lies nearest (ties: the smaller count) to
    count's times 2^(semitones / 12)."""
    hz = FREQUENCY / count * 2 ** (semitones / 12)
    return min(range(1, MOST_COUNT + 1), key=lambda n: abs(FREQUENCY / n - hz))


def noise_row(bits):
    """The noise lane's row of a noise note's low bits: the white rates,
    then the periodic ones."""
    return (0 if bits & WHITE else RATE + 1) + (bits & RATE)


def sound_with(gone=(), added=()):
    """SOUND less the notes that start where one of gone ([channel, start,
    ...]) does, with added, in order."""
    return sorted([n for n in SOUND if not any(g[:2] == n[:2] for g in gone)] + [list(n) for n in added])


def sounding(channels, start, end):
    """[channel, start, ticks] of SOUND's notes of channels that sound
    somewhere from tick start to tick end."""
    return [n[:3] for n in SOUND if n[0] in channels and n[1] < end and n[1] + n[2] > start]


def saved_as_shown(driver, check, rows=True):
    """Ctrl+S, then sound 1's notes that sound as sndgame -x gives them,
    each [channel, start, ticks, pitch]; each checked to be a rect the roll
    showed before the save, the same [channel, start, ticks] and (rows set)
    on the row of its pitch: the key nearest a tone's, the noise's row of
    its bits."""
    rects = shown(driver)
    keys(driver, Keys.CONTROL, "s")
    until(driver, lambda d: message(d) == "saved as sound 1", "the save")
    saved = object_notes(extracted(1))
    check.equal("how many rects the roll shows, and how many notes saved", len(rects), len(saved))
    for rect, note in zip(rects, saved):
        check.equal(f"[channel, start, ticks] of the rect of the note saved as {note}", rect[:3], note[:3])
        if rows:
            row = noise_row(note[3]) if note[0] == NOISE else key_of(note[3])
            check.equal(f"the row of the rect of the note saved as {note}", rect[3], row)
    return saved


# --- The cases -----------------------------------------------------------

def select(driver, check):
    pointer(driver, [(tick_x(driver, 35), row_y(driver, 1, "top")), (tick_x(driver, 95), row_y(driver, 2, "bottom"))],
            Keys.CONTROL)
    first = until(driver, selected, "the rectangle's selection")
    # Tone 1's and 2's rows over ticks 35 to 95.
    wanted = sounding((1, 2), 35, 95)
    check.equal("the selection of the Ctrl rectangle", first, wanted)
    pointer(driver, [(tick_x(driver, 5), row_y(driver, 3, "top")), (tick_x(driver, 10), row_y(driver, 4, "bottom"))],
            (Keys.CONTROL, Keys.SHIFT))
    # Then tone 3's and the noise's over ticks 5 to 10, added to it.
    wanted = sorted(sounding((3, 4), 5, 10) + wanted)
    check.equal("the selection after the Ctrl+Shift rectangle",
                until(driver, lambda d: selected(d) != first and selected(d), "the selection added to"), wanted)
    edited(driver, lambda: keys(driver, Keys.DELETE), "the selection deleted")
    # Delete left the one note never selected.
    check.equal("the sound saved", saved_as_shown(driver, check), sound_with(wanted))


def ruler_select(driver, check):
    pointer(driver, [(tick_x(driver, 35), ruler_y(driver)), (tick_x(driver, 95), row_y(driver, 2, "bottom"))])
    first = until(driver, selected, "the ruler's rectangle's selection")
    # Down to tone 2's bottom row over ticks 35 to 95.
    wanted = sounding((1, 2), 35, 95)
    check.equal("the selection of the drag from the ruler", first, wanted)
    check.equal("#cursor's data-tick after it, the grid's line nearest the press", cursor(driver), 30)
    pointer(driver, [(tick_x(driver, 5), ruler_y(driver)), (tick_x(driver, 10), ruler_y(driver))], Keys.SHIFT)
    # Then with Shift along the ruler over ticks 5 to 10: every lane's notes there.
    wanted = sorted(wanted + [n for n in sounding((1, 2, 3, 4), 5, 10) if n not in wanted])
    check.equal("the selection after the Shift drag along the ruler",
                until(driver, lambda d: selected(d) != first and selected(d), "the selection added to"), wanted)
    edited(driver, lambda: keys(driver, Keys.DELETE), "the selection deleted")
    check.equal("the sound saved", saved_as_shown(driver, check), sound_with(wanted))


def draw(driver, check):
    y, lane = key_y(driver, 3, 64), 'rect.note[data-channel="3"]'
    # Pressed at 65 (the step from 60), on to 88, then 112: to the grid's
    # line nearest the pointer, a step at least, on the row pressed.
    pointer(driver, [(tick_x(driver, 65), y), (tick_x(driver, 88), y)], release=False)
    growing = until(driver, lambda d: len(notes(d, lane)) == 2 and notes(d, lane), "the note drawn")
    check.equal("tone 3's rects held at 88", growing, [[3, 0, 60], [3, 60, 30]])
    pointer(driver, [(tick_x(driver, 112), y)], press=False, release=False)
    check.equal("tone 3's rects held at 112",
                until(driver, lambda d: notes(d, lane) != growing and notes(d, lane), "the note grown"),
                [[3, 0, 60], [3, 60, 60]])
    pointer(driver, [(tick_x(driver, 112), y)], press=False)
    check.equal("tone 3's rects released at 112", notes(driver, lane), [[3, 0, 60], [3, 60, 60]])
    edited(driver, lambda: keys(driver, Keys.CONTROL, "z"), "the note undone")
    check.equal("tone 3's rects after Ctrl+Z", notes(driver, lane), [[3, 0, 60]])
    edited(driver, lambda: keys(driver, Keys.CONTROL, Keys.SHIFT, "z"), "the note redone")
    check.equal("the sound saved", saved_as_shown(driver, check), sound_with(added=[[3, 60, 60, E4]]))


def shift_draw(driver, check):
    y = key_y(driver, 1, 72)
    edited(driver, lambda: pointer(driver, [(tick_x(driver, 62.3), y), (tick_x(driver, 84.7), y)], Keys.SHIFT),
           "the note drawn")
    check.equal("the sound saved", saved_as_shown(driver, check), sound_with(added=[[1, 62, 23, C5]]))


def click_note(driver, check):
    click(driver, middle_of(driver, note_css(3, 0)))
    until(driver, lambda d: field(d, "ticks") == "60", "the note inspected")
    typed(driver, "ticks", "45")
    until(driver, lambda d: notes(d, 'rect.note[data-channel="3"]') == [[3, 0, 45]], "the note shortened")
    edited(driver, lambda: click(driver, (tick_x(driver, 100), key_y(driver, 3, 64))), "the note added")
    # The step the click fell in, not 45 ticks.
    check.equal("the selection after the click over tick 100", selected(driver), [[3, 90, 30]])
    check.equal("the sound saved", saved_as_shown(driver, check),
                sound_with([[3, 0]], [[3, 0, 45, 400], [3, 90, 30, E4]]))


GAPS = DRAWN_X + """
const rect = (c, start) => document.querySelector(`rect.note[data-channel="${c}"][data-start="${start}"]`);
const after = (c, start) => {
  const [x, width] = drawnX(rect(c, start)), [next] = drawnX(rect(c, start + Number(rect(c, start).dataset.ticks)));
  return next - x - width;
};
return [after(3, 60), after(1, 0)];
"""


def touching(driver, check):
    for tick in (70, 100):
        edited(driver, lambda: click(driver, (tick_x(driver, tick), key_y(driver, 3, 64))), f"the note at {tick}")
    for zoom in ("opened", "after +", "after + again"):
        if zoom != "opened":
            was = tick_px(driver)
            keys(driver, "+")
            until(driver, lambda d: tick_px(d) != was, "the zoom")
            check.that(f"px a tick {zoom} above {was}: zoomed in", tick_px(driver) > was, tick_px(driver))
        one_pitch, two_pitches = driver.execute_script(GAPS)
        check.that(f"px from tone 3's note at 60 to its next of one pitch {zoom}, 1 at least",
                   one_pitch >= 1 - 1e-3, one_pitch)
        check.near(f"px from tone 1's note at 0 to its next of another pitch {zoom}: touching", two_pitches, 0, 1e-3)
    check.equal("the sound saved", saved_as_shown(driver, check),
                sound_with(added=[[3, 60, 30, E4], [3, 90, 30, E4]]))


def att15(driver, check):
    click(driver, middle_of(driver, note_css(2, 30)))
    until(driver, lambda d: field(d, "att") == "3", "the note inspected")
    edited(driver, lambda: typed(driver, "att", "15"), "the note silenced")
    for tick in (100, 40):
        edited(driver, lambda: click(driver, (tick_x(driver, tick), key_y(driver, 2, 65))), f"the note at {tick}")
        # As a new note is, not the 15 that took the note away.
        check.equal(f"#att of the note added over tick {tick}", int(field(driver, "att")), 4)
    check.equal("the sound saved", saved_as_shown(driver, check),
                sound_with([[2, 30]], [[2, 30, 30, F4], [2, 90, 30, F4]]))


def roll_focus(driver, check):
    click(driver, middle_of(driver, note_css(1, 30)))
    until(driver, lambda d: field(d, "count") == "200", "the note inspected")
    driver.find_element(By.ID, "count").click()
    click(driver, middle_of(driver, note_css(1, 90)))
    until(driver, lambda d: field(d, "count") == "98", "the other note inspected")
    check.equal("the focused element after #count, then the roll, clicked", focused(driver), "BODY")
    edited(driver, lambda: keys(driver, Keys.DELETE), "the note deleted")
    # Delete went to the page.
    check.equal("the sound saved", saved_as_shown(driver, check), sound_with([[1, 90]]))


def ruler_focus(driver, check):
    click(driver, middle_of(driver, note_css(2, 60)))
    until(driver, lambda d: field(d, "count") == "320", "the note inspected")
    driver.find_element(By.ID, "grid").click()
    ruler_click(driver, 61)
    check.equal("the focused element after #grid, then the ruler, clicked", focused(driver), "BODY")
    edited(driver, lambda: keys(driver, Keys.DELETE), "the note deleted")
    # Delete went to the page.
    check.equal("the sound saved", saved_as_shown(driver, check), sound_with([[2, 60]]))


def move(driver, check):
    click(driver, middle_of(driver, note_css(1, 30)))
    click(driver, middle_of(driver, note_css(2, 30)), Keys.SHIFT)
    click(driver, middle_of(driver, note_css(4, 0)), Keys.SHIFT)
    until(driver, lambda d: len(selected(d)) == 3, "three notes selected")
    step = int(field(driver, "grid"))
    check.equal("#grid", step, 30)
    x, y = middle_of(driver, note_css(1, 30))
    row_px = float(driver.find_element(By.CSS_SELECTOR, note_css(1, 30)).get_attribute("height"))
    to = (x + round(step * tick_px(driver)), round(y - 2 * row_px))
    edited(driver, lambda: pointer(driver, [(x, y), to]), "the selection moved")
    # A step later, the tone notes two semitones up, the noise on its row;
    # tone 2's note at 60, under its moved one, gone.
    check.equal("the selection moved", selected(driver), [[1, 60, 30], [2, 60, 30], [4, 30, 40]])
    check.equal("the sound saved", saved_as_shown(driver, check),
                sound_with([[1, 30], [2, 30], [2, 60], [4, 0]],
                           [[1, 60, 30, transposed(200, 2)], [2, 60, 30, transposed(300, 2)], [4, 30, 40, 6]]))


def transpose(driver, check):
    click(driver, middle_of(driver, note_css(1, 30)))
    until(driver, lambda d: field(d, "count"), "the note inspected")
    count = 200
    for press, semitones in (((Keys.ARROW_UP,), 1), ((Keys.ARROW_DOWN,), -1), ((Keys.SHIFT, Keys.ARROW_UP), 12),
                             ((Keys.SHIFT, Keys.ARROW_DOWN), -12)):
        was = field(driver, "count")
        keys(driver, *press)
        count = transposed(count, semitones)
        check.equal(f"#count after {semitones:+} semitones", int(until(
            driver, lambda d: field(d, "count") != was and field(d, "count"), "the note transposed")), count)
    keys(driver, Keys.CONTROL, "a")
    until(driver, lambda d: selected(d) == notes(d), "every note selected")
    edited(driver, lambda: keys(driver, Keys.ARROW_UP), "every note transposed")
    # Every note a semitone up, tone 1's at 30 from where the arrows left
    # it; the noise keeps its kind and rate.  Count 98 a semitone up falls
    # at count 92.4997, which rounds to 92, though its pitch lies nearer
    # count 93's.
    wanted = [n[:3] + [n[3] if n[0] == NOISE else transposed(count if n[:2] == [1, 30] else n[3], 1)] for n in SOUND]
    check.equal("the sound saved", saved_as_shown(driver, check), wanted)


def paste(driver, check):
    click(driver, middle_of(driver, note_css(1, 30)))
    click(driver, middle_of(driver, note_css(2, 60)), Keys.SHIFT)
    until(driver, lambda d: len(selected(d)) == 2, "two notes selected")
    keys(driver, Keys.CONTROL, "c")
    # The step of the grid nearest the click.
    check.equal("#cursor's data-tick after the ruler clicked over tick 91", ruler_click(driver, 91), 90)
    edited(driver, lambda: keys(driver, Keys.CONTROL, "v"), "the paste")
    # Tone 1's at 30 and tone 2's at 60 copied: 30 ticks apart from the
    # cursor on, tone 1's note at 90 replaced.
    check.equal("the selection pasted", selected(driver), [[1, 90, 30], [2, 120, 30]])
    check.equal("the sound saved", saved_as_shown(driver, check),
                sound_with([[1, 90]], [[1, 90, 30, 200], [2, 120, 30, 320]]))


def lane(driver, check):
    # The row it is dropped on: its own pitch.
    check.equal("the key of count 254", key_of(254), 69)
    x, y = middle_of(driver, note_css(1, 0))
    to = (x, middle_of(driver, 'rect.key[data-channel="2"][data-key="69"]')[1])
    edited(driver, lambda: pointer(driver, [(x, y), to]), "the note moved")
    check.equal("the sound saved", saved_as_shown(driver, check), sound_with([[1, 0]], [[2, 0, 30, 254]]))


def scale(driver, check, when):
    """The px a tick the roll draws its notes at, each of its rects checked
    to be drawn at it, to the browser's single floats."""
    rects = driver.execute_script(
        DRAWN_X + "return [...document.querySelectorAll('rect.note')].map((r) => [Number(r.dataset.start),"
        " Number(r.dataset.ticks), ...drawnX(r)]);")
    check.equal(f"how many rects {when}", len(rects), len(SOUND))
    px = rects[0][3] / rects[0][1]
    for start, ticks, x, width in rects:
        check.near(f"the x of the rect at {start} {when}, at {px} px a tick", x, start * px, 1e-3)
        check.near(f"the width of the rect at {start} {when}, at {px} px a tick", width, ticks * px, 1e-3)
    return px


def zoom(driver, check):
    view_px = driver.execute_script(
        "return document.getElementById('rollbox').clientWidth - document.getElementById('axis').offsetWidth;")
    opened = scale(driver, check, "opened")
    over = ScrollOrigin.from_viewport(tick_x(driver, 60), row_y(driver, 1, "top"))
    px = [opened]
    for when, step in (("after Ctrl+wheel", lambda: ActionChains(driver, duration=0).key_down(Keys.CONTROL)
                        .scroll_from_origin(over, 0, -100).key_up(Keys.CONTROL).perform()),
                       ("after +", lambda: keys(driver, "+")), ("after -", lambda: keys(driver, "-")),
                       ("after #fit", lambda: driver.find_element(By.ID, "fit").click())):
        was = tick_px(driver)
        step()
        until(driver, lambda d: tick_px(d) != was, "the zoom")
        px.append(scale(driver, check, when))
    wheel, plus, minus, fit = px[1:]
    check.that("px a tick after Ctrl+wheel above opened", wheel > opened, [opened, wheel])
    check.that("px a tick after + above after Ctrl+wheel", plus > wheel, [wheel, plus])
    # - undoes +.
    check.near("px a tick after -", minus, wheel, 1e-5)
    # Opened fitted, as #fit fits.
    check.near("px a tick after #fit", fit, opened, 1e-5)
    # The sound's 120 ticks fill the view.
    check.near("px of the sound's 120 ticks after #fit", fit * 120, view_px, 1e-3)
    check.equal("the sound saved", saved_as_shown(driver, check), SOUND)


def typed_notes(driver, check):
    click(driver, middle_of(driver, note_css(3, 0)))
    keys(driver, Keys.ESCAPE)
    # The click's nearest grid step, then a step a note.
    check.equal("#cursor's data-tick after the ruler clicked over tick 61", ruler_click(driver, 61), 60)
    driver.find_element(By.ID, "keys").click()
    typed(driver, "octave", "4")
    for key, after in zip("zsxq", (90, 120, 150, 180)):
        was = cursor(driver)
        keys(driver, key)
        check.equal(f"#cursor's data-tick after {key}",
                    until(driver, lambda d: cursor(d) != was and cursor(d), f"the note of {key}"), after)
    last = selected(driver)
    keys(driver, Keys.SHIFT, Keys.ARROW_RIGHT)
    later = until(driver, lambda d: selected(d) != last and selected(d), "the note a tick later")
    check.equal("the selection after Shift+ArrowRight", later, [[3, 151, 30]])
    driver.find_element(By.ID, "keys").click()
    keys(driver, "q")
    check.equal("the selection after q with #keys off",
                until(driver, lambda d: selected(d) != later and selected(d), "the note quantized"), [[3, 150, 30]])
    # Z S X Q: C4, C#4, D4 and C5 in tone 3, the lane of the note clicked.
    check.equal("the sound saved", saved_as_shown(driver, check),
                sound_with(added=[[3, 60, 30, C4], [3, 90, 30, Db4], [3, 120, 30, D4], [3, 150, 30, C5]]))


def help_shown(driver, check):
    keys(driver, Keys.CONTROL, "a")
    until(driver, lambda d: selected(d) == notes(d), "every note selected")
    keys(driver, "?")
    until(driver, lambda d: dialog_open(d, "help"), "the help")
    check.that("#help open after ?", dialog_open(driver, "help"))
    text = driver.find_element(By.ID, "help").text
    for named in ("Ctrl+A", "Z S X D C V G B H N J M", "Q 2 W 3 E R 5 T 6 Y 7 U", "Ctrl+wheel"):
        check.that(f"#help's text names {named}", named in text, text)
    keys(driver, Keys.DELETE)
    keys(driver, "?")
    until(driver, lambda d: not dialog_open(d, "help"), "the help closed by ?")
    check.that("#help closed after ? again", not dialog_open(driver, "help"))
    driver.find_element(By.ID, "helpbutton").click()
    until(driver, lambda d: dialog_open(d, "help"), "the help opened by its button")
    keys(driver, Keys.ESCAPE)
    until(driver, lambda d: not dialog_open(d, "help"), "the help closed by Esc")
    check.that("#help closed after Esc", not dialog_open(driver, "help"))
    # Delete did nothing while the help was open.
    check.equal("the sound saved", saved_as_shown(driver, check), SOUND)


CASES = {"select": select, "ruler": ruler_select, "draw": draw, "shift_draw": shift_draw, "click": click_note,
         "touching": touching, "att15": att15, "roll_focus": roll_focus, "ruler_focus": ruler_focus, "move": move,
         "transpose": transpose, "paste": paste, "lane": lane, "zoom": zoom, "typed": typed_notes, "help": help_shown}


def sound_one_case(case, stand_in=None):
    """case(driver, check) run once sound 1 opens (stand_in, a script, run
    before the page's own) in a browser tall enough to show every lane of
    the roll, under page_drive's case_run."""
    def work(driver, check):
        if stand_in:
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": stand_in})
        driver.get(URL)
        until(driver, lambda d: message(d) == "sound 1" and notes(d), "sound 1 opened")
        case(driver, check)
    case_run(browser(CHROMIUM, WORK, height=1400), work)


def main():
    sound_one_case(CASES[CASE])


if __name__ == "__main__":
    main()
