// Room for a large array that is written before it is read: a file read whole, the
// codes of a parse. A large buffer is taken from the system directly, and nothing is
// filled with zeros but by the system, a page as it is first written. Not in huge
// pages: these arrays are gone through in order, so they gain nothing from the fewer
// TLB entries, and a huge page is zeroed whole (2 MB) at its first write however little
// of it is used; that took a tenth of a method 8 run on 16 MB.
#pragma once
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "os/os.h"

namespace writer {

// Under AddressSanitizer every buffer comes from the heap, where its bounds are checked.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool LargeBuffersMapped = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool LargeBuffersMapped = false;
#else
inline constexpr bool LargeBuffersMapped = true;
#endif
#else
inline constexpr bool LargeBuffersMapped = true;
#endif

template <typename T>
class LargeBuffer {
public:
    LargeBuffer() = default;
    explicit LargeBuffer(size_t count) { make_room(count); }
    ~LargeBuffer() { release(); }
    LargeBuffer(LargeBuffer&& other) noexcept { *this = std::move(other); }
    LargeBuffer& operator=(LargeBuffer&& other) noexcept
    {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            capacity_ = std::exchange(other.capacity_, 0);
            mapped_ = std::exchange(other.mapped_, 0);
        }
        return *this;
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t capacity() const { return capacity_; }

    // Room for at least count elements; what the buffer held is lost if it grows.
    void make_room(size_t count)
    {
        if (count <= capacity_)
            return;
        release();
        const size_t bytes = count * sizeof(T);
        if (!LargeBuffersMapped || bytes < MappedBytes) {
            data_ = static_cast<T*>(::operator new(bytes));
            capacity_ = count;
            return;
        }
        const size_t whole = (bytes + HugePage - 1) / HugePage * HugePage;
        data_ = static_cast<T*>(os::take_pages(whole));
        if (!data_)
            throw std::bad_alloc();
        capacity_ = whole / sizeof(T);
        mapped_ = whole;
    }

private:
    static constexpr size_t HugePage = os::HugePage;
    static constexpr size_t MappedBytes = size_t{1} << 20;

    void release()
    {
        if (mapped_ != 0)
            os::give_back_pages(data_, mapped_);
        else
            ::operator delete(data_);
        data_ = nullptr;
        capacity_ = 0;
        mapped_ = 0;
    }

    T* data_ = nullptr;
    size_t capacity_ = 0;
    size_t mapped_ = 0; // bytes mapped from the system, 0 for memory from the heap
};

// Bytes written before they are read, in a buffer this thread let go of before where one
// is large enough: a small file is coded in less time than a fresh buffer takes to fill
// with zeros or fault in. A few are kept for each thread; none is shared.
class ReusedBytes {
public:
    explicit ReusedBytes(size_t size) : buffer_(take(size)), size_(size) {}
    ~ReusedBytes() { give_back(std::move(buffer_)); }
    ReusedBytes(const ReusedBytes&) = delete;
    ReusedBytes& operator=(const ReusedBytes&) = delete;

    uint8_t* data() { return buffer_.data(); }
    const uint8_t* data() const { return buffer_.data(); }
    size_t size() const { return size_; }
    uint8_t& operator[](size_t i) { return buffer_.data()[i]; }
    // What it held stays; what it grows by is not filled.
    void resize(size_t size)
    {
        if (size > buffer_.capacity()) {
            LargeBuffer<uint8_t> larger = take(size);
            std::copy(buffer_.data(), buffer_.data() + size_, larger.data());
            give_back(std::exchange(buffer_, std::move(larger)));
        }
        size_ = size;
    }

private:
    static constexpr size_t Kept = 4;
    static LargeBuffer<uint8_t>* kept()
    {
        thread_local LargeBuffer<uint8_t> buffers[Kept];
        return buffers;
    }
    // The smallest kept that is large enough.
    static LargeBuffer<uint8_t> take(size_t size)
    {
        LargeBuffer<uint8_t>* best = nullptr;
        for (LargeBuffer<uint8_t>* b = kept(); b != kept() + Kept; ++b)
            if (b->capacity() >= size && (!best || b->capacity() < best->capacity()))
                best = b;
        return best ? std::move(*best) : LargeBuffer<uint8_t>(size);
    }
    // Into an empty place, or over a smaller one.
    static void give_back(LargeBuffer<uint8_t> buffer)
    {
        LargeBuffer<uint8_t>* least = kept();
        for (LargeBuffer<uint8_t>* b = kept(); b != kept() + Kept; ++b)
            if (b->capacity() < least->capacity())
                least = b;
        if (buffer.capacity() > least->capacity())
            *least = std::move(buffer);
    }

    LargeBuffer<uint8_t> buffer_;
    size_t size_;
};

} // namespace writer
