// One entry decoded by the stub's own decoders over the file in linear memory: what
// the page asks for when a person tests or downloads an entry.
#pragma once
#include <cstdint>

#include "format/verdicts.h"

namespace wasm {

// What became of an entry: the numbers and words of format/verdicts.h.
using Verdict = format::Verdict;

// Decodes the entry whose header begins at header_offset, with the password set by
// set_password; unless test_only, its bytes reach the page through page_entry_data, a
// chunk at a time. *crc receives the CRC-16 of what came out.
Verdict decode_entry_at(uint32_t header_offset, bool test_only, uint16_t* crc);

// The password for the entries decoded from now on, in code page 437 as typed
// (at most format::PasswordBytes; longer is cut, and the page refuses it before).
void set_password(const uint8_t* cp437, uint8_t length);

} // namespace wasm
