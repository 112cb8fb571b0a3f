// The zip writer, run inside the page's Worker (selfxZipWriter is handed to it as
// source). Each file is deflated by the browser's own CompressionStream("deflate-raw")
// where there is one, and stored where there is none or where deflating does not make
// it smaller. The entries keep the DOS date and time of the archive, which is zip's own
// form, and their subdirectories as folders; names are UTF-8 (flag bit 11). Zip64
// records are added only when a count or an offset passes what the plain ones hold.
//
// The .zip grows as a list of Blobs: headers and data are gathered into a Blob every
// few megabytes, so that the Worker's own memory holds little more than one file at a
// time and the browser holds about the size of the .zip.
function selfxZipWriter() {
  "use strict";

  const crcTable = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c >>> 0;
  }

  // CRC-32 (the zip and gzip one) of bytes, continuing from crc.
  function crc32(bytes, crc = 0) {
    let c = ~crc;
    for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return ~c >>> 0;
  }

  const utf8 = new TextEncoder();
  const Stored = 0;
  const Deflated = 8;
  const Max16 = 0xffff;
  const Max32 = 0xffffffff;
  const GatherBytes = 8 << 20;

  // Bytes of chunks through the browser's deflate; null where it has none or it fails.
  async function deflate(chunks) {
    if (typeof CompressionStream !== "function") return null;
    try {
      const stream = new CompressionStream("deflate-raw");
      const writer = stream.writable.getWriter();
      const reading = (async () => {
        const out = [];
        let size = 0;
        const reader = stream.readable.getReader();
        for (;;) {
          const { done, value } = await reader.read();
          if (done) return { out, size };
          out.push(value);
          size += value.length;
        }
      })();
      for (const chunk of chunks) writer.write(chunk).catch(() => {}); // close() reports a failure
      await writer.close();
      return await reading;
    } catch (e) {
      return null;
    }
  }

  // Parts in order, gathered into Blobs as they pass GatherBytes.
  function parts() {
    const blobs = [];
    let pending = [];
    let pendingBytes = 0;
    return {
      add(part) {
        pending.push(part);
        pendingBytes += part.byteLength;
        if (pendingBytes >= GatherBytes) this.gather();
      },
      gather() {
        if (pending.length === 0) return;
        blobs.push(new Blob(pending));
        pending = [];
        pendingBytes = 0;
      },
      all() {
        this.gather();
        return blobs;
      },
    };
  }

  // checkReadable: whether the .zip's Blob is read once to see that the browser had room
  // for it (a Worker that may read no Blob leaves that to the download).
  function writer(checkReadable) {
    const body = parts();
    const central = parts();
    let offset = 0;      // of the next local header
    let centralBytes = 0;
    let count = 0;

    function add(path, date, time, method, crc, size, codedSize, data) {
      const name = utf8.encode(path);
      const folder = path.endsWith("/");
      const needed = method === Deflated ? 20 : 10;
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true);
      local.setUint16(4, needed, true);
      local.setUint16(6, 0x0800, true);      // names in UTF-8
      local.setUint16(8, method, true);
      local.setUint16(10, time, true);
      local.setUint16(12, date, true);
      local.setUint32(14, crc, true);
      local.setUint32(18, codedSize, true);
      local.setUint32(22, size, true);
      local.setUint16(26, name.length, true);
      body.add(local);
      body.add(name);
      for (const chunk of data) body.add(chunk);
      // An offset past 32 bits goes in a Zip64 extra field of the central record.
      const far = offset >= Max32;
      const record = new DataView(new ArrayBuffer(46 + (far ? 12 : 0)));
      record.setUint32(0, 0x02014b50, true);
      record.setUint16(4, far ? 45 : 20, true); // made by: MS-DOS
      record.setUint16(6, far ? 45 : needed, true);
      record.setUint16(8, 0x0800, true);
      record.setUint16(10, method, true);
      record.setUint16(12, time, true);
      record.setUint16(14, date, true);
      record.setUint32(16, crc, true);
      record.setUint32(20, codedSize, true);
      record.setUint32(24, size, true);
      record.setUint16(28, name.length, true);
      record.setUint16(30, far ? 12 : 0, true);
      record.setUint32(38, folder ? 0x10 : 0, true); // the DOS directory attribute for folders
      record.setUint32(42, far ? Max32 : offset, true);
      if (far) {
        record.setUint16(46, 0x0001, true);
        record.setUint16(48, 8, true);
        record.setBigUint64(50, BigInt(offset), true);
      }
      central.add(new Uint8Array(record.buffer, 0, 46));
      central.add(name);
      if (far) central.add(new Uint8Array(record.buffer, 46));
      offset += 30 + name.length + codedSize;
      centralBytes += record.byteLength + name.length;
      count++;
    }

    return {
      addFolder(path, date, time) {
        add(path, date, time, Stored, 0, 0, 0, []);
      },
      // chunks: the file's bytes, size of them in all.
      async addFile(path, date, time, chunks, size) {
        let crc = 0;
        for (const chunk of chunks) crc = crc32(chunk, crc);
        const packed = size > 0 ? await deflate(chunks) : null;
        if (packed && packed.size < size) add(path, date, time, Deflated, crc, size, packed.size, packed.out);
        else add(path, date, time, Stored, crc, size, size, chunks);
      },
      // Gives {blob} or {error}.
      async finish() {
        const zip64 = count > Max16 || offset >= Max32 || centralBytes >= Max32;
        const tail = [];
        if (zip64) {
          const record = new DataView(new ArrayBuffer(56 + 20));
          record.setUint32(0, 0x06064b50, true);
          record.setBigUint64(4, 44n, true);       // the bytes of the record behind this field
          record.setUint16(12, 45, true);
          record.setUint16(14, 45, true);
          record.setBigUint64(24, BigInt(count), true);
          record.setBigUint64(32, BigInt(count), true);
          record.setBigUint64(40, BigInt(centralBytes), true);
          record.setBigUint64(48, BigInt(offset), true);
          record.setUint32(56, 0x07064b50, true);  // its locator
          record.setBigUint64(64, BigInt(offset + centralBytes), true);
          record.setUint32(72, 1, true);
          tail.push(record);
        }
        const end = new DataView(new ArrayBuffer(22));
        end.setUint32(0, 0x06054b50, true);
        end.setUint16(8, Math.min(count, Max16), true);
        end.setUint16(10, Math.min(count, Max16), true);
        end.setUint32(12, Math.min(centralBytes, Max32), true);
        end.setUint32(16, Math.min(offset, Max32), true);
        tail.push(end);
        try {
          const blob = new Blob(body.all().concat(central.all(), tail), { type: "application/zip" });
          // A browser short of room makes a Blob that fails only when it is read.
          if (checkReadable) await blob.slice(blob.size - 1).arrayBuffer();
          return { blob };
        } catch (e) {
          return { error: "the browser has no room left to hold a .zip of this size" };
        }
      },
    };
  }

  return { crc32, writer };
}
