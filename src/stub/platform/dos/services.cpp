// The DOS services through INT 21h. Every register DOS may change is named as an
// output or clobber: a missing one miscompiles silently.
#include "platform/dos_services.h"

#include "far_memory.h"

namespace dos {

namespace {

// Keeps the low 16 bits only: DOS takes the pointer as DS:DX, so the object must lie in the
// segment DS holds.
uint16_t near_offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uint32_t>(p)); }

// A call that takes AX, BX, CX and DX and gives back AX and the carry flag.
Result call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    bool carry;
    // All four registers are in-out operands, so the compiler expects none of them to keep its
    // value. The memory clobber is needed because DOS reads and writes buffers whose addresses
    // went in as plain integers.
    asm volatile("int $0x21"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(carry)
                 :
                 : "memory");
    return {!carry, ax};
}

} // namespace

void display_output(uint8_t c) { call(0x0200, 0, 0, c); }

// AH 0Ch empties the type-ahead, and AL names the function DOS runs next, 0Ah.
void flush_and_read_line(uint8_t* block) { call(0x0C0A, 0, 0, near_offset(block)); }

uint8_t get_version_major() { return static_cast<uint8_t>(call(0x3000, 0, 0, 0).value); }

void make_directory(const char* path) { call(0x3900, 0, 0, near_offset(path)); }

Result create_file(const char* name) { return call(0x3C00, 0, 0, near_offset(name)); }

Result open_file(const char* name, uint8_t mode) { return call(static_cast<uint16_t>(0x3D00 | mode), 0, 0, near_offset(name)); }

void close_file(uint16_t handle) { call(0x3E00, handle, 0, 0); }

Result read_file(uint16_t handle, uint8_t* buffer, uint16_t count)
{
    return call(0x3F00, handle, count, near_offset(buffer));
}

// A full disk is no error to DOS: the call succeeds with a value below count, so ok alone does not
// show that everything was written.
Result write_file(uint16_t handle, const uint8_t* buffer, uint16_t count)
{
    return call(0x4000, handle, count, near_offset(buffer));
}

Result write_far(uint16_t handle, uint16_t segment, uint16_t count)
{
    uint16_t ax = 0x4000, dx = 0;
    bool carry;
    // DS points at the far block for the length of the interrupt only, since the compiled code
    // reaches its own data through it. The closing pop leaves the flags alone, so the carry read
    // afterwards is still the one DOS set.
    asm volatile("pushw %%ds\n\t"
                 "movw %w[segment], %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 : "+a"(ax), "+b"(handle), "+c"(count), "+d"(dx), "=@ccc"(carry)
                 : [segment] "S"(segment)
                 : "memory");
    return {!carry, ax};
}

bool move_file_pointer(uint16_t handle, uint8_t method, uint32_t offset, uint32_t* position)
{
    uint16_t ax = static_cast<uint16_t>(0x4200 | method);
    // The offset travels as CX:DX and the new position returns as DX:AX: 0x00012345 goes in as CX
    // 1 and DX 0x2345.
    uint16_t cx = static_cast<uint16_t>(offset >> 16), dx = static_cast<uint16_t>(offset);
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(ax), "+b"(handle), "+c"(cx), "+d"(dx), "=@ccc"(carry)
                 :
                 : "memory");
    // On failure *position keeps its old value.
    if (carry)
        return false;
    *position = static_cast<uint32_t>(dx) << 16 | ax;
    return true;
}

// Does not go through call(), which drops BX: when the request fails, BX holds the largest free
// block in paragraphs, and that is the value returned in place of the error code.
Result allocate_memory(uint16_t paragraphs)
{
    uint16_t ax = 0x4800, bx = paragraphs, cx = 0, dx = 0;
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(carry)
                 :
                 : "memory");
    return carry ? Result{false, bx} : Result{true, ax};
}

// ES already holds the program segment prefix, the start of the program's block.
bool resize_program_block(uint16_t paragraphs) { return call(0x4A00, paragraphs, 0, 0).ok; }

void terminate(uint8_t status)
{
    call(static_cast<uint16_t>(0x4C00 | status), 0, 0, 0);
    // The compiler takes call() for a function that returns, so the loop keeps the promise of
    // [[noreturn]].
    for (;;) {
    }
}

bool set_file_date_time(uint16_t handle, uint16_t time, uint16_t date)
{
    return call(0x5701, handle, time, date).ok;
}

uint8_t* command_tail() { return reinterpret_cast<uint8_t*>(0x80); }

uint8_t environment_byte(uint16_t offset)
{
    // The word at 2Ch is a segment, not a near pointer, so the byte has to be fetched with a far
    // load.
    uint16_t segment = *reinterpret_cast<const uint16_t*>(0x2C);
    return far::load(segment, offset);
}

const uint8_t* load_image() { return reinterpret_cast<const uint8_t*>(0x100); }

bool image_intact() { return true; } // start.S has checked it

} // namespace dos
