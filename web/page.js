// The page: a file chosen or dropped goes to the Worker, which finds its archive and
// lists its entries; the table shows them, and testing, downloading and the zip are
// asked of the Worker, so that the page stays responsive with a file of any size and
// any number of entries. Nothing leaves the browser. Every failure ends as words on the
// page, never as an exception.
(function () {
  "use strict";

  const $ = (id) => document.getElementById(id);
  const ui = {
    file: $("file"), password: $("password"), passwordNote: $("password-note"),
    problems: $("problems"), status: $("status"), where: $("where"), summary: $("summary"),
    progressLine: $("progress-line"), progress: $("progress"), progressText: $("progress-text"),
    testAll: $("test-all"), downloadAll: $("download-all"),
    pager: $("pager"), pagerText: $("pager-text"), previous: $("previous"), next: $("next"),
    table: $("entries"), body: document.querySelector("#entries tbody"), foot: document.querySelector("#entries tfoot"),
    dropCover: $("drop-cover"),
  };

  // The module's verdicts, by name and by number, as the Worker hands them over before
  // anything else; a number outside them (Trapped) is the Worker's own.
  const Verdict = {};
  let verdictWords = [];
  // The table shows this many rows at a time: a listing of 100,000 entries is a model
  // the page holds, and a few hundred rows of it in the document.
  const PageRows = 500;
  // Download all names at most this many of what it left out.
  const NamedLeftOut = 20;

  // The plain words for a verdict, as the native reader words them: the module's words,
  // and what the page says of the cause.
  function verdictText(r, entry, withPassword) {
    const words = verdictWords[r.verdict];
    switch (r.verdict) {
      case Verdict.Good: return "";
      case Verdict.CrcMismatch: return words + ": the data gives " + crcText(r.crc) + ", the entry says " +
                                       crcText(entry.crc) + (withPassword ? " (a wrong password?)" : "");
      case Verdict.NotSupported: return "method " + entry.method + " " + words;
      case Verdict.InvalidCodes: return words + (withPassword ? ": a wrong password"
                                                              : ": the data is damaged, or it needs a password");
      case Verdict.InvalidTreeCount:
      case Verdict.StackOverflow: return words + ": the data is damaged";
      case Verdict.Truncated:
      case Verdict.NotAnEntry:
      case Verdict.OutOfMemory: return words;
      default: return "the decoder stopped where it never should" + (r.said ? " (" + r.said + ")" : "") +
                      "; the page has reset it";
    }
  }

  // What went wrong, in words a person can use, for an exception of the browser's; the
  // exception itself goes to the console for whoever looks there.
  function plainWords(e) {
    console.warn(e);
    if (e && (e.name === "RangeError" || /memory/i.test(String(e.message)))) return "the browser gave the page no more memory";
    return "an unexpected fault in the page";
  }

  let worker = null;
  let openedFile = null;  // the File last opened, as the person chose it
  let opened = null;      // what the Worker listed: {name, size, found, entries, folders, problems, keptLimit}
  let results = [];       // by entry id: {verdict, crc, url, tooLarge, ms, readyMs, said}; verdict null: untested
  let shown = new Map();  // entry id -> {tr, link, tested}: the rows in the document now
  let firstRow = 0;       // the entry id of the first row shown
  let nextJob = 1;
  const jobs = new Map(); // job -> {onEntry, onZipped, onDone, generation}
  // Counts the files opened and the passwords typed: answers to a job asked before the
  // latest of them are stale, and only end its busy state.
  let generation = 0;
  let busy = 0;
  // When the file last opened was given to the page: how long it took to list is kept on
  // the body (data-listed-ms), and how long each download took from its click to its
  // link, on its row (data-download-ms), for whoever measures the page.
  let givenAt = 0;

  function startWorker() {
    try {
      const source = "(" + selfxWorker.toString() + ")((" + selfxZipWriter.toString() + ")(), " +
                     JSON.stringify(SELFX_WASM_BASE64) + ");";
      const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
      worker = new Worker(url);
      worker.onmessage = (event) => safely(() => fromWorker(event.data));
      worker.onerror = (event) => {
        event.preventDefault();
        console.warn(event.message);
        showProblems(["The page's decoder stopped working. Reload the page to try again; selfx on the command " +
                      "line reads any file."]);
        endBusy(true);
      };
    } catch (e) {
      console.warn(e);
      showProblems(["This browser cannot run the page's decoder. A recent Chromium, Firefox or Safari can."]);
    }
  }

  function safely(f) {
    try {
      f();
    } catch (e) {
      showProblems(["The page could not finish: " + plainWords(e) + ". Reload the page to try again."]);
      endBusy(true);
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

  const safeEntries = () => (opened ? opened.entries.filter((e) => !e.unsafe) : []);

  // Test all wants a file to test; Download all one that may still decode.
  function updateButtons() {
    const safe = safeEntries();
    ui.testAll.disabled = busy > 0 || safe.length === 0;
    ui.downloadAll.disabled = busy > 0 || !safe.some((e) => {
      const r = results[e.id];
      return !r || r.verdict === null || r.verdict === Verdict.Good;
    });
  }

  function startBusy() {
    busy++;
    updateButtons();
    ui.progressLine.hidden = false;
  }

  function endBusy(all) {
    busy = all ? 0 : Math.max(0, busy - 1);
    if (busy === 0) ui.progressLine.hidden = true;
    updateButtons();
  }

  function setProgress(fraction, label) {
    ui.progress.value = fraction;
    ui.progressText.textContent = label + " " + Math.floor(fraction * 100) + "%";
  }

  function fromWorker(m) {
    const job = jobs.get(m.job);
    const current = job && job.generation === generation;
    switch (m.op) {
      case "verdicts":
        m.verdicts.forEach((v, number) => { Verdict[v.name] = number; });
        verdictWords = m.verdicts.map((v) => v.words);
        document.body.dataset.decoder = "ready";
        break;
      case "progress": setProgress(m.fraction, m.label); break;
      case "opened": listed(m); break;
      case "unreadable": if (m.opening === generation) readForWorker(m.opening); break;
      case "failed":
        if (m.job && job) jobs.delete(m.job);
        if (!m.job) { opened = null; ui.table.hidden = true; ui.pager.hidden = true; ui.where.textContent = ""; }
        showProblems([m.text]);
        endBusy(true);
        break;
      case "password":
        ui.passwordNote.textContent = m.error === 1 ? "At most " + m.limit + " characters." :
          m.error === 2 ? "A character there has no place in code page 437, so no archive can hold it." : "";
        break;
      case "entries":
        if (current) {
          for (const r of m.results) noteResult(r);
          if (job.onEntries) job.onEntries(m.results);
        }
        break;
      case "zipped": if (current && job.onZipped) job.onZipped(m); break;
      case "done":
        jobs.delete(m.job);
        endBusy(false);
        if (current && job.onDone) job.onDone();
        break;
    }
  }

  function ask(message, handlers) {
    const job = nextJob++;
    jobs.set(job, { ...handlers, generation });
    startBusy();
    worker.postMessage({ ...message, job });
  }

  // Opening a file: the table goes, and comes back once the Worker has listed it. The
  // password field starts clear: the last file's password is not this one's.
  function openFile(file) {
    if (!worker) return;
    givenAt = performance.now();
    generation++;
    forgetDecoded();
    opened = null;
    shown = new Map();
    ui.body.replaceChildren();
    ui.foot.replaceChildren();
    ui.table.hidden = true;
    ui.pager.hidden = true;
    ui.password.value = "";
    ui.passwordNote.textContent = "";
    showProblems([]);
    ui.summary.textContent = "";
    ui.status.hidden = false;
    ui.where.textContent = "Reading " + file.name + " (" + number(file.size) + " bytes)...";
    startBusy();
    setProgress(0, "Reading");
    openedFile = file;
    document.body.dataset.readBy = "worker";
    worker.postMessage({ op: "open", file, opening: generation });
  }

  // The file's bytes as the page reads them, handed to a Worker that may read no Blob
  // (WebKit's, on a page opened from disk). A file opened since makes this one stale.
  async function readForWorker(opening) {
    const file = openedFile;
    document.body.dataset.readBy = "page";
    const buffers = [];
    let at = 0;
    try {
      const reader = file.stream().getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (opening !== generation) return;
        if (done) break;
        const whole = value.byteOffset === 0 && value.byteLength === value.buffer.byteLength;
        buffers.push(whole ? value.buffer : value.slice().buffer);
        at += value.length;
        setProgress(at / Math.max(file.size, 1), "Reading");
      }
      worker.postMessage({ op: "open", file: { name: file.name, size: file.size, buffers }, opening }, buffers);
    } catch (e) {
      if (opening !== generation) return;
      showProblems([file.name + " could not be read: " + plainWords(e) + "."]);
      endBusy(true);
    }
  }

  const number = (n) => n.toLocaleString("en-US");
  const two = (n) => String(n).padStart(2, "0");
  // The entry's date and time as the module decodes them: [year, month, day, hour,
  // minute, second].
  const dateText = ([year, month, day]) => year + "-" + two(month) + "-" + two(day);
  const timeText = ([, , , hour, minute, second]) => two(hour) + ":" + two(minute) + ":" + two(second);
  // The share of the original that coding saved, as selfx list, unzip and zip show it.
  const savedText = (coded, original) => {
    if (original === 0) return "-";
    const saved = 100 - coded * 100 / original;
    return Math.sign(saved) * Math.round(Math.abs(saved)) + "%";
  };
  const crcText = (crc) => crc.toString(16).toUpperCase().padStart(4, "0");
  const label = (entry) => (entry.subdirectory ? entry.subdirectory + "\\" : "") + entry.name;

  function cell(tr, text, className) {
    const td = document.createElement("td");
    td.textContent = text;
    if (className) td.className = className;
    tr.append(td);
    return td;
  }

  function listed(m) {
    opened = m;
    results = [];
    firstRow = 0;
    endBusy(true);
    ui.where.textContent = m.name + " (" + number(m.size) + " bytes): archive found at offset " +
      number(m.found.offset) + ", " + m.found.how + (m.found.why ? "; " + m.found.why : "") + "; " +
      number(m.entries.length) +
      (m.entries.length === 1 ? " file." : " files.");
    showProblems(m.problems);
    for (const folder of m.folders) {
      if (folder.unsafe) addProblem("The subdirectory name \u201c" + folder.name + "\u201d is unsafe: " +
                                    "nothing in it is offered for saving.");
    }
    let coded = 0;
    let original = 0;
    for (const e of m.entries) {
      coded += e.coded;
      original += e.original;
    }
    const tr = document.createElement("tr");
    cell(tr, number(m.entries.length) + (m.entries.length === 1 ? " file" : " files"));
    cell(tr, ""); cell(tr, "");
    cell(tr, number(coded), "number"); cell(tr, number(original), "number");
    cell(tr, savedText(coded, original), "number");
    ui.foot.replaceChildren(tr);
    showRows(0);
    ui.table.hidden = false;
    updateButtons();
    document.body.dataset.listedMs = String(performance.now() - givenAt);
  }

  // The rows from `first` on, PageRows of them.
  function showRows(first) {
    const entries = opened.entries;
    firstRow = Math.max(0, Math.min(first, Math.floor(Math.max(entries.length - 1, 0) / PageRows) * PageRows));
    const rows = document.createDocumentFragment();
    shown = new Map();
    for (const entry of entries.slice(firstRow, firstRow + PageRows)) rows.append(row(entry));
    ui.body.replaceChildren(rows);
    const last = Math.min(firstRow + PageRows, entries.length);
    ui.pager.hidden = entries.length <= PageRows;
    ui.pagerText.textContent = "Files " + number(firstRow + 1) + "\u2013" + number(last) + " of " +
                               number(entries.length);
    ui.previous.disabled = firstRow === 0;
    ui.next.disabled = last >= entries.length;
  }

  function row(entry) {
    const tr = document.createElement("tr");
    const nameCell = cell(tr, "");
    let link = null;
    if (entry.unsafe) {
      nameCell.textContent = entry.name;
    } else {
      link = document.createElement("a");
      link.className = "name";
      link.textContent = entry.name;
      link.download = entry.name;
      link.dataset.id = String(entry.id);
      nameCell.append(link);
    }
    cell(tr, entry.subdirectory);
    cell(tr, entry.method + " " + (entry.methodName || "unknown"));
    cell(tr, number(entry.coded), "number");
    cell(tr, number(entry.original), "number");
    cell(tr, savedText(entry.coded, entry.original), "number");
    cell(tr, dateText(entry.when));
    cell(tr, timeText(entry.when));
    cell(tr, crcText(entry.crc), "crc");
    const tested = cell(tr, "", "tested");
    const shownRow = { tr, link, tested };
    shown.set(entry.id, shownRow);
    fill(entry, shownRow);
    return tr;
  }

  // A shown row as the entry's result has it.
  function fill(entry, { tr, link, tested }) {
    const r = results[entry.id];
    if (link) link.href = r && r.url && r.verdict === Verdict.Good ? r.url : "#";
    if (entry.unsafe) {
      tested.textContent = "unsafe file name: not offered";
      tested.className = "tested unsafe";
      return;
    }
    if (!r || r.verdict === null) {
      tested.textContent = "";
      tested.className = "tested";
      delete tr.dataset.verdict;
      return;
    }
    const words = verdictText(r, entry, ui.password.value !== "");
    tested.textContent = words || "\u2713";
    tested.className = "tested " + (words ? "bad" : "good");
    if (r.url && r.verdict === Verdict.CrcMismatch) {
      const offer = document.createElement("a");
      offer.className = "came-out";
      offer.textContent = "save what came out";
      offer.href = r.url;
      offer.download = entry.name;
      tested.append(" \u2014 ", offer);
    }
    tr.dataset.verdict = String(r.verdict);
    tr.dataset.decodeMs = String(r.ms);
    tr.dataset.readyMs = String(r.readyMs);
  }

  // A result from the Worker into the model, and into its row when the row is shown.
  // An entry too large to keep was not decoded: what a test said of it stands.
  function noteResult(m) {
    const before = results[m.id];
    if (m.verdict === Verdict.TooLarge) {
      results[m.id] = { ...(before || { verdict: null }), tooLarge: true };
    } else {
      // A test keeps the bytes an earlier download decoded.
      let url = before ? before.url : null;
      if (m.blob) {
        if (url) URL.revokeObjectURL(url);
        url = URL.createObjectURL(m.blob);
      }
      results[m.id] = { verdict: m.verdict, crc: m.crc, ms: m.ms, readyMs: m.readyMs, said: m.said, url };
    }
    const s = shown.get(m.id);
    if (s) fill(opened.entries[m.id], s);
  }

  function summarise(what) {
    const safe = safeEntries();
    let good = 0;
    let bad = 0;
    for (const e of safe) {
      const r = results[e.id];
      if (!r || r.verdict === null) continue;
      if (r.verdict === Verdict.Good) good++;
      else bad++;
    }
    const unsafe = opened.entries.length - safe.length;
    const tested = good + bad;
    ui.summary.textContent = what + number(tested) + (tested === 1 ? " file" : " files") + ": " +
      (bad === 0 ? (tested === 1 ? "good" : "all good") : number(good) + " good, " + number(bad) + " with a problem") +
      (unsafe ? "; " + number(unsafe) + " with an unsafe name not tested." : ".");
  }

  function testAll() {
    if (!opened || busy) return;
    ui.summary.textContent = "";
    ask({ op: "decode", ids: safeEntries().map((e) => e.id), keep: false }, { onDone: () => summarise("Tested ") });
  }

  function notSaved(id) {
    const entry = opened.entries[id];
    const r = results[id];
    if (r.tooLarge) {
      addProblem(label(entry) + " is not saved: it decodes to " + number(entry.original) + " bytes, more than the " +
                 number(opened.keptLimit) + " this page keeps for one file. Test all still checks it; selfx " +
                 "extract on the command line saves it.");
    } else if (r.url && r.verdict === Verdict.CrcMismatch) {
      addProblem(label(entry) + " is not saved: " + verdictText(r, entry, ui.password.value !== "") +
                 ". What came out is offered beside it (\u201csave what came out\u201d), as selfx extract " +
                 "keeps such a file.");
    } else {
      addProblem(label(entry) + " is not saved: " + verdictText(r, entry, ui.password.value !== "") + ".");
    }
  }

  // A name not decoded yet is decoded first; the download then starts on its own. One
  // that did not decode right says why, and offers what came out where a CRC failed.
  function clickName(event, id) {
    const r = results[id];
    if (r && r.url && r.verdict === Verdict.Good) return;
    event.preventDefault();
    if (r && (r.url || r.tooLarge)) {
      notSaved(id);
      return;
    }
    const asked = performance.now();
    ask({ op: "decode", ids: [id], keep: true }, {
      onEntries: () => {
        const now = results[id];
        const s = shown.get(id);
        if (s) s.tr.dataset.downloadMs = String(performance.now() - asked);
        if (now.url && now.verdict === Verdict.Good) {
          if (s && s.link) s.link.click();
        } else {
          notSaved(id);
        }
      },
    });
  }

  // What Download all left out, named, with its reason.
  function leftOutText(left) {
    const named = left.slice(0, NamedLeftOut).map((l) => {
      if (l.folder !== undefined) return "the folder " + l.folder + " (" + l.why + ")";
      const entry = opened.entries[l.id];
      const why = l.why || (l.verdict === Verdict.TooLarge ? verdictWords[Verdict.TooLarge] : "it did not decode right");
      return label(entry) + " (" + why + ")";
    });
    const more = left.length - named.length;
    return named.join(", ") + (more > 0 ? ", and " + number(more) + " more" : "");
  }

  let zipUrl = null;
  function downloadAll() {
    if (!opened || busy) return;
    ui.summary.textContent = "";
    ask({ op: "zip" }, {
      onZipped: (m) => {
        if (m.left.length > 0) addProblem("Download all: left out of the .zip: " + leftOutText(m.left) + ".");
        if (m.error) {
          addProblem("Download all: " + m.error + ".");
          return;
        }
        ui.summary.textContent = "Download all: " + number(m.files) + (m.files === 1 ? " file" : " files") +
                                 " in the .zip.";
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
    for (const r of results) if (r && r.url) URL.revokeObjectURL(r.url);
    results = [];
    if (opened) for (const [id, s] of shown) fill(opened.entries[id], s);
  }

  // A new password makes every earlier answer stale.
  function passwordChanged() {
    generation++;
    forgetDecoded();
    ui.summary.textContent = "";
    updateButtons();
    worker.postMessage({ op: "password", text: ui.password.value });
  }

  ui.file.addEventListener("change", () => safely(() => {
    if (ui.file.files.length > 0) openFile(ui.file.files[0]);
    ui.file.value = "";
  }));
  ui.password.addEventListener("input", () => safely(passwordChanged));
  ui.testAll.addEventListener("click", () => safely(testAll));
  ui.downloadAll.addEventListener("click", () => safely(downloadAll));
  ui.previous.addEventListener("click", () => safely(() => showRows(firstRow - PageRows)));
  ui.next.addEventListener("click", () => safely(() => showRows(firstRow + PageRows)));
  ui.body.addEventListener("click", (event) => safely(() => {
    const link = event.target.closest("a.name");
    if (link) clickName(event, Number(link.dataset.id));
  }));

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
