// A store-only zip writer, run inside the page's Worker (selfxZipWriter is handed to it
// as source). The entries keep the DOS date and time of the archive, which is zip's own
// form, and their subdirectories as folders; names are UTF-8 (flag bit 11). No Zip64:
// more than 65,535 entries or 4 GiB is refused with a message.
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
  const Limit = 0xffffffff;

  // files: [{path, bytes (Blob), crc32, size, date, time}], folders: [{path, date, time}],
  // each path with "/" between folder and name. Gives {blob} or {error}.
  function zip(folders, files) {
    const items = folders.map((f) => ({ ...f, path: f.path + "/", size: 0, crc32: 0, bytes: null }))
      .concat(files);
    if (items.length > 0xffff) return { error: "more than 65,535 files do not fit a .zip without Zip64" };
    const parts = [];
    const central = [];
    let offset = 0;
    for (const item of items) {
      const name = utf8.encode(item.path);
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true);
      local.setUint16(4, 10, true);          // version needed: 1.0, stored
      local.setUint16(6, 0x0800, true);      // names in UTF-8
      local.setUint16(8, 0, true);           // stored
      local.setUint16(10, item.time, true);
      local.setUint16(12, item.date, true);
      local.setUint32(14, item.crc32, true);
      local.setUint32(18, item.size, true);
      local.setUint32(22, item.size, true);
      local.setUint16(26, name.length, true);
      local.setUint16(28, 0, true);
      const record = new DataView(new ArrayBuffer(46));
      record.setUint32(0, 0x02014b50, true);
      record.setUint16(4, 20, true);         // made by: MS-DOS, 2.0
      record.setUint16(6, 10, true);
      record.setUint16(8, 0x0800, true);
      record.setUint16(10, 0, true);
      record.setUint16(12, item.time, true);
      record.setUint16(14, item.date, true);
      record.setUint32(16, item.crc32, true);
      record.setUint32(20, item.size, true);
      record.setUint32(24, item.size, true);
      record.setUint16(28, name.length, true);
      record.setUint32(38, item.bytes ? 0 : 0x10, true); // the DOS directory attribute for folders
      record.setUint32(42, offset, true);
      central.push(record, name);
      parts.push(local, name);
      if (item.bytes) parts.push(item.bytes);
      offset += 30 + name.length + item.size;
      if (offset > Limit) return { error: "the files come to more than 4 GiB, too much for a .zip without Zip64" };
    }
    const centralSize = central.reduce((n, p) => n + p.byteLength, 0);
    if (offset + centralSize > Limit) return { error: "the .zip would pass 4 GiB, too much without Zip64" };
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, items.length, true);
    end.setUint16(10, items.length, true);
    end.setUint32(12, centralSize, true);
    end.setUint32(16, offset, true);
    return { blob: new Blob(parts.concat(central, [end]), { type: "application/zip" }) };
  }

  return { crc32, zip };
}
