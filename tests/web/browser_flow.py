#!/usr/bin/python3
# The guests' phone and the kitchen's screen in a real browser (Debian's chromium through
# chromedriver), driven step by step by the test that runs the till: it writes a step on stdin,
# this answers one line on stdout ("ok ..." or "fail ...").
#
#   order                 scan the code, two dishes (one with a preset and a note), 提交订单, 已提交
#   kitchen URL DISH      the kitchen screen shows the lines; a tap on DISH's line bumps it
#   expired               the phone's old code, after the table was settled, is refused
#   quit
import os
import sys
import time

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

PHONE_URL = sys.argv[1]
SHOTS = sys.argv[2]  # the folder the screenshots go to


def browser(width, height):
    o = Options()
    o.binary_location = os.environ.get("QORPOS_CHROMIUM", "/usr/bin/chromium")
    for a in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--window-size=%d,%d" % (width, height)):
        o.add_argument(a)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        o.add_argument("--no-sandbox")  # chromium will not start as root without it
    d = webdriver.Chrome(service=Service(os.environ.get("QORPOS_CHROMEDRIVER", "/usr/bin/chromedriver")), options=o)
    d.set_window_size(width, height)
    return d


def until(what, check, seconds=5.0):
    end = time.time() + seconds
    while True:
        try:
            got = check()
            if got:
                return got
        except WebDriverException:
            pass
        if time.time() > end:
            raise AssertionError("timed out: " + what)
        time.sleep(0.05)


def say(line):
    print(line, flush=True)


def order(phone):
    phone.get(PHONE_URL)
    until("the menu", lambda: len(phone.find_elements(By.CSS_SELECTOR, ".dish")) >= 2)
    # The list is drawn again after each change: each dish is found afresh.
    phone.find_elements(By.CSS_SELECTOR, ".dish")[0].find_element(By.CSS_SELECTOR, ".add").click()
    until("the first in the cart", lambda: phone.find_element(By.ID, "cart-count").text == "1")
    phone.find_elements(By.CSS_SELECTOR, ".dish")[1].find_element(By.CSS_SELECTOR, ".dish-name").click()
    until("the dish's sheet", lambda: phone.find_element(By.ID, "sheet").is_displayed())
    phone.find_element(By.CSS_SELECTOR, ".note-option").click()
    phone.find_element(By.ID, "own-note").send_keys("少放盐")
    phone.find_element(By.ID, "sheet-more").click()
    phone.find_element(By.ID, "sheet-add").click()
    until("the cart", lambda: phone.find_element(By.ID, "cart-count").text == "3")
    phone.save_screenshot(os.path.join(SHOTS, "phone_cart.png"))
    phone.find_element(By.ID, "submit").click()
    until("已提交", lambda: "已提交" in phone.find_element(By.ID, "notice").text)
    state = until("the order on 已点", lambda: [e.text for e in phone.find_elements(By.CSS_SELECTOR, ".order-state")])
    phone.save_screenshot(os.path.join(SHOTS, "phone_ordered.png"))
    width = phone.execute_script("return document.documentElement.scrollWidth")
    return "ok %s width=%d" % (state[0], width)


def kitchen(screen, url, dish):
    screen.get(url)
    lines = until("the kitchen's lines", lambda: screen.find_elements(By.CSS_SELECTOR, ".line"))
    texts = [l.text.replace("\n", " ") for l in lines]
    screen.save_screenshot(os.path.join(SHOTS, "kitchen.png"))
    target = [l for l in lines if dish in l.text]
    if not target:
        return "fail no line of %s in %s" % (dish, texts)
    target[0].click()
    until("the bumped line gone", lambda: all(dish not in l.text for l in screen.find_elements(By.CSS_SELECTOR, ".line")) or
          not screen.find_elements(By.CSS_SELECTOR, ".line"))
    left = len(screen.find_elements(By.CSS_SELECTOR, ".line"))
    return "ok lines=%d left=%d %s" % (len(lines), left, " | ".join(texts))


def expired(phone):
    phone.get(PHONE_URL)
    text = until("the expired notice", lambda: phone.find_element(By.ID, "expired").is_displayed() and phone.find_element(By.ID, "expired-text").text)
    phone.save_screenshot(os.path.join(SHOTS, "phone_expired.png"))
    status = phone.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "fetch('/api/order' + location.search, {method: 'POST', headers: {'Content-Type': 'application/json'},"
        " body: JSON.stringify({lines: [{dish: 1, qty: 1}]})}).then(r => done(r.status)).catch(() => done(0));")
    return "ok %s status=%s" % (text, status)


def main():
    phone = browser(360, 640)
    screen = None
    say("ready")
    try:
        for line in sys.stdin:
            words = line.split()
            if not words:
                continue
            try:
                if words[0] == "order":
                    say(order(phone))
                elif words[0] == "kitchen":
                    screen = screen or browser(1024, 700)
                    say(kitchen(screen, words[1], words[2]))
                elif words[0] == "expired":
                    say(expired(phone))
                elif words[0] == "quit":
                    say("ok bye")
                    break
            except (AssertionError, WebDriverException) as e:
                say("fail %s" % str(e).splitlines()[0] if str(e) else "fail")
    finally:
        phone.quit()
        if screen:
            screen.quit()


if __name__ == "__main__":
    main()
