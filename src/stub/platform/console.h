// The console: every text the stub shows, and the bell. Texts end with the end mark
// 0xFF, which is never written; they may hold NUL bytes, which DOS shows as blanks.
#pragma once
#include <cstdint>

namespace console {

inline constexpr uint8_t EndMark = 0xFF;

// Writes the text up to its end mark to standard output in one write.
void print_message(const uint8_t* text);
inline void print_message(const char* text) { print_message(reinterpret_cast<const uint8_t*>(text)); }
// BEL on standard output, unless the run is quiet.
void beep();

} // namespace console

namespace text {
extern const char Banner[];
extern const char HelpText[];
extern const char SelfCheckFailed[];
extern const char DosVersion[];
extern const char InvalidFilespecs[];
extern const char PasswordTooLong[];
extern const char OutputPathTooLong[];
extern const char InsufficientMemory[];
extern const char NotEnoughMemory[];
extern const char UnableToOpen[];
extern const char Testing[];
extern const char Archive[];
extern const char BadHeaderSignature[];
extern const char ReadError[];
extern const char InvalidArchive[];
extern const char ProcessingSubdirectory[];
extern const char EndOfSubdirectory[];
extern const char AlreadyExists[];
extern const char NewLine[];
extern const char CreateFailed[];
extern const char InvalidTreeCount[];
extern const char StackOverflow[];
extern const char Method7[];
extern const char InvalidCodes[];
extern const char DatestampFailed[];
extern const char Okay[];
extern const char CrcMismatch[];
extern const char NoMatch[];
extern const char UnsafeName[];
extern const char PathTooLong[];
} // namespace text
