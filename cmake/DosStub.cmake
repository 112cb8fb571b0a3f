# SELFX.EXE: the core and platform/dos compiled with g++ -m16 for 386 real mode,
# linked by our own script into a tiny-model MZ executable, then sealed.
if(CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
  set(SELFX_DOS_CXX_DEFAULT g++)
  set(SELFX_DOS_LD_DEFAULT ld)
else()
  set(SELFX_DOS_CXX_DEFAULT i686-linux-gnu-g++)
  set(SELFX_DOS_LD_DEFAULT i686-linux-gnu-ld)
endif()
set(SELFX_DOS_CXX ${SELFX_DOS_CXX_DEFAULT} CACHE STRING "g++ that compiles the DOS stub (-m16)")
set(SELFX_DOS_LD ${SELFX_DOS_LD_DEFAULT} CACHE STRING "ld that links the DOS stub (elf_i386)")

# The memory plan is the one place that holds these numbers, but for the image's length
# on disk, which every self-extracting file's layout holds.
file(READ ${CMAKE_SOURCE_DIR}/src/format/stub_image.h STUB_IMAGE)
string(REGEX MATCH "StubImageLength = ([0-9]+)" _ "${STUB_IMAGE}")
set(STUB_IMAGE_LENGTH ${CMAKE_MATCH_1})
file(READ ${CMAKE_SOURCE_DIR}/src/stub/platform/memory_plan.h MEMORY_PLAN)
string(REGEX MATCH "ImageBytes = ([0-9]+)" _ "${MEMORY_PLAN}")
set(IMAGE_BYTES ${CMAKE_MATCH_1})
string(REGEX MATCH "ReadBufferMax = ([0-9]+)" _ "${MEMORY_PLAN}")
math(EXPR READ_BUFFER_OFFSET "65536 - ${CMAKE_MATCH_1}")

# For size: the image must fit its memory plan, and every self-extracting file carries it.
# Link-time optimisation inlines most of the program into start_up; -malign-data=abi
# stops large arrays being aligned to 32 bytes.
set(DOS_OPTIMISE -Oz -flto -fomit-frame-pointer -mpreferred-stack-boundary=2 -malign-data=abi
  -fno-inline-small-functions)
set(DOS_FLAGS -m16 -march=i386 -mgeneral-regs-only -mregparm=3 ${DOS_OPTIMISE} -std=c++20
  -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-asynchronous-unwind-tables
  -fno-stack-protector -nostdlib -fno-delete-null-pointer-checks --param=min-pagesize=0
  -fno-tree-loop-distribute-patterns -ffunction-sections -fdata-sections -fno-threadsafe-statics
  # ld resolves GNU-unique symbols (inline constexpr tables) to 0 in a binary output
  -fno-gnu-unique
  -Wall -Wextra "-DSELFX_VERSION=\"${PROJECT_VERSION}\""
  -nostdinc++ -isystem ${CMAKE_SOURCE_DIR}/src/stub/platform/dos/include
  -I${CMAKE_SOURCE_DIR}/src -I${CMAKE_SOURCE_DIR}/src/stub -I${CMAKE_SOURCE_DIR}/src/stub/platform/dos)

# Measured on the packed image: -Os with these passes off comes out smaller than -Oz,
# by some 140 bytes; the Huffman decoder alone keeps -Oz, whose loop runs faster.
set(DOS_SMALLER -Os -fno-tree-pre -fno-code-hoisting -fno-tree-dse -fno-tree-loop-im -fno-tree-scev-cprop
  -fno-move-loop-invariants -fno-if-conversion -fno-peephole2 -fno-jump-tables)
set(DOS_KEEP_OZ decoders/squeezed.cpp)

file(GLOB DOS_PLATFORM_SOURCES CONFIGURE_DEPENDS LIST_DIRECTORIES false
  ${CMAKE_SOURCE_DIR}/src/stub/platform/dos/*.cpp ${CMAKE_SOURCE_DIR}/src/stub/platform/dos/*.S)
set(DOS_OBJECTS)
foreach(source ${CORE_SOURCES} ${DOS_PLATFORM_SOURCES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src/stub ${source})
  string(REPLACE "/" "_" name ${rel})
  set(object ${CMAKE_BINARY_DIR}/dos/${name}.o)
  set(file_flags ${DOS_SMALLER})
  if(rel IN_LIST DOS_KEEP_OZ)
    set(file_flags)
  endif()
  add_custom_command(OUTPUT ${object}
    COMMAND ${SELFX_DOS_CXX} ${DOS_FLAGS} ${file_flags} -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "DOS: compiling ${rel}"
    VERBATIM)
  list(APPEND DOS_OBJECTS ${object})
endforeach()

set(DOS_SCRIPT ${CMAKE_SOURCE_DIR}/src/stub/platform/dos/stub.ld)
set(DOS_RAW ${CMAKE_BINARY_DIR}/dos/selfx.raw)
add_custom_command(OUTPUT ${DOS_RAW}
  COMMAND ${SELFX_DOS_CXX} ${DOS_FLAGS} -static -Wl,-m,elf_i386 -T ${DOS_SCRIPT} -Wl,--gc-sections
          -Wl,--defsym=STUB_IMAGE_LENGTH=${STUB_IMAGE_LENGTH} -Wl,--defsym=IMAGE_BYTES=${IMAGE_BYTES}
          -Wl,--defsym=READ_BUFFER_OFFSET=${READ_BUFFER_OFFSET}
          -Wl,-Map=${CMAKE_BINARY_DIR}/dos/selfx.map
          -o ${DOS_RAW} ${DOS_OBJECTS}
  DEPENDS ${DOS_OBJECTS} ${DOS_SCRIPT}
  COMMENT "DOS: linking the stub"
  VERBATIM)

# The packer of the stub's image, for the build step and for the tests.
add_library(selfx_packer STATIC src/packer/image_packer.cpp)
target_include_directories(selfx_packer PUBLIC src)

# Only what packing and sealing need, so that the stub links whatever state the rest is in.
add_executable(stubseal src/tool/stubseal.cpp src/writer/stub_image.cpp src/crc16/crc16.cpp)
target_link_libraries(stubseal PRIVATE selfx_packer)
target_include_directories(stubseal PRIVATE src src/stub)

set(SELFX_EXE ${CMAKE_BINARY_DIR}/SELFX.EXE)
add_custom_command(OUTPUT ${SELFX_EXE}
  COMMAND stubseal ${DOS_RAW} ${SELFX_EXE}
  DEPENDS ${DOS_RAW} stubseal
  COMMENT "DOS: packing and sealing SELFX.EXE"
  VERBATIM)
add_custom_target(dos_stub ALL DEPENDS ${SELFX_EXE})
