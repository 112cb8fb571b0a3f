// Bytes that must all be made before any of them can go out (standard output gets
// nothing from a make that fails): held in memory up to a bound, and past it in a
// temporary file that has no name, so that nothing is left behind however the process
// ends. A header among them is written again once its entry's size and CRC are known.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "writer/encoders.h"

namespace tool::make {

class Spill : public writer::ByteSink {
public:
    // folder: where the temporary file goes, should one be needed.
    explicit Spill(std::string folder, size_t memory = size_t{32} << 20);
    ~Spill() override;
    Spill(const Spill&) = delete;
    Spill& operator=(const Spill&) = delete;

    void write(const uint8_t* data, size_t size) override;
    // Bytes written again over those written from `at` on.
    void rewrite(uint64_t at, const writer::Bytes& bytes);
    uint64_t size() const { return size_; }
    // Every byte, in order, a piece at a time.
    void replay(const std::function<void(const uint8_t*, size_t)>& out) const;

private:
    std::string folder_;
    size_t memory_;
    writer::Bytes held_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

} // namespace tool::make
