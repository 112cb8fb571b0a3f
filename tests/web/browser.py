"""The page in a browser engine (engines.py), with the steps a person takes on it: choose
or drop a file, type a password, press a button, follow a link. Serves the page on
127.0.0.1 (or opens it from disk) and keeps the browser's downloads in a folder."""
import base64
import functools
import http.server
import threading
import time

import engines
from engines import WAIT_SECONDS


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def row_link(index, kind="name"):
    """The CSS of the link in the index-th row shown: its name, or "came-out"."""
    return "#entries tbody tr:nth-child(%d) a.%s" % (index + 1, kind)


class Page:
    def __init__(self, web, served, engine, programs, scratch):
        self.web = web.resolve()
        self.served = served
        self.engine = engine
        self.programs = programs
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
        self.driver = engines.start(self.engine, self.programs, self.profile, self.downloads)
        return self

    def __exit__(self, *exc):
        self.driver.quit()
        if self.server:
            self.server.shutdown()
            self.server.server_close()

    def script(self, body, *args):
        return self.driver.script(body, *args)

    # What a person does.
    def load(self):
        self.driver.get(self.url)
        # Errors from the page load before this one do not count against this one.
        self.driver.errors()

    def choose_file(self, path):
        self.driver.choose_file("#file", path)

    def drop_file(self, name, data):
        self.script("""
            const bytes = Uint8Array.from(atob(arguments[1]), (c) => c.charCodeAt(0));
            const transfer = new DataTransfer();
            transfer.items.add(new File([bytes], arguments[0]));
            for (const type of ["dragenter", "dragover", "drop"])
                document.body.dispatchEvent(new DragEvent(type, {dataTransfer: transfer, bubbles: true,
                                                                 cancelable: true}));
        """, name, base64.b64encode(data).decode())

    def set_password(self, text):
        self.script("""
            const field = document.getElementById("password");
            field.value = arguments[0];
            field.dispatchEvent(new Event("input"));
        """, text)
        self.wait_idle()

    def click(self, css, index=0):
        self.driver.click(css, index)

    def click_and_wait(self, button_id):
        self.wait_idle()
        self.click("#" + button_id)
        self.wait_idle()

    def window_size(self, width, height):
        self.driver.window_size(width, height)

    # Waiting for the page.
    def wait(self, condition, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError("waited %d s for %s" % (WAIT_SECONDS, what))
            time.sleep(0.05)

    def busy(self):
        return self.script("return !document.getElementById('progress-line').hidden")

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
        return self.script("return document.getElementById(arguments[0]).innerText.trim()", element_id)

    def body_text(self):
        return self.script("return document.body.innerText")

    def attribute(self, css, name, index=0):
        return self.script("return document.querySelectorAll(arguments[0])[arguments[2]].getAttribute(arguments[1])",
                           css, name, index)

    def where(self):
        return self.text("where")

    def problems(self):
        return self.script("const p = document.getElementById('problems'); return p.hidden ? '' : p.textContent")

    def table_shown(self):
        return self.script("return !document.getElementById('entries').hidden")

    def rows(self):
        return self.script("""
            const keys = ["name", "subdirectory", "method", "coded", "original", "saved", "date", "time", "crc",
                          "tested"];
            return Array.from(document.querySelectorAll("#entries tbody tr"), (tr, index) => {
                const row = {index};
                tr.querySelectorAll("td").forEach((td, k) => row[keys[k]] = td.textContent);
                return row;
            });
        """)

    def has_link(self, index):
        return self.script(
            "return !!document.querySelectorAll('#entries tbody tr')[arguments[0]].querySelector('a')", index)

    def watch_progress(self):
        self.script("""
            window.progressShown = [];
            new MutationObserver(() => window.progressShown.push(
                document.getElementById("progress-text").textContent)).observe(
                document.getElementById("progress-text"), {childList: true, characterData: true, subtree: true});
        """)

    def progress_shown(self):
        """(label, percent) for every progress text the page showed since watch_progress."""
        shown = []
        for text in self.script("return window.progressShown"):
            label, _, percent = text.rpartition(" ")
            shown.append((label, int(percent.rstrip("%"))))
        return shown

    def page_errors(self):
        return self.driver.errors()

    def fetch(self, url):
        """The bytes behind a URL the page made, fetched inside the page."""
        text = self.script("""
            return fetch(arguments[0]).then((r) => r.blob()).then((blob) => new Promise((done) => {
                const reader = new FileReader();
                reader.onload = () => done(reader.result.split(",")[1] || "");
                reader.readAsDataURL(blob);
            }));
        """, url)
        return base64.b64decode(text)

    def download_entry(self, index):
        """Clicks the entry's name and gives the bytes its link then holds."""
        self.wait_idle()
        link = row_link(index)
        self.click(link)
        self.wait_idle()
        self.wait(lambda: self.attribute(link, "href").startswith("blob:"), "the link's bytes")
        name, text = self.script("const a = document.querySelector(arguments[0]); return [a.download, a.textContent]",
                                 link)
        if name != text:
            raise AssertionError("the link downloads as %r, not as its name %r" % (name, text))
        return self.fetch(self.attribute(link, "href"))

    def start_download_all(self):
        self.wait_idle()
        self.script("document.getElementById('zip-link')?.remove()")
        self.click("#download-all")

    def zip_made(self):
        self.wait(self.has_zip_link, "the .zip")
        return self.fetch(self.attribute("#zip-link", "href"))

    def download_all(self):
        self.start_download_all()
        self.wait_idle()
        return self.zip_made()

    def has_zip_link(self):
        return self.script("return !!document.getElementById('zip-link')")

    def button_enabled(self, button_id):
        return self.script("return !document.getElementById(arguments[0]).disabled", button_id)

    def wait_download(self, name):
        """The bytes of a download that landed in the folder, once the browser has
        finished writing it."""
        path = self.downloads / name

        def landed():
            partial = [p for p in self.downloads.iterdir() if p.suffix in (".crdownload", ".part", ".download")]
            return path.exists() and not partial

        self.wait(landed, "the download of " + name)
        data = path.read_bytes()
        path.unlink()
        return data
