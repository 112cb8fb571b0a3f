#include "writer/container.h"

namespace writer {

namespace {

void put16(Bytes& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

} // namespace

size_t header_length(uint8_t m)
{
    if (m == method::EndOfArchive || m == method::EndOfSubdirectory)
        return 2;
    return m == method::StoredShort ? ShortHeaderBytes : FullHeaderBytes;
}

Bytes header_bytes(const EntryHeader& h)
{
    Bytes out = {HeaderMarker, h.method};
    if (header_length(h.method) == 2)
        return out;
    for (size_t i = 0; i < NameFieldBytes; ++i)
        out.push_back(i < h.name.size() ? static_cast<uint8_t>(h.name[i]) : 0);
    put32(out, h.compressed_size);
    put16(out, h.stamp.date);
    put16(out, h.stamp.time);
    put16(out, h.crc);
    if (h.method != method::StoredShort)
        put32(out, h.original_size);
    return out;
}

void apply_key(Bytes& data, const Bytes& key)
{
    if (key.empty())
        return;
    for (size_t i = 0, k = 0; i < data.size(); ++i, k = k + 1 == key.size() ? 0 : k + 1)
        data[i] ^= key[k];
}

void ArchiveWriter::add_file(const std::string& name, uint8_t m, Bytes data, uint16_t crc, uint32_t original_size,
                             DosStamp stamp)
{
    EntryHeader h;
    h.method = m;
    h.name = name;
    h.compressed_size = static_cast<uint32_t>(data.size());
    h.stamp = stamp;
    h.crc = crc;
    h.original_size = original_size;
    append(header_bytes(h));
    apply_key(data, key_);
    append(std::move(data));
}

// The stub reads only the name of a subdirectory header; the sizes and the CRC are 0.
void ArchiveWriter::begin_subdirectory(const std::string& name, DosStamp stamp)
{
    EntryHeader h;
    h.method = method::Subdirectory;
    h.name = name;
    h.stamp = stamp;
    append(header_bytes(h));
}

void ArchiveWriter::end_subdirectory() { append(header_bytes({.method = method::EndOfSubdirectory})); }

namespace {

// Headers and small entries are gathered into pieces of about this size, so that an
// archive of many small files is neither thousands of pieces nor copied over and over.
constexpr size_t GatheredBytes = 64 * 1024;

} // namespace

void ArchiveWriter::append(Bytes bytes)
{
    if (bytes.empty())
        return;
    if (bytes.size() >= GatheredBytes / 4) {
        pieces_.push_back(std::move(bytes));
        return;
    }
    if (pieces_.empty() || pieces_.back().size() + bytes.size() > GatheredBytes ||
        pieces_.back().capacity() < GatheredBytes) {
        pieces_.emplace_back();
        pieces_.back().reserve(GatheredBytes);
    }
    pieces_.back().insert(pieces_.back().end(), bytes.begin(), bytes.end());
}

std::vector<Bytes> ArchiveWriter::finish_pieces()
{
    append(header_bytes({.method = method::EndOfArchive}));
    return std::move(pieces_);
}

Bytes ArchiveWriter::finish()
{
    std::vector<Bytes> pieces = finish_pieces();
    size_t size = 0;
    for (const Bytes& p : pieces)
        size += p.size();
    Bytes whole;
    whole.reserve(size);
    for (const Bytes& p : pieces)
        whole.insert(whole.end(), p.begin(), p.end());
    return whole;
}

} // namespace writer
