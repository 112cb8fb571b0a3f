// The page's Worker: it holds the file and the WebAssembly module (the stub's own core
// and the archive reader), so that reading, decoding and building the .zip never hold
// up the page. The page starts it from a Blob URL made of this function's source, the
// zip writer's and the module's base64, which works opened from disk as well as from a
// server.
//
// Messages in:  {op: "open", file, opening}, {op: "password", text}, {op: "decode", job, ids, keep},
//               {op: "zip", job}; file is a File, or {name, size, buffers} read by the page
// Messages out: {op: "opened", ...} or {op: "failed", job, text} or {op: "unreadable", opening},
//               {op: "password", error, limit},
//               {op: "progress", job, fraction, label},
//               {op: "entries", job, results: [{id, verdict, crc, size, blob, ms, readyMs, said}]},
//               {op: "zipped", job, blob, error, left: [{id, why}], files}, {op: "done", job},
//               and first of all {op: "verdicts", verdicts: [{name, words}]}: the module's table
// Results come in batches, a few a second at most, so that 100,000 entries are a few
// messages and not 100,000.
function selfxWorker(zipWriter, wasmBase64) {
  "use strict";

  // As reader::Step numbers them.
  const Step = { Entry: 0, EndOfArchive: 1, Truncated: 2, Damaged: 3 };
  // The module's verdicts by name, filled from its table at start (verdictTable);
  // Trapped is our own.
  const Verdict = { Trapped: 100 };
  // As entry_kind gives them.
  const Kind = { File: 0, Subdirectory: 1, EndOfSubdirectory: 2 };
  // The module's offsets, sizes and pointers are 32-bit unsigned; WebAssembly hands
  // them to JavaScript as signed numbers.
  const u32 = (n) => n >>> 0;
  const MaxFileBytes = 0xffffffff;

  const wasmBytes = Uint8Array.from(atob(wasmBase64), (c) => c.charCodeAt(0));
  const module = new WebAssembly.Module(wasmBytes);
  let exports = null;
  let keptLimit = 0;

  // Where the core's callbacks go for the entry being decoded.
  let onRead = null;     // the offset the core has read to
  let onData = null;     // a chunk of decoded bytes, a view valid only during the call
  let consoleBytes = [];

  // One instance serves file after file: made and warmed at start, while the page waits
  // for a file, and reset for each file to the state a fresh instance starts in, so that
  // the first decode finds its memory in place. A trap leaves the module's stack
  // behind, and a file much smaller than the last one should not keep all the last
  // one's memory: a fresh instance then. The compiled code, warmed up once at start,
  // belongs to the module and serves every instance.
  const SpareBytes = 256 << 20;
  let pristine = null; // a fresh instance's memory: its bytes up to the last nonzero one, and its length
  function instantiate() {
    const instance = new WebAssembly.Instance(module, {
      page: {
        entry_data(pointer, count) {
          if (onData) onData(new Uint8Array(exports.memory.buffer, u32(pointer), u32(count)));
        },
        message(pointer, count) {
          consoleBytes.push(...new Uint8Array(exports.memory.buffer, u32(pointer), u32(count)));
        },
        read_to(offset) {
          if (onRead) onRead(u32(offset));
        },
      },
    });
    exports = instance.exports;
    if (!pristine) {
      const words = new Int32Array(exports.memory.buffer);
      let end = words.length;
      while (end > 0 && words[end - 1] === 0) end--;
      pristine = { bytes: new Uint8Array(exports.memory.buffer, 0, 4 * end).slice(), length: 4 * words.length };
    }
    keptLimit = u32(exports.kept_bytes_limit());
  }

  // The instance's memory as a fresh one holds it; what lies further was never there and
  // is written before it is read.
  function reset() {
    const memory = new Uint8Array(exports.memory.buffer);
    memory.set(pristine.bytes);
    memory.fill(0, pristine.bytes.length, pristine.length);
  }

  const utf8 = new TextDecoder();
  function cString(pointer) {
    const memory = new Uint8Array(exports.memory.buffer);
    const start = u32(pointer);
    let end = start;
    while (memory[end] !== 0) end++;
    return utf8.decode(memory.subarray(start, end));
  }

  // What went wrong, in words a person can use, for an exception of the browser's.
  function plainWords(e) {
    const name = e && e.name;
    if (name === "RangeError" || /memory/i.test(String(e && e.message))) return "the browser gave the page no more memory";
    if (name === "NotReadableError" || name === "NotFoundError") {
      return "the browser could not read the file (was it moved or changed?)";
    }
    if (name === "QuotaExceededError") return "the browser has no room left to hold it";
    return "an unexpected fault in the page";
  }

  // WebKit lets a Worker started from a Blob URL on a page opened from disk read no
  // Blob at all, not even its own, while the page reads them: the page then reads the
  // file for the Worker, and the checks that a Blob made here is readable are left to
  // the page's download.
  const readsBlobs = new Blob([new Uint8Array(1)]).arrayBuffer().then(() => true, () => false);

  // What load gives for a File this Worker cannot read.
  const Unreadable = {};

  let file = null;      // the File the page handed in, or the page's buffers of it
  let entries = [];     // the file entries, by id
  let folders = [];     // the subdirectory entries
  let password = "";
  let ready = false;    // the file is in the module's memory and its archive found
  const kept = new Map(); // id -> {verdict, crc, size, blob}: what decoded, for downloads

  // The file's bytes, a chunk at a time.
  async function* chunksOf(source) {
    if (source.buffers) {
      for (const buffer of source.buffers) yield new Uint8Array(buffer);
      return;
    }
    const reader = source.stream().getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return;
      yield value;
    }
  }

  // Copies the file into linear memory, reporting progress as it goes; gives back what
  // went wrong, in words, or "" when the whole file is there, or Unreadable once the
  // file is known to fit.
  async function load(job) {
    ready = false;
    const size = sizeText(file.size);
    if (file.size > MaxFileBytes) {
      return file.name + " is " + size + " bytes: the page holds the whole file in the browser's memory, and " +
             "at most 4 GiB of it. selfx list, test and extract on the command line read it.";
    }
    const room = u32(exports.file_room(file.size));
    if (room === 0) {
      return "The browser gives this page too little memory to hold " + file.name + " (" + size + " bytes). " +
             "selfx list, test and extract on the command line read it.";
    }
    if (!file.buffers && !(await readsBlobs)) return Unreadable;
    let at = 0;
    try {
      for await (const value of chunksOf(file)) {
        if (at + value.length > file.size) break;
        new Uint8Array(exports.memory.buffer, room + at, value.length).set(value);
        at += value.length;
        progress(job, at / Math.max(file.size, 1), "Reading");
      }
    } catch (e) {
      return file.name + " could not be read: " + plainWords(e) + ".";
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

  // The entry's date and time decoded by the module: [year, month, day, hour, minute, second].
  function dateTime() {
    return Array.from(new Uint16Array(exports.memory.buffer, u32(exports.entry_date_time()), 6));
  }

  function walk() {
    const found = { offset: u32(exports.archive_offset()), how: cString(exports.found_by()),
                    why: cString(exports.found_why()) };
    const list = [];
    const folderList = [];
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
      const skipped = u32(exports.entry_skipped_bytes());
      if (skipped > 0) {
        problems.push(sizeText(skipped) + " damaged bytes that belong to no entry were passed over before " +
                      (name || "the next entry") + ".");
      }
      const overrun = u32(exports.entry_overrun_bytes());
      if (overrun > 0) {
        problems.push("The size of the entry before " + (name || "the next entry") + " is damaged: it runs " +
                      sizeText(overrun) + " into it.");
      }
      if (cut) {
        problems.push("The file ends inside " + (name || "an entry") + ": it has been cut short, and what " +
                      "follows is missing.");
      }
      const common = {
        name, subdirectory,
        date: exports.entry_date(), time: exports.entry_time(), when: dateTime(),
        unsafe: exports.entry_unsafe() !== 0,
        headerOffset: u32(exports.entry_header_offset()),
      };
      if (kind === Kind.Subdirectory) {
        if (!cut) folderList.push(common);
        last = name + "\\";
      } else if (kind === Kind.File) {
        const method = exports.entry_method();
        list.push({
          ...common,
          id: list.length,
          method, methodName: cString(exports.method_name(method)),
          coded: u32(exports.entry_compressed_size()),
          original: u32(exports.entry_uncompressed_size()),
          crc: exports.entry_crc(),
        });
        last = (subdirectory ? subdirectory + "\\" : "") + name;
      }
      if (cut) break;
    }
    return { found, entries: list, folders: folderList, problems };
  }

  // The file into an instance as fresh, its archive found, the password set; "" when ready.
  async function prepare(job) {
    if (!exports || exports.memory.buffer.byteLength - file.size > SpareBytes) instantiate();
    else reset();
    const failed = await load(job);
    if (failed) return failed;
    if (!exports.open_file(file.size)) {
      return file.name + " holds no archive of this format: it is neither a self-extracting file nor a bare " +
             "archive, and no chain of entry headers was found in it.";
    }
    applyPassword();
    ready = true;
    return "";
  }

  // A File this Worker cannot read goes back to the page, which sends its bytes.
  async function open(message) {
    file = message.file;
    entries = [];
    folders = [];
    password = "";  // a new file starts without the last one's password
    kept.clear();
    const failed = await prepare(0);
    if (failed === Unreadable) {
      file = null;
      self.postMessage({ op: "unreadable", opening: message.opening });
      return;
    }
    if (failed) {
      self.postMessage({ op: "failed", text: failed });
      return;
    }
    const listing = walk();
    entries = listing.entries;
    folders = listing.folders;
    self.postMessage({ op: "opened", name: file.name, size: file.size, keptLimit, ...listing });
  }

  // 0: set; otherwise the page's message.
  function applyPassword() {
    const bytes = new TextEncoder().encode(password);
    if (bytes.length > exports.password_room_bytes()) return 1;
    new Uint8Array(exports.memory.buffer, u32(exports.password_room()), bytes.length).set(bytes);
    return exports.set_password(bytes.length);
  }

  function setPassword(message) {
    password = message.text;
    kept.clear();
    self.postMessage({ op: "password", error: applyPassword(), limit: exports.password_bytes() });
  }

  // One entry through the core; with keep, its bytes as a list of chunks: Blobs for a
  // download, which takes each chunk into the browser's store in one copy, or arrays
  // of bytes for the .zip, which reads them. A trap (an exit path, which the page's
  // calls never reach) leaves the module's stack behind, so the module is made again.
  // An entry whose header declares more than the page keeps is not decoded for keeping
  // at all.
  async function decodeOne(entry, keep, job, before, total, asBlobs = false) {
    if (keep && entry.original > keptLimit) return { verdict: Verdict.TooLarge, crc: 0, chunks: null, size: 0, ms: 0 };
    onRead = (offset) => progress(job, (before + Math.min(Math.max(offset - entry.headerOffset, 0), entry.coded)) /
                                          total, keep ? "Decoding" : "Testing");
    let chunks = keep ? [] : null;
    let size = 0;
    let held = true;
    onData = keep ? (view) => {
      if (!held) return;
      try {
        chunks.push(asBlobs ? new Blob([view]) : view.slice());
        size += view.length;
      } catch (e) {
        held = false;   // the browser gave no more memory: drop what came, let the core finish
        chunks = null;
      }
    } : null;
    consoleBytes = [];
    const started = performance.now();
    let verdict;
    try {
      verdict = exports.decode_entry(entry.headerOffset, keep ? 0 : 1);
    } catch (e) {
      verdict = Verdict.Trapped;
    }
    const ms = performance.now() - started;
    onRead = onData = null;
    if (verdict === Verdict.Trapped) {
      const said = String.fromCharCode(...consoleBytes).replace(/[\0\r\n\x07\xff]+/g, " ").trim();
      exports = null;
      await prepare(job);
      return { verdict, crc: 0, chunks: null, size: 0, ms, said };
    }
    if (!held) verdict = Verdict.OutOfMemory;
    return { verdict, crc: exports.decoded_crc() & 0xffff, chunks: held ? chunks : null, size, ms };
  }

  // The chunks as one Blob, checked to be readable: a browser short of room makes a
  // Blob that fails only when it is read.
  async function blobOf(chunks) {
    try {
      const blob = new Blob(chunks, { type: "application/octet-stream" });
      if (blob.size > 0 && (await readsBlobs)) await blob.slice(blob.size - 1).arrayBuffer();
      return blob;
    } catch (e) {
      return null;
    }
  }

  // Progress counts bytes, and each entry as a few bytes more, so that it moves on
  // entries of no bytes too.
  const EntryWeight = 64;
  function jobTotal(list) {
    return Math.max(1, list.reduce((n, e) => n + e.coded + EntryWeight, 0));
  }

  // Results go out in batches: the page updates its table once a batch.
  function batcher(job) {
    let results = [];
    let last = performance.now();
    return {
      add(result, now) {
        results.push(result);
        if (now || performance.now() - last > 200) this.flush();
      },
      flush() {
        if (results.length === 0) return;
        self.postMessage({ op: "entries", job, results });
        results = [];
        last = performance.now();
      },
    };
  }

  async function decode(message) {
    const list = message.ids.map((id) => entries[id]).filter(Boolean);
    const total = jobTotal(list);
    const out = batcher(message.job);
    let before = 0;
    for (const entry of list) {
      let result = kept.get(entry.id);
      if (!result || (message.keep && !result.blob && result.verdict !== Verdict.TooLarge)) {
        const started = performance.now();
        const decoded = await decodeOne(entry, message.keep, message.job, before, total, true);
        result = { verdict: decoded.verdict, crc: decoded.crc, size: decoded.size, blob: null, ms: decoded.ms,
                   said: decoded.said };
        if (decoded.chunks) {
          result.blob = await blobOf(decoded.chunks);
          if (!result.blob) result.verdict = Verdict.OutOfMemory;
        }
        result.readyMs = performance.now() - started; // decoded, and in a Blob ready to download
        if (message.keep) kept.set(entry.id, result);
      }
      before += entry.coded + EntryWeight;
      out.add({ id: entry.id, verdict: result.verdict, crc: result.crc, size: result.size,
                blob: message.keep ? result.blob : null, ms: result.ms, readyMs: result.readyMs,
                said: result.said }, message.keep);
    }
    out.flush();
    self.postMessage({ op: "done", job: message.job });
  }

  // The names the .zip holds follow one rule, the rule of selfx extract when it asks
  // nothing: the first entry of a name wins. A later file of a name already taken, by a
  // file or by a folder, is left out and said; so is a folder whose name a file took,
  // with the files in it. A folder that comes twice is one folder. Names are compared
  // without regard to case, as DOS and most systems that unpack a .zip compare them.
  function zipPlan() {
    const items = entries.filter((e) => !e.unsafe).map((e) => ({ entry: e }))
      .concat(folders.filter((f) => !f.unsafe).map((f) => ({ folder: f })))
      .sort((a, b) => (a.entry || a.folder).headerOffset - (b.entry || b.folder).headerOffset);
    const taken = new Map();   // upper-case path -> "file" or "folder"
    const blocked = new Set(); // folders left out: their files go with them
    const plan = [];
    const left = [];
    for (const item of items) {
      if (item.folder) {
        const key = item.folder.name.toUpperCase();
        const had = taken.get(key);
        if (had === "file") {
          blocked.add(key);
          left.push({ folder: item.folder.name, why: "a file of this name comes earlier in the archive" });
        } else if (!had) {
          taken.set(key, "folder");
          plan.push(item);
        }
        continue;
      }
      const e = item.entry;
      const folderKey = e.subdirectory.toUpperCase();
      const path = (e.subdirectory ? e.subdirectory + "/" : "") + e.name;
      const key = path.toUpperCase();
      if (e.subdirectory && blocked.has(folderKey)) {
        left.push({ id: e.id, why: "its folder " + e.subdirectory + " is left out" });
      } else if (taken.get(key) === "file") {
        left.push({ id: e.id, why: "a file of this name comes earlier in the archive" });
      } else if (taken.get(key) === "folder") {
        left.push({ id: e.id, why: "a folder of this name comes earlier in the archive" });
      } else {
        taken.set(key, "file");
        plan.push({ entry: e, path });
      }
    }
    return { plan, left };
  }

  async function zip(message) {
    const { plan, left } = zipPlan();
    const list = plan.filter((item) => item.entry).map((item) => item.entry);
    const total = jobTotal(list);
    const out = batcher(message.job);
    const writer = zipWriter.writer(await readsBlobs);
    let before = 0;
    let files = 0;
    for (const item of plan) {
      if (item.folder) {
        writer.addFolder(item.folder.name + "/", item.folder.date, item.folder.time);
        continue;
      }
      const entry = item.entry;
      const known = kept.get(entry.id);
      let decoded;
      if (known && known.verdict !== Verdict.Good) {
        decoded = { verdict: known.verdict, crc: known.crc, chunks: null, size: known.size, ms: 0 };
      } else {
        decoded = await decodeOne(entry, true, message.job, before, total);
      }
      before += entry.coded + EntryWeight;
      out.add({ id: entry.id, verdict: decoded.verdict, crc: decoded.crc, size: decoded.size, blob: null,
                ms: decoded.ms, readyMs: decoded.ms, said: decoded.said });
      if (decoded.verdict !== Verdict.Good) {
        left.push({ id: entry.id, why: null, verdict: decoded.verdict });
        continue;
      }
      await writer.addFile(item.path, entry.date, entry.time, decoded.chunks, decoded.size);
      files++;
    }
    out.flush();
    const made = files === 0 ? { error: "no file could go into the .zip, so there is none to save" } : await writer.finish();
    self.postMessage({ op: "zipped", job: message.job, blob: made.blob || null, error: made.error || null, left,
                       files });
    self.postMessage({ op: "done", job: message.job });
  }

  instantiate();
  exports.warm_up();
  reset();

  // The verdicts decode_entry gives, numbered and worded by the module's table.
  function verdictTable() {
    const table = [];
    for (let v = 0; v < exports.verdict_count(); v++) {
      table.push({ name: cString(exports.verdict_name(v)), words: cString(exports.verdict_words(v)) });
      Verdict[table[v].name] = v;
    }
    return table;
  }
  self.postMessage({ op: "verdicts", verdicts: verdictTable() });

  // One message at a time, in order: a decode never runs beside another. A failure of
  // the browser's (memory, a file that went away) ends the job with words, and the next
  // job starts over from the file.
  let queue = Promise.resolve();
  self.onmessage = (event) => {
    const message = event.data;
    const work = { open, password: setPassword, decode, zip }[message.op];
    if (!work) return;
    queue = queue.then(async () => {
      if (message.op !== "open" && file && !ready) {
        const failed = await prepare(message.job);
        if (failed) throw { words: failed };
      }
      await work(message);
    }).catch((e) => {
      ready = false;
      onRead = onData = null;
      const text = e && e.words ? e.words : "The page could not finish: " + plainWords(e) +
                   ". Try again; selfx on the command line reads any file.";
      self.postMessage({ op: "failed", job: message.job, text });
    });
  };
}
