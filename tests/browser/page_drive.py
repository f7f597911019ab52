"""What the studio page's browser cases share: headless chromium started
as they all start it, a wait for what the page shows, the message line,
keys pressed as a person presses them, and the checks a case makes of
what it sees, beside the actions that make it so."""
import json
import os
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait


# drawnX(element): [x, width] of an element of the roll as the browser
# draws it, in px from the roll's left.
DRAWN_X = """
const rollLeft = document.getElementById('roll').getBoundingClientRect().left;
const drawnX = (element) => { const b = element.getBoundingClientRect(); return [b.left - rollLeft, b.width]; };
"""


def browser(chromium, work, height=1000):
    """Headless chromium 1400 px wide and height tall, its profile in a
    fresh folder under work, logging what the page logs; a question the
    page asks while a script runs stays open for the scenario to answer."""
    options = Options()
    options.binary_location = chromium
    for arg in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--mute-audio", "--autoplay-policy=no-user-gesture-required", f"--window-size=1400,{height}",
                f"--user-data-dir={tempfile.mkdtemp(prefix='profile', dir=work)}"):
        options.add_argument(arg)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium will not start sandboxed as root
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    options.unhandled_prompt_behavior = "ignore"
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def until(driver, test, what, seconds=60):
    """What test(driver) gives once it is true, else the script ends
    saying what it waited for."""
    try:
        return WebDriverWait(driver, seconds, poll_frequency=0.05).until(lambda d: test(d))
    except Exception:
        said = driver.find_elements(By.ID, "message")
        sys.exit(f"timed out waiting for {what}; message: {said[0].text if said else None!r}")


def message(driver):
    return driver.find_element(By.ID, "message").text


def keys(driver, *held_and_key):
    """The last key pressed with the keys before it held."""
    chain = ActionChains(driver, duration=0)
    for key in held_and_key[:-1]:
        chain.key_down(key)
    chain.send_keys(held_and_key[-1])
    for key in reversed(held_and_key[:-1]):
        chain.key_up(key)
    chain.perform()


def field(driver, name):
    """The value of the field of id name."""
    return driver.find_element(By.ID, name).get_attribute("value")


def middle_of(driver, css):
    """The viewport's point at the middle of the first element of css."""
    until(driver, lambda d: d.find_elements(By.CSS_SELECTOR, css), css)
    return tuple(round(v) for v in driver.execute_script(
        "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
        "return [r.left + r.width / 2, r.top + r.height / 2];", css))


def tick_px(driver):
    """The roll's px a tick, as it says it draws them."""
    return float(driver.find_element(By.ID, "roll").get_attribute("data-tick-px"))


def tick_x(driver, tick):
    """The viewport's x of a tick on the roll."""
    left = driver.execute_script("return document.getElementById('roll').getBoundingClientRect().left;")
    return round(left + tick * tick_px(driver))


def logged_severe(driver):
    """What the browser logged as SEVERE (a refused script or style, a
    request that failed) since the last call."""
    return [entry["message"] for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]


class Checks:
    """What a case expected, each one that did not hold kept as {"what",
    "got", "wanted"}: a case goes on after a miss, as a test's EXPECT does,
    and every miss is told."""

    def __init__(self):
        self.failed = []

    def equal(self, what, got, wanted):
        if got != wanted:
            self.failed.append({"what": what, "got": got, "wanted": wanted})
        return got == wanted

    def near(self, what, got, wanted, within):
        holds = got is not None and abs(got - wanted) <= within
        if not holds:
            self.failed.append({"what": what, "got": got, "wanted": f"{wanted} within {within}"})
        return holds

    def that(self, what, holds, got=None):
        """holds: a test the case states in what ("below 60", "after the
        cursor"); got, what it tested."""
        if not holds:
            self.failed.append({"what": what, "got": got, "wanted": True})
        return bool(holds)


def case_run(driver, work, severe=logged_severe):
    """work(driver, check) on the browser, check a Checks; then that the
    page logged nothing severe (severe(driver)). The browser is quit
    whatever came, and what failed printed as JSON: {"failed": [...]}, or
    the script ends unsuccessfully where the case could not be carried out."""
    check = Checks()
    try:
        work(driver, check)
        check.equal("logged as severe", severe(driver), [])
    finally:
        driver.quit()
    print(json.dumps({"failed": check.failed}, sort_keys=True))


def object_notes(data):
    """The notes that sound (attenuation below 15) of a sound object, each
    [channel, start, ticks, pitch], read from the bytes as the format lays
    them out: four offsets, then each channel's 5-byte notes up to FF FF
    (the ticks' word; the count's high six bits; a latch byte with its low
    four, or the noise's kind and rate; the attenuation's latch byte)."""
    found = []
    for channel in range(4):
        at, start = data[2 * channel] | data[2 * channel + 1] << 8, 0
        while at + 1 < len(data) and not (data[at] == 0xFF and data[at + 1] == 0xFF):
            ticks = data[at] | data[at + 1] << 8
            pitch = data[at + 3] & 0x07 if channel == 3 else (data[at + 2] & 0x3F) << 4 | data[at + 3] & 0x0F
            if data[at + 4] & 0x0F != 15:
                found.append([channel + 1, start, ticks, pitch])
            start += ticks
            at += 5
    return sorted(found)
