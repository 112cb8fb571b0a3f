// The page's Worker: it holds the file and the WebAssembly module (the stub's own core
// and the archive reader), so that reading and decoding never hold up the page. The page
// starts it from a Blob URL made of this function's source, the zip writer's and the
// module's base64, which works opened from disk as well as from a server.
//
// Messages in:  {op: "open", file}, {op: "password", text}, {op: "decode", job, ids, keep},
//               {op: "zip", job, ids}
// Messages out: {op: "opened", ...} or {op: "failed", text}, {op: "password", error, limit},
//               {op: "progress", job, fraction}, {op: "entry", job, id, verdict, crc, blob, ms, readyMs},
//               {op: "zipped", job, blob, error}, {op: "done", job}
function selfxWorker(zipWriter, wasmBase64) {
  "use strict";

  // As reader::Step numbers them.
  const Step = { Entry: 0, EndOfArchive: 1, Truncated: 2, Damaged: 3 };
  // Good as wasm::Verdict numbers it (the page words the others); Trapped is our own.
  const Verdict = { Good: 0, Trapped: 100 };
  // As entry_kind gives them.
  const Kind = { File: 0, Subdirectory: 1, EndOfSubdirectory: 2 };

  const wasmBytes = Uint8Array.from(atob(wasmBase64), (c) => c.charCodeAt(0));
  const module = new WebAssembly.Module(wasmBytes);
  let exports = null;

  // Where the core's callbacks go for the entry being decoded.
  let onRead = null;     // the offset the core has read to
  let consoleBytes = [];

  // A new instance for each file and after a trap; the compiled code, warmed up once at
  // start, belongs to the module and serves them all.
  function instantiate() {
    const instance = new WebAssembly.Instance(module, {
      page: {
        // The bytes collect in the module's memory; they are copied out once, at the end.
        entry_data() {},
        message(pointer, count) {
          consoleBytes.push(...new Uint8Array(exports.memory.buffer, pointer, count));
        },
        read_to(offset) {
          if (onRead) onRead(offset);
        },
      },
    });
    exports = instance.exports;
  }

  function cString(pointer) {
    const memory = new Uint8Array(exports.memory.buffer);
    let end = pointer;
    while (memory[end] !== 0) end++;
    return new TextDecoder().decode(memory.subarray(pointer, end));
  }

  let file = null;      // the File the page handed in
  let entries = [];     // the file entries, by id
  let password = "";
  const kept = new Map(); // id -> {blob, verdict, crc}: decoded bytes, for downloads and the zip

  // Copies the file into linear memory, reporting progress as it goes; gives back what
  // went wrong, in words, or "" when the whole file is there.
  async function load(job) {
    const room = exports.file_room(file.size);
    if (room === 0) {
      return "The browser gives this page too little memory for a file of " + sizeText(file.size) + " bytes.";
    }
    let at = 0;
    try {
      const reader = file.stream().getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (at + value.length > file.size) break;
        new Uint8Array(exports.memory.buffer, room + at, value.length).set(value);
        at += value.length;
        progress(job, at / Math.max(file.size, 1), "Reading");
      }
    } catch (e) {
      return file.name + " could not be read (" + e.message + ").";
    }
    return at === file.size ? "" : file.name + " changed while it was read: open it again.";
  }

  let lastProgress = 0;
  function progress(job, fraction, label) {
    const now = performance.now();
    if (now - lastProgress < 50 && fraction < 1) return;
    lastProgress = now;
    self.postMessage({ op: "progress", job, fraction, label });
  }

  function sizeText(n) {
    return n.toLocaleString("en-US");
  }

  function walk() {
    const found = { offset: exports.archive_offset(), how: cString(exports.found_by()) };
    const list = [];
    const folders = [];
    const problems = [];
    let last = "";
    for (let steps = 0; ; steps++) {
      if (steps > file.size) {
        problems.push("The walk through the archive did not end: the archive is damaged.");
        break;
      }
      const step = exports.next_entry();
      if (step === Step.EndOfArchive) break;
      const cut = step === Step.Truncated;
      if (step === Step.Damaged) {
        problems.push("The archive is damaged" + (last ? " after " + last : "") +
                      ": no entry header where one must be, and none further on.");
        break;
      }
      if (cut && !exports.entry_has_header()) {
        problems.push("The file ends" + (last ? " after " + last : "") +
                      " where an entry header must be: it has been cut short, and what follows is missing.");
        break;
      }
      const kind = exports.entry_kind();
      const name = cString(exports.entry_name());
      const subdirectory = cString(exports.entry_subdirectory());
      const skipped = exports.entry_skipped_bytes();
      if (skipped > 0) {
        problems.push(sizeText(skipped) + " damaged bytes that belong to no entry were passed over before " +
                      (name || "the next entry") + ".");
      }
      if (cut) {
        problems.push("The file ends inside " + (name || "an entry") + ": it has been cut short, and what " +
                      "follows is missing.");
      }
      const common = {
        name, subdirectory,
        date: exports.entry_date(), time: exports.entry_time(),
        unsafe: exports.entry_unsafe() !== 0,
      };
      if (kind === Kind.Subdirectory) {
        if (!cut) folders.push(common);
        last = name + "\\";
      } else if (kind === Kind.File) {
        const method = exports.entry_method();
        list.push({
          ...common,
          id: list.length,
          method, methodName: cString(exports.method_name(method)),
          coded: exports.entry_compressed_size() >>> 0,
          original: exports.entry_uncompressed_size() >>> 0,
          crc: exports.entry_crc(),
          headerOffset: exports.entry_header_offset() >>> 0,
        });
        last = (subdirectory ? subdirectory + "\\" : "") + name;
      }
      if (cut) break;
    }
    return { found, entries: list, folders, problems };
  }

  async function open(message) {
    file = message.file;
    entries = [];
    kept.clear();
    instantiate();
    const failed = await load(0);
    if (failed) {
      self.postMessage({ op: "failed", text: failed });
      return;
    }
    if (!exports.open_file(file.size)) {
      self.postMessage({ op: "failed", text: file.name + " holds no archive of this format: it is neither a " +
                         "self-extracting file nor a bare archive, and no chain of entry headers was found in it." });
      return;
    }
    const listing = walk();
    entries = listing.entries;
    applyPassword();
    self.postMessage({ op: "opened", name: file.name, size: file.size, ...listing });
  }

  // 0: set; otherwise the page's message.
  function applyPassword() {
    const bytes = new TextEncoder().encode(password);
    if (bytes.length > exports.password_room_bytes()) return 1;
    new Uint8Array(exports.memory.buffer, exports.password_room(), bytes.length).set(bytes);
    return exports.set_password(bytes.length);
  }

  function setPassword(message) {
    password = message.text;
    kept.clear();
    self.postMessage({ op: "password", error: applyPassword(), limit: exports.password_bytes() });
  }

  // One entry through the core. A trap (an exit path, which the page's calls never
  // reach) leaves the module's stack behind, so the module is made again.
  async function decodeOne(entry, keep, job, before, total) {
    onRead = (offset) => progress(job, (before + Math.min(Math.max(offset - entry.headerOffset, 0), entry.coded)) /
                                          total, keep ? "Decoding" : "Testing");
    consoleBytes = [];
    const started = performance.now();
    let verdict;
    try {
      verdict = exports.decode_entry(entry.headerOffset, keep ? 0 : 1);
    } catch (e) {
      verdict = Verdict.Trapped;
    }
    const ms = performance.now() - started; // decoded into the module's memory
    onRead = null;
    if (verdict === Verdict.Trapped) {
      instantiate();
      await load(job);
      exports.open_file(file.size);
      applyPassword();
      const said = String.fromCharCode(...consoleBytes).replace(/[\0\r\n\x07\xff]+/g, " ").trim();
      return { verdict, crc: 0, blob: null, ms, readyMs: ms, said };
    }
    const crc = exports.decoded_crc();
    const blob = keep ? new Blob([new Uint8Array(exports.memory.buffer, exports.decoded_bytes(), exports.decoded_size())],
                                 { type: "application/octet-stream" }) : null;
    const readyMs = performance.now() - started; // and in a Blob, ready to download
    return { verdict, crc, blob, ms, readyMs };
  }

  function jobTotal(list) {
    return Math.max(1, list.reduce((n, e) => n + e.coded, 0));
  }

  async function decode(message) {
    const list = message.ids.map((id) => entries[id]).filter(Boolean);
    const total = jobTotal(list);
    let before = 0;
    for (const entry of list) {
      let result = kept.get(entry.id);
      if (!result || (message.keep && !result.blob)) {
        result = await decodeOne(entry, message.keep, message.job, before, total);
        if (message.keep) kept.set(entry.id, result);
      }
      before += entry.coded;
      self.postMessage({ op: "entry", job: message.job, id: entry.id, verdict: result.verdict, crc: result.crc,
                         blob: message.keep ? result.blob : null, ms: result.ms, readyMs: result.readyMs,
                         said: result.said });
    }
    self.postMessage({ op: "done", job: message.job });
  }

  async function zip(message) {
    const list = message.ids.map((id) => entries[id]).filter(Boolean);
    const total = jobTotal(list);
    const files = [];
    const left = [];
    let before = 0;
    for (const entry of list) {
      let result = kept.get(entry.id);
      if (!result || !result.blob) {
        result = await decodeOne(entry, true, message.job, before, total);
        kept.set(entry.id, result);
      }
      before += entry.coded;
      self.postMessage({ op: "entry", job: message.job, id: entry.id, verdict: result.verdict, crc: result.crc,
                         blob: result.blob, ms: result.ms, readyMs: result.readyMs, said: result.said });
      if (result.verdict !== Verdict.Good) {
        left.push(entry.id);
        continue;
      }
      const bytes = new Uint8Array(await result.blob.arrayBuffer());
      files.push({ path: (entry.subdirectory ? entry.subdirectory + "/" : "") + entry.name, bytes: result.blob,
                   size: bytes.length, crc32: zipWriter.crc32(bytes), date: entry.date, time: entry.time });
    }
    const folders = message.folders.map((f) => ({ path: f.name, date: f.date, time: f.time }));
    const made = zipWriter.zip(folders, files);
    self.postMessage({ op: "zipped", job: message.job, blob: made.blob || null, error: made.error || null, left });
    self.postMessage({ op: "done", job: message.job });
  }

  instantiate();
  exports.warm_up();

  // One message at a time, in order: a decode never runs beside another.
  let queue = Promise.resolve();
  self.onmessage = (event) => {
    const message = event.data;
    const work = { open, password: setPassword, decode, zip }[message.op];
    if (!work) return;
    queue = queue.then(() => work(message)).catch((e) => {
      self.postMessage({ op: "failed", job: message.job, text: "Something went wrong inside the page: " + e });
    });
  };
}
