"""The three browser engines behind one small driver, so that the page's cases are written
once: Chromium through chromedriver and WebKitGTK's MiniBrowser through WebKitWebDriver
(classic WebDriver, by Selenium), and Firefox through WebDriver BiDi, which it speaks
itself (no geckodriver), over a WebSocket of our own.

A driver opens a URL, runs a script (a function body that reads `arguments` and may
give a promise, which is awaited), clicks an element as a person does, chooses a file
in a file input, sizes the viewport, takes a screenshot, and gives the page's errors
since it was last asked. Each keeps its downloads in the folder it is given."""
import json
import os
import re
import subprocess
import time
from pathlib import Path

from websocket_client import WebSocket

ENGINES = ("chromium", "firefox", "webkit")
WAIT_SECONDS = 120
WIDTH, HEIGHT = 1280, 900


class Selenium:
    """Classic WebDriver: chromedriver and WebKitWebDriver."""

    def __init__(self, driver):
        from selenium.webdriver.common.by import By
        self.by = By
        self.driver = driver
        driver.set_script_timeout(WAIT_SECONDS)
        driver.set_window_size(WIDTH, HEIGHT)

    def get(self, url):
        self.driver.get(url)

    def script(self, body, *args):
        outcome = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "const given = Array.prototype.slice.call(arguments, 0, -1);"
            "Promise.resolve().then(() => (async function () {" + body + "\n}).apply(null, given))"
            ".then((value) => done({value}), (e) => done({failed: String(e && e.stack || e)}));", *args)
        if "failed" in outcome:
            raise RuntimeError("the page's script failed: " + outcome["failed"])
        return outcome.get("value")

    def click(self, css, index=0):
        self.driver.find_elements(self.by.CSS_SELECTOR, css)[index].click()

    def choose_file(self, css, path):
        self.driver.find_element(self.by.CSS_SELECTOR, css).send_keys(str(path))

    def window_size(self, width, height):
        self.driver.set_window_size(width, height)

    def screenshot(self, path):
        self.driver.save_screenshot(str(path))

    def quit(self):
        self.driver.quit()


class Chromium(Selenium):
    def __init__(self, programs, profile, downloads):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        options = webdriver.ChromeOptions()
        options.binary_location = programs["browser"]
        # The machine has no network: nothing in the background may try to reach one.
        for flag in ("--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--no-first-run", "--disable-dev-shm-usage", "--user-data-dir=" + str(profile)):
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        super().__init__(webdriver.Chrome(service=Service(executable_path=programs["driver"]), options=options))
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(downloads)})

    def errors(self):
        return [e["message"] for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]


# Installed in each page WebKitWebDriver opens: it has no log of the page's console, so
# the page's uncaught errors and console.error calls are kept where errors() finds them.
KEEP_ERRORS = """
    if (window.selfxErrors) return;
    window.selfxErrors = [];
    window.addEventListener("error", (e) => window.selfxErrors.push(String(e.message)));
    window.addEventListener("unhandledrejection", (e) => window.selfxErrors.push(String(e.reason)));
    const error = console.error;
    console.error = (...words) => { window.selfxErrors.push(words.join(" ")); error.apply(console, words); };
"""


def start_xvfb(xvfb):
    """A virtual X display of our own, numbered by the server itself, so that tests
    started side by side never race for one number."""
    read, write = os.pipe()
    process = subprocess.Popen([xvfb, "-displayfd", str(write), "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
                               pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read, "rb") as numbered:
        number = numbered.readline().strip()
    if not number:
        process.kill()
        raise RuntimeError("Xvfb did not start")
    return process, ":" + number.decode()


class WebKit(Selenium):
    def __init__(self, programs, profile, downloads):
        from selenium import webdriver
        from selenium.webdriver.webkitgtk.options import Options
        self.xvfb, display = start_xvfb(programs["xvfb"])
        # MiniBrowser takes its folders from these, and saves downloads where the
        # user's "Download" folder is.
        home = profile / "home"
        (home / ".config").mkdir(parents=True, exist_ok=True)
        (home / ".config" / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="%s"\n' % downloads)
        os.environ.update(DISPLAY=display, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                          XDG_CACHE_HOME=str(home / ".cache"), XDG_DATA_HOME=str(home / ".local"))
        options = Options()
        options.binary_location = programs["browser"]
        options.add_argument("--automation")
        try:
            super().__init__(webdriver.WebKitGTK(executable_path=programs["driver"], options=options))
        except BaseException:
            self.xvfb.kill()
            raise

    def get(self, url):
        super().get(url)
        self.driver.execute_script(KEEP_ERRORS)

    def errors(self):
        return self.driver.execute_script(
            "const kept = window.selfxErrors || []; window.selfxErrors = []; return kept")

    def quit(self):
        try:
            super().quit()
        finally:
            self.xvfb.kill()
            self.xvfb.wait()


def local_value(value):
    """A Python value as BiDi hands it to a script."""
    if value is None:
        return {"type": "null"}
    if isinstance(value, bool):
        return {"type": "boolean", "value": value}
    if isinstance(value, (int, float)):
        return {"type": "number", "value": value}
    if isinstance(value, str):
        return {"type": "string", "value": value}
    if isinstance(value, (list, tuple)):
        return {"type": "array", "value": [local_value(v) for v in value]}
    if isinstance(value, dict):
        return {"type": "object", "value": [[k, local_value(v)] for k, v in value.items()]}
    raise TypeError("no BiDi value for %r" % (value,))


def python_value(remote):
    """What a script gave, from BiDi's form."""
    kind = remote["type"]
    if kind in ("undefined", "null"):
        return None
    if kind == "number" and isinstance(remote["value"], str):
        return float(remote["value"].replace("Infinity", "inf"))
    if kind in ("string", "boolean", "number"):
        return remote["value"]
    if kind == "array":
        return [python_value(v) for v in remote.get("value", [])]
    if kind == "object":
        return {k if isinstance(k, str) else python_value(k): python_value(v) for k, v in remote.get("value", [])}
    return remote


# Downloads go to our folder without a question; the Remote Agent's own recommended
# preferences keep Firefox off the network.
FIREFOX_PREFS = {
    "browser.download.dir": None,
    "browser.download.folderList": 2,
    "browser.download.useDownloadDir": True,
    "browser.download.always_ask_before_handling_new_types": False,
    "browser.download.alwaysOpenPanel": False,
    "browser.download.start_downloads_in_tmp_dir": False,
    "browser.shell.checkDefaultBrowser": False,
}


class Firefox:
    def __init__(self, programs, profile, downloads):
        profile.mkdir(parents=True, exist_ok=True)
        prefs = dict(FIREFOX_PREFS, **{"browser.download.dir": str(downloads)})
        (profile / "user.js").write_text("".join("user_pref(%s, %s);\n" % (json.dumps(k), json.dumps(v))
                                                 for k, v in prefs.items()))
        self.log_path = profile.parent / "firefox.log"
        log = open(self.log_path, "wb")
        self.process = subprocess.Popen(
            [programs["browser"], "--headless", "--no-remote", "--profile", str(profile), "--remote-debugging-port",
             "0", "about:blank"], stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        try:
            self.socket = WebSocket(self.bidi_url() + "/session", WAIT_SECONDS)
            self.next_id = 0
            self.error_entries = []
            self.command("session.new", {"capabilities": {}})
            self.context = self.command("browsingContext.getTree", {})["contexts"][0]["context"]
            self.command("session.subscribe", {"events": ["log.entryAdded"]})
            self.window_size(WIDTH, HEIGHT)
        except BaseException:
            self.process.kill()
            raise

    def bidi_url(self):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            found = re.search(r"WebDriver BiDi listening on (ws://\S+)", self.log_path.read_text(errors="replace"))
            if found:
                return found.group(1)
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        raise RuntimeError("Firefox did not offer WebDriver BiDi:\n" + self.log_path.read_text(errors="replace"))

    def command(self, method, params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.receive())
            if message.get("type") == "event":
                entry = message["params"]
                if message["method"] == "log.entryAdded" and entry.get("level") == "error":
                    self.error_entries.append(entry.get("text"))
            elif message.get("id") == self.next_id:
                if message.get("type") == "error":
                    raise RuntimeError("%s: %s: %s" % (method, message["error"], message.get("message")))
                return message["result"]

    def call(self, body, *args):
        result = self.command("script.callFunction", {
            "functionDeclaration": "async function () {" + body + "\n}", "awaitPromise": True,
            "target": {"context": self.context}, "arguments": [local_value(a) for a in args],
            "resultOwnership": "none", "serializationOptions": {"maxObjectDepth": 8}})
        if result["type"] == "exception":
            details = result["exceptionDetails"]
            raise RuntimeError("the page's script failed: " + details.get("text", str(details)))
        return result["result"]

    def get(self, url):
        self.command("browsingContext.navigate", {"context": self.context, "url": url, "wait": "complete"})

    def script(self, body, *args):
        return python_value(self.call(body, *args))

    def element(self, css, index=0):
        node = self.call("const e = document.querySelectorAll(arguments[0])[arguments[1]];"
                         "if (e) e.scrollIntoView({block: 'center'}); return e;", css, index)
        if node["type"] != "node":
            raise LookupError("no element %s [%d]" % (css, index))
        return {"sharedId": node["sharedId"]}

    def click(self, css, index=0):
        self.command("input.performActions", {"context": self.context, "actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "x": 0, "y": 0, "origin": {"type": "element",
                                                                         "element": self.element(css, index)}},
                        {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}]})

    def choose_file(self, css, path):
        self.command("input.setFiles", {"context": self.context, "element": self.element(css), "files": [str(path)]})

    def window_size(self, width, height):
        self.command("browsingContext.setViewport", {"context": self.context,
                                                     "viewport": {"width": width, "height": height}})

    def screenshot(self, path):
        import base64
        data = self.command("browsingContext.captureScreenshot", {"context": self.context})["data"]
        Path(path).write_bytes(base64.b64decode(data))

    def errors(self):
        self.script("return 0")  # every event sent before this answer has arrived
        kept, self.error_entries = self.error_entries, []
        return kept

    def quit(self):
        try:
            self.command("browser.close", {})
        except Exception:
            pass
        self.socket.close()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def start(engine, programs, profile, downloads):
    """A driver of the engine; programs names the browser, and the driver and Xvfb where
    the engine needs them."""
    return {"chromium": Chromium, "firefox": Firefox, "webkit": WebKit}[engine](programs, profile, downloads)
