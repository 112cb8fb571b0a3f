// The page: a file chosen or dropped goes to the Worker, which finds its archive and
// lists its entries; the table shows them, and testing, downloading and the zip are
// asked of the Worker, so that the page stays responsive with a file of any size.
// Nothing leaves the browser. Every failure ends as words on the page, never as an
// exception.
(function () {
  "use strict";

  const $ = (id) => document.getElementById(id);
  const ui = {
    file: $("file"), password: $("password"), passwordNote: $("password-note"),
    problems: $("problems"), status: $("status"), where: $("where"),
    progressLine: $("progress-line"), progress: $("progress"), progressText: $("progress-text"),
    testAll: $("test-all"), downloadAll: $("download-all"),
    table: $("entries"), body: document.querySelector("#entries tbody"), foot: document.querySelector("#entries tfoot"),
    dropCover: $("drop-cover"),
  };

  // The plain words for wasm::Verdict, by its numbers, as the native reader words them;
  // Trapped is the Worker's own.
  function verdictText(m, entry, withPassword) {
    switch (m.verdict) {
      case 0: return "";
      case 1: return "CRC mismatch: the data gives " + crcText(m.crc) + ", the entry says " + crcText(entry.crc) +
                     (withPassword ? " (a wrong password?)" : "");
      case 2: return "method " + entry.method + " is not supported; skipped";
      case 3: return "invalid decode tree count: the data is damaged";
      case 4: return withPassword ? "invalid file codes: a wrong password"
                                  : "invalid file codes: the data is damaged, or it needs a password";
      case 5: return "a string of codes that never ends: the data is damaged";
      case 6: return "truncated: the file ends inside its data";
      case 7: return "no entry header at its offset";
      case 8: return "the browser gave no more memory for its bytes";
      default: return "the decoder stopped where it never should" + (m.said ? " (" + m.said + ")" : "") +
                      "; the page has reset it";
    }
  }

  let worker = null;
  let opened = null;      // what the Worker listed: {name, size, found, entries, folders, problems}
  let rows = [];          // by entry id: {tr, link, tested, url}
  let nextJob = 1;
  const jobs = new Map(); // job -> {onEntry, onZipped, onDone, generation}
  // Counts the files opened and the passwords typed: answers to a job asked before the
  // latest of them are stale, and only end its busy state.
  let generation = 0;
  let busy = 0;

  function startWorker() {
    try {
      const source = "(" + selfxWorker.toString() + ")((" + selfxZipWriter.toString() + ")(), " +
                     JSON.stringify(SELFX_WASM_BASE64) + ");";
      const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
      worker = new Worker(url);
      worker.onmessage = (event) => safely(() => fromWorker(event.data));
      worker.onerror = (event) => {
        event.preventDefault();
        showProblems(["The page's worker failed: " + (event.message || "unknown error") +
                      ". Reload the page to try again."]);
        endBusy(true);
      };
    } catch (e) {
      showProblems(["This browser cannot run the page's decoder (" + e + "). A recent Chromium, Firefox or " +
                    "Safari can."]);
    }
  }

  function safely(f) {
    try {
      f();
    } catch (e) {
      showProblems(["Something went wrong on the page: " + e]);
    }
  }

  function showProblems(lines) {
    ui.problems.replaceChildren(...lines.map((line) => {
      const p = document.createElement("p");
      p.textContent = line;
      return p;
    }));
    ui.problems.hidden = lines.length === 0;
  }

  function addProblem(line) {
    const p = document.createElement("p");
    p.textContent = line;
    ui.problems.append(p);
    ui.problems.hidden = false;
  }

  function startBusy() {
    busy++;
    ui.testAll.disabled = ui.downloadAll.disabled = true;
    ui.progressLine.hidden = false;
  }

  function endBusy(all) {
    busy = all ? 0 : Math.max(0, busy - 1);
    if (busy === 0) {
      ui.testAll.disabled = ui.downloadAll.disabled = !opened || opened.entries.length === 0;
      ui.progressLine.hidden = true;
    }
  }

  function setProgress(fraction, label) {
    ui.progress.value = fraction;
    ui.progressText.textContent = label + " " + Math.floor(fraction * 100) + "%";
  }

  function fromWorker(m) {
    const job = jobs.get(m.job);
    switch (m.op) {
      case "progress": setProgress(m.fraction, m.label); break;
      case "opened": listed(m); break;
      case "failed":
        if (m.job && job) jobs.delete(m.job);
        if (!m.job) { opened = null; ui.table.hidden = true; ui.status.hidden = true; }
        showProblems([m.text]);
        endBusy(true);
        break;
      case "password":
        ui.passwordNote.textContent = m.error === 1 ? "At most " + m.limit + " characters." :
          m.error === 2 ? "A character there has no place in code page 437, so no archive can hold it." : "";
        break;
      case "entry": if (job && job.generation === generation && job.onEntry) job.onEntry(m); break;
      case "zipped": if (job && job.generation === generation && job.onZipped) job.onZipped(m); break;
      case "done":
        jobs.delete(m.job);
        if (job && job.onDone) job.onDone();
        endBusy(false);
        break;
    }
  }

  function ask(message, handlers) {
    const job = nextJob++;
    jobs.set(job, { ...handlers, generation });
    startBusy();
    worker.postMessage({ ...message, job });
  }

  // Opening a file: the table goes, and comes back once the Worker has listed it.
  function openFile(file) {
    if (!worker) return;
    generation++;
    forgetDecoded();
    opened = null;
    rows = [];
    ui.body.replaceChildren();
    ui.foot.replaceChildren();
    ui.table.hidden = true;
    showProblems([]);
    ui.status.hidden = false;
    ui.where.textContent = "Reading " + file.name + " (" + number(file.size) + " bytes)...";
    startBusy();
    setProgress(0, "Reading");
    worker.postMessage({ op: "open", file });
  }

  const number = (n) => n.toLocaleString("en-US");
  const two = (n) => String(n).padStart(2, "0");
  // DOS dates and times: bits 15-9 year - 1980, 8-5 month, 4-0 day; 15-11 hours,
  // 10-5 minutes, 4-0 seconds / 2.
  const dateText = (d) => (1980 + (d >> 9)) + "-" + two(d >> 5 & 15) + "-" + two(d & 31);
  const timeText = (t) => two(t >> 11) + ":" + two(t >> 5 & 63) + ":" + two((t & 31) * 2);
  const ratioText = (coded, original) => original === 0 ? "-" : Math.round(coded * 100 / original) + "%";
  const crcText = (crc) => crc.toString(16).toUpperCase().padStart(4, "0");

  function cell(tr, text, className) {
    const td = document.createElement("td");
    td.textContent = text;
    if (className) td.className = className;
    tr.append(td);
    return td;
  }

  function listed(m) {
    opened = m;
    endBusy(true);
    ui.where.textContent = m.name + " (" + number(m.size) + " bytes): archive found at offset " +
      number(m.found.offset) + ", " + m.found.how + "; " + m.entries.length +
      (m.entries.length === 1 ? " file." : " files.");
    showProblems(m.problems);
    for (const folder of m.folders) {
      if (folder.unsafe) addProblem("The subdirectory name \u201c" + folder.name + "\u201d is unsafe: " +
                                    "nothing in it is offered for saving.");
    }
    for (const entry of m.entries) {
      const tr = document.createElement("tr");
      const nameCell = cell(tr, "");
      let link = null;
      if (entry.unsafe) {
        nameCell.textContent = entry.name;
      } else {
        link = document.createElement("a");
        link.textContent = entry.name;
        link.download = entry.name;
        link.href = "#";
        link.addEventListener("click", (event) => safely(() => clickName(event, entry.id)));
        nameCell.append(link);
      }
      cell(tr, entry.subdirectory);
      cell(tr, entry.method + " " + (entry.methodName || "unknown"));
      cell(tr, number(entry.coded), "number");
      cell(tr, number(entry.original), "number");
      cell(tr, ratioText(entry.coded, entry.original), "number");
      cell(tr, dateText(entry.date));
      cell(tr, timeText(entry.time));
      cell(tr, crcText(entry.crc), "crc");
      const tested = cell(tr, entry.unsafe ? "unsafe file name: not offered" : "", "tested" +
                          (entry.unsafe ? " unsafe" : ""));
      ui.body.append(tr);
      rows[entry.id] = { tr, link, tested, url: null, decoded: false };
    }
    const coded = m.entries.reduce((n, e) => n + e.coded, 0);
    const original = m.entries.reduce((n, e) => n + e.original, 0);
    const tr = document.createElement("tr");
    cell(tr, m.entries.length + (m.entries.length === 1 ? " file" : " files"));
    cell(tr, ""); cell(tr, "");
    cell(tr, number(coded), "number"); cell(tr, number(original), "number");
    cell(tr, ratioText(coded, original), "number");
    ui.foot.replaceChildren(tr);
    ui.table.hidden = false;
  }

  function markTested(m) {
    const row = rows[m.id];
    if (!row) return;
    const words = verdictText(m, opened.entries[m.id], ui.password.value !== "");
    row.tested.textContent = words || "\u2713";
    row.tested.className = "tested " + (words ? "bad" : "good");
    row.tr.dataset.verdict = String(m.verdict);
    row.tr.dataset.decodeMs = String(m.ms);
    row.tr.dataset.readyMs = String(m.readyMs);
    if (m.blob && row.link) {
      if (row.url) URL.revokeObjectURL(row.url);
      row.url = URL.createObjectURL(m.blob);
      row.link.href = row.url;
      row.decoded = true;
      row.link.title = words ? "what came out, although: " + words : "";
    }
  }

  function safeIds() {
    return opened ? opened.entries.filter((e) => !e.unsafe).map((e) => e.id) : [];
  }

  function testAll() {
    if (!opened || busy) return;
    ask({ op: "decode", ids: safeIds(), keep: false }, { onEntry: markTested });
  }

  // A name not decoded yet is decoded first; the download then starts on its own, and
  // a second click on a name whose data failed keeps what came out.
  function clickName(event, id) {
    const row = rows[id];
    if (row.decoded) return;
    event.preventDefault();
    ask({ op: "decode", ids: [id], keep: true }, {
      onEntry: (m) => {
        markTested(m);
        if (m.verdict === 0 && row.decoded) row.link.click();
      },
    });
  }

  let zipUrl = null;
  function downloadAll() {
    if (!opened || busy) return;
    const folders = opened.folders.filter((f) => !f.unsafe);
    ask({ op: "zip", ids: safeIds(), folders }, {
      onEntry: markTested,
      onZipped: (m) => {
        if (m.error) {
          addProblem("Download all: " + m.error + ".");
          return;
        }
        if (m.left.length > 0) {
          addProblem("Download all: left out of the .zip, since they did not decode right: " +
                     m.left.map((id) => opened.entries[id].name).join(", ") + ".");
        }
        if (zipUrl) URL.revokeObjectURL(zipUrl);
        zipUrl = URL.createObjectURL(m.blob);
        const a = document.createElement("a");
        a.id = "zip-link";
        a.href = zipUrl;
        a.download = opened.name.replace(/\.[^.]*$/, "") + ".zip";
        a.hidden = true;
        document.getElementById("zip-link")?.remove();
        document.body.append(a);
        a.click();
      },
    });
  }

  function forgetDecoded() {
    for (const row of rows) {
      if (!row) continue;
      if (row.url) URL.revokeObjectURL(row.url);
      row.url = null;
      row.decoded = false;
      if (row.link) { row.link.href = "#"; row.link.title = ""; }
      if (!row.tested.classList.contains("unsafe")) {
        row.tested.textContent = "";
        row.tested.className = "tested";
        delete row.tr.dataset.verdict;
      }
    }
  }

  // A new password makes every earlier answer stale.
  function passwordChanged() {
    generation++;
    forgetDecoded();
    worker.postMessage({ op: "password", text: ui.password.value });
  }

  ui.file.addEventListener("change", () => safely(() => {
    if (ui.file.files.length > 0) openFile(ui.file.files[0]);
    ui.file.value = "";
  }));
  ui.password.addEventListener("input", () => safely(passwordChanged));
  ui.testAll.addEventListener("click", () => safely(testAll));
  ui.downloadAll.addEventListener("click", () => safely(downloadAll));

  // Dropping a file anywhere on the page opens it.
  let dragDepth = 0;
  const hasFiles = (event) => event.dataTransfer && Array.from(event.dataTransfer.types).includes("Files");
  document.addEventListener("dragenter", (event) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    dragDepth++;
    ui.dropCover.hidden = false;
  });
  document.addEventListener("dragover", (event) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
  });
  document.addEventListener("dragleave", () => {
    dragDepth = Math.max(0, dragDepth - 1);
    if (dragDepth === 0) ui.dropCover.hidden = true;
  });
  document.addEventListener("drop", (event) => safely(() => {
    event.preventDefault();
    dragDepth = 0;
    ui.dropCover.hidden = true;
    const files = event.dataTransfer ? event.dataTransfer.files : [];
    if (files.length > 0) openFile(files[0]);
  }));

  ui.testAll.disabled = ui.downloadAll.disabled = true;
  startWorker();
})();
