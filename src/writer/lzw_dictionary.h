// The LZW encoders' dictionary: (code of a string, next byte) -> code of the longer
// string. Open addressing over a table four times the largest code count, so lookups
// stay short and a clear costs one fill of a small array.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace writer {

class LzwDictionary {
public:
    static constexpr uint16_t None = 0xFFFF;

    LzwDictionary() : keys_(Slots, Empty), codes_(Slots) {}

    uint16_t find(uint16_t prefix, uint8_t byte) const
    {
        const uint32_t key = key_of(prefix, byte);
        for (uint32_t at = slot_of(key);; at = (at + 1) & (Slots - 1)) {
            if (keys_[at] == key)
                return codes_[at];
            if (keys_[at] == Empty)
                return None;
        }
    }
    void add(uint16_t prefix, uint8_t byte, uint16_t code)
    {
        const uint32_t key = key_of(prefix, byte);
        uint32_t at = slot_of(key);
        while (keys_[at] != Empty && keys_[at] != key)
            at = (at + 1) & (Slots - 1);
        keys_[at] = key;
        codes_[at] = code;
    }
    void clear() { keys_.assign(Slots, Empty); }

private:
    static constexpr uint32_t Slots = 1u << 15;
    static constexpr uint32_t Empty = 0xFFFFFFFF;
    static uint32_t key_of(uint16_t prefix, uint8_t byte) { return static_cast<uint32_t>(prefix) << 8 | byte; }
    static uint32_t slot_of(uint32_t key) { return (key * 2654435761u) >> 17; }

    std::vector<uint32_t> keys_;
    std::vector<uint16_t> codes_;
};

} // namespace writer
