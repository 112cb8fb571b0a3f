// The name an entry is written under, and whether extract refuses it.
#pragma once
#include <cstdint>
#include <string>

namespace tool {

// An entry's name field as the system names it: code page 437 in UTF-8, lowercased
// first when asked (-L).
std::string disk_name(const uint8_t* field, bool lower);

// Why extract refuses a name field: empty when it does not. A name DOS would resolve
// elsewhere is refused everywhere; one this system resolves its own way (a Windows
// device, say) only here.
std::string refusal(const uint8_t* field, bool subdirectory);

} // namespace tool
