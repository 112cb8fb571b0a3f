// Where selfx make writes, settled before anything is coded, so that an output that
// cannot be written fails at once. "-" is standard output; a symbolic link is followed
// and its target written; a FIFO or a device is written as it is; a file (new, or
// replacing one, which keeps its mode) is written to a temporary file beside it and
// renamed into place, so that a failure, or a signal, leaves nothing half-written.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tool {

// The message says "NAME: what went wrong".
struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class OutputFile {
public:
    explicit OutputFile(const std::string& name);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The file the bytes end up in, as far as it has a name (for "is it an input?").
    const std::string& target() const { return target_; }
    // The temporary file beside it, while there is one.
    const std::string& temp() const { return temp_; }
    bool is_stream() const { return how_ != How::Replace; }

    // Writes the pieces in order and puts the file in place.
    void write(const std::vector<std::vector<uint8_t>>& pieces);
    struct Piece {
        const uint8_t* data;
        size_t size;
    };
    void write(const std::vector<Piece>& pieces);
    // The same in steps: pieces written as they come, then the file put in place.
    void append(const std::vector<Piece>& pieces);
    void finish();
    // Bytes written again over the ones appended from `at`: a file only, never a stream.
    void rewrite(uint64_t at, const std::vector<uint8_t>& bytes);

private:
    enum class How { Replace, Direct, Descriptor };
    void fail(const std::string& what) const;

    std::string name_;
    std::string target_;
    How how_ = How::Replace;
    int fd_ = -1;
    std::string temp_;
    unsigned mode_ = 0;
    bool done_ = false;
};

} // namespace tool
