// What the hand-written code loops (codes.cpp, crunched_codes.cpp) do alike once a
// code's walk has stored its string downwards, ending below di: asm text for their one
// asm statement, which names the same operands (capacity, count, runs, last, segment)
// and labels 6 (taken), 9 (left for the compiled loop) and 1 (the next code).
#pragma once

// The string from di + 1 up to `top` (an operand's text: the end itself or where it is
// kept), into si and cx: on to 6 when it fits the OutputBuffer and, behind the
// run-length stage, holds no marker and follows none, the stage's last byte then its
// own; to 9 otherwise, and where the walk reached its bound (cx 0).
#define SELFX_STRING_FITS(top)                                                                                  \
    "cld\n\t"                                                                                                   \
    "jcxz 9f\n\t"                                                                                               \
    "leaw 1(%%di), %%si\n\t"                                                                                    \
    "movw " top ", %%cx\n\t"                                                                                    \
    "subw %%si, %%cx\n\t"                                                                                       \
    "movw %c[capacity], %%ax\n\t"                                                                               \
    "subw %c[count], %%ax\n\t"                                                                                  \
    "cmpw %%cx, %%ax\n\t"                                                                                       \
    "jb 9f\n\t"                                                                                                 \
    "cmpb $0, %c[runs]\n\t"                                                                                     \
    "je 6f\n\t"                                                                                                 \
    "cmpb $0x90, %c[last]\n\t"                                                                                  \
    "je 9f\n\t"                                                                                                 \
    "pushw %%cx\n\t"                                                                                            \
    "movw %%si, %%di\n\t"                                                                                       \
    "movb $0x90, %%al\n\t"                                                                                      \
    "repne scasb\n\t"                                                                                           \
    "popw %%cx\n\t"                                                                                             \
    "je 9f\n\t"                                                                                                 \
    "movb -1(%%di), %%al\n\t"                                                                                   \
    "movb %%al, %c[last]\n"

// The cx bytes at si into the OutputBuffer, then back to 1 for the next code.
#define SELFX_STRING_OUT                                                                                        \
    "movw %c[count], %%di\n\t"                                                                                  \
    "addw %%cx, %c[count]\n\t"                                                                                  \
    "movw %c[segment], %%es\n\t"                                                                                \
    "rep movsb\n\t"                                                                                             \
    "pushw %%ds\n\t"                                                                                            \
    "popw %%es\n\t"                                                                                             \
    "jmp 1b\n"
