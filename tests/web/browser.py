"""The page in headless Chromium through Selenium, with the steps a person takes on it:
choose or drop a file, type a password, press a button, follow a link. Serves the page
on 127.0.0.1 (or opens it from disk) and keeps the browser's downloads in a folder."""
import base64
import functools
import http.server
import os
import threading
import time
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

WAIT_SECONDS = 120


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def chromium_options(chromium, profile):
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    # The machine has no network: nothing in the background may try to reach one.
    for flag in ("--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--no-first-run", "--disable-dev-shm-usage", "--window-size=1280,900",
                 "--user-data-dir=" + str(profile)):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return options


class Page:
    def __init__(self, web, served, chromium, chromedriver, scratch):
        self.web = web.resolve()
        self.served = served
        self.chromium = chromium
        self.chromedriver = chromedriver
        self.downloads = scratch / "downloads"
        self.profile = scratch / "profile"
        self.server = None

    def __enter__(self):
        self.downloads.mkdir(parents=True, exist_ok=True)
        if self.served == "http":
            handler = functools.partial(QuietHandler, directory=str(self.web))
            self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
            threading.Thread(target=self.server.serve_forever, daemon=True).start()
            self.url = "http://127.0.0.1:%d/index.html" % self.server.server_address[1]
        else:
            self.url = (self.web / "index.html").as_uri()
        self.driver = webdriver.Chrome(service=Service(executable_path=self.chromedriver),
                                       options=chromium_options(self.chromium, self.profile))
        self.driver.set_script_timeout(WAIT_SECONDS)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": str(self.downloads)})
        return self

    def __exit__(self, *exc):
        self.driver.quit()
        if self.server:
            self.server.shutdown()
            self.server.server_close()

    # What a person does.
    def load(self):
        self.driver.get(self.url)
        # Errors from the page load before this one do not count against this one.
        self.driver.get_log("browser")
        self.errors = []

    def choose_file(self, path):
        self.driver.find_element(By.ID, "file").send_keys(str(path))

    def drop_file(self, name, data):
        self.driver.execute_script("""
            const bytes = Uint8Array.from(atob(arguments[1]), (c) => c.charCodeAt(0));
            const transfer = new DataTransfer();
            transfer.items.add(new File([bytes], arguments[0]));
            for (const type of ["dragenter", "dragover", "drop"])
                document.body.dispatchEvent(new DragEvent(type, {dataTransfer: transfer, bubbles: true,
                                                                 cancelable: true}));
        """, name, base64.b64encode(data).decode())

    def set_password(self, text):
        self.driver.execute_script("""
            const field = document.getElementById("password");
            field.value = arguments[0];
            field.dispatchEvent(new Event("input"));
        """, text)
        self.wait_idle()

    def click_and_wait(self, button_id):
        self.wait_idle()
        self.driver.find_element(By.ID, button_id).click()
        self.wait_idle()

    # Waiting for the page.
    def wait(self, condition, what):
        return WebDriverWait(self.driver, WAIT_SECONDS, poll_frequency=0.05).until(
            lambda d: condition(), message="waited for " + what)

    def busy(self):
        return self.driver.execute_script("return !document.getElementById('progress-line').hidden")

    def wait_idle(self):
        time.sleep(0.05)
        self.wait(lambda: not self.busy(), "the page to finish its work")

    def answers_while_busy(self):
        """How often the page's main thread ran a script while the page was busy, until
        it was done: a page that blocks its main thread answers none."""
        answers = 0
        while self.busy():
            answers += 1
        self.wait_idle()
        return answers

    def wait_listed(self):
        self.wait(lambda: self.table_shown() or self.problems(), "the table of entries")
        self.wait_idle()
        return self.rows()

    def wait_problem(self):
        self.wait(lambda: self.problems(), "a message at the top")

    # What the page shows.
    def text(self, element_id):
        return self.driver.find_element(By.ID, element_id).text

    def body_text(self):
        return self.driver.find_element(By.TAG_NAME, "body").text

    def where(self):
        return self.text("where")

    def problems(self):
        return self.driver.execute_script(
            "const p = document.getElementById('problems'); return p.hidden ? '' : p.textContent")

    def table_shown(self):
        return self.driver.execute_script("return !document.getElementById('entries').hidden")

    def rows(self):
        return self.driver.execute_script("""
            const keys = ["name", "subdirectory", "method", "coded", "original", "saved", "date", "time", "crc",
                          "tested"];
            return Array.from(document.querySelectorAll("#entries tbody tr"), (tr, index) => {
                const row = {index};
                tr.querySelectorAll("td").forEach((td, k) => row[keys[k]] = td.textContent);
                return row;
            });
        """)

    def has_link(self, index):
        return self.driver.execute_script(
            "return !!document.querySelectorAll('#entries tbody tr')[arguments[0]].querySelector('a')", index)

    def watch_progress(self):
        self.driver.execute_script("""
            window.progressShown = [];
            new MutationObserver(() => window.progressShown.push(
                document.getElementById("progress-text").textContent)).observe(
                document.getElementById("progress-text"), {childList: true, characterData: true, subtree: true});
        """)

    def progress_shown(self):
        """(label, percent) for every progress text the page showed since watch_progress."""
        shown = []
        for text in self.driver.execute_script("return window.progressShown"):
            label, _, percent = text.rpartition(" ")
            shown.append((label, int(percent.rstrip("%"))))
        return shown

    def page_errors(self):
        return [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]

    def fetch(self, url):
        """The bytes behind a URL the page made, fetched inside the page."""
        text = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch(arguments[0]).then((r) => r.blob()).then((blob) => {
                const reader = new FileReader();
                reader.onload = () => done(reader.result.split(",")[1] || "");
                reader.readAsDataURL(blob);
            }).catch((e) => done("error " + e));
        """, url)
        return base64.b64decode(text)

    def download_entry(self, index):
        """Clicks the entry's name and gives the bytes its link then holds."""
        self.wait_idle()
        link = self.driver.find_elements(By.CSS_SELECTOR, "#entries tbody tr")[index].find_element(By.TAG_NAME, "a")
        link.click()
        self.wait_idle()
        self.wait(lambda: link.get_attribute("href").startswith("blob:"), "the link's bytes")
        self.assertion_download_name(link)
        return self.fetch(link.get_attribute("href"))

    def assertion_download_name(self, link):
        name = link.get_attribute("download")
        if name != link.text:
            raise AssertionError("the link downloads as %r, not as its name %r" % (name, link.text))

    def start_download_all(self):
        self.wait_idle()
        self.driver.execute_script("document.getElementById('zip-link')?.remove()")
        self.driver.find_element(By.ID, "download-all").click()

    def zip_made(self):
        self.wait(lambda: self.driver.execute_script("return !!document.getElementById('zip-link')"), "the .zip")
        return self.fetch(self.driver.find_element(By.ID, "zip-link").get_attribute("href"))

    def download_all(self):
        self.start_download_all()
        self.wait_idle()
        return self.zip_made()

    def has_zip_link(self):
        return self.driver.execute_script("return !!document.getElementById('zip-link')")

    def button_enabled(self, button_id):
        return self.driver.find_element(By.ID, button_id).is_enabled()

    def wait_download(self, name):
        path = self.downloads / name

        def landed():
            partial = [p for p in self.downloads.iterdir() if p.suffix == ".crdownload"]
            return path.exists() and not partial

        self.wait(landed, "the download of " + name)
        data = path.read_bytes()
        path.unlink()
        return data
