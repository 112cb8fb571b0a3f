/*
 * Turns entries into the bytes of an archive: headers are built and serialised, data is
 * exclusive-ored with the key, and both go through append into a list of pieces. Pieces keep the
 * order of the calls, so that order is the archive's layout: a subdirectory's files go between its
 * begin and end, add_data follows its begin_file, and finishing comes last because it adds the end
 * marker.
 */
#include "writer/container.h"

namespace writer {

EntryHeader make_header(uint8_t m, const std::string& name, uint32_t compressed_size, DosStamp stamp, uint16_t crc,
                        uint32_t uncompressed_size)
{
    EntryHeader h{};
    h.Method = m;
    for (size_t i = 0; i < format::NameBytes && i < name.size(); ++i)
        h.Name[i] = static_cast<uint8_t>(name[i]);
    h.CompressedSize = compressed_size;
    h.Date = stamp.date;
    h.Time = stamp.time;
    h.Crc = crc;
    h.UncompressedSize = uncompressed_size;
    return h;
}

// The bound comes first in the test because a name that fills the field has no NUL to stop at.
std::string name_of(const EntryHeader& h)
{
    size_t n = 0;
    while (n < format::NameBytes && h.Name[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(h.Name), n);
}

DosStamp stamp_of(const EntryHeader& h) { return {h.Date, h.Time}; }

Bytes header_bytes(const EntryHeader& h)
{
    uint8_t stored[format::FullHeaderBytes];
    return Bytes(stored, stored + format::serialise_header(h, stored));
}

void apply_key(Bytes& data, const Bytes& key) { apply_key(data.data(), data.size(), key, 0); }

// The key position follows from the offset, so data may be split anywhere: with a 3-byte key,
// offset 7 starts at key[1]. An empty key means no cipher, and returning early also avoids a
// remainder by zero.
void apply_key(uint8_t* data, size_t size, const Bytes& key, uint64_t offset)
{
    if (key.empty())
        return;
    for (size_t i = 0, k = static_cast<size_t>(offset % key.size()); i < size; ++i, k = k + 1 == key.size() ? 0 : k + 1)
        data[i] ^= key[k];
}

void ArchiveWriter::add_file(const std::string& name, uint8_t m, Bytes data, uint16_t crc, uint32_t original_size,
                             DosStamp stamp)
{
    append(header_bytes(make_header(m, name, static_cast<uint32_t>(data.size()), stamp, crc, original_size)));
    apply_key(data, key_);
    append(std::move(data));
}

// Resetting data_at_ starts the key afresh for this entry. The header goes out first, so the sizes
// and CRC must be known before the data comes.
void ArchiveWriter::begin_file(const std::string& name, uint8_t m, uint32_t compressed_size, uint16_t crc,
                               uint32_t original_size, DosStamp stamp)
{
    append(header_bytes(make_header(m, name, compressed_size, stamp, crc, original_size)));
    data_at_ = 0;
}

// Works on a copy, as the caller's bytes are const, and carries the key position on from the piece
// before.
void ArchiveWriter::add_data(const uint8_t* data, size_t size)
{
    Bytes piece(data, data + size);
    apply_key(piece.data(), piece.size(), key_, data_at_);
    data_at_ += size;
    append(std::move(piece));
}

size_t ArchiveWriter::held() const
{
    size_t size = 0;
    for (const Bytes& p : pieces_)
        size += p.size();
    return size;
}

// The stub reads only the name of a subdirectory header; the sizes and the CRC are 0.
void ArchiveWriter::begin_subdirectory(const std::string& name, DosStamp stamp)
{
    append(header_bytes(make_header(method::Subdirectory, name, 0, stamp)));
}

void ArchiveWriter::end_subdirectory() { append(header_bytes(make_header(method::EndOfSubdirectory, ""))); }

namespace {

// Headers and small entries are gathered into pieces of about this size, so that an
// archive of many small files is neither thousands of pieces nor copied over and over.
constexpr size_t GatheredBytes = 64 * 1024;

} // namespace

// Blocks of 16,384 bytes or more are moved in as their own piece; smaller ones are copied into the
// last piece. The capacity test keeps a small block from making a tightly sized large piece
// reallocate, which would copy all its data: a header after such a piece starts a new one.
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

// Gives what has not yet gone out through take_pieces, and moves the list away, so the writer is
// spent afterwards.
std::vector<Bytes> ArchiveWriter::finish_pieces()
{
    append(header_bytes(make_header(method::EndOfArchive, "")));
    return std::move(pieces_);
}

// Adding up the sizes first lets the result be allocated once, but the pieces and the joined copy
// are in memory together.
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
