// The LZW decoder's string history does not exist on DOS: the decoder's tables fill the
// work area, so every string is walked link by link. on() is false, so the code that
// would use the rest is never built into the image.
#pragma once
#include <cstdint>

namespace history {

struct Cursor {
    uint32_t End;
};

inline bool on() { return false; }
inline Cursor start_entry() { return Cursor{}; }
inline uint8_t* place(Cursor&) { return nullptr; }
inline const uint8_t* last_bytes(const Cursor&, uint32_t) { return nullptr; }
inline uint8_t first_byte(uint16_t) { return 0; }
inline uint16_t recall(const Cursor&, uint16_t, uint8_t*) { return 0; }
inline void gave_out(Cursor&, uint16_t, uint16_t, uint8_t) {}
inline void gave_out_byte(Cursor&, uint8_t) {}
inline void define(const Cursor&, uint16_t) {}

} // namespace history
