# TICKS.COM, which prints the BIOS tick count, so that bench/dos_speed.py can time the
# stub by DOSBox's emulated clock. Built with the same DOS compiler and linker as the stub.
set(TICKS_SOURCE ${CMAKE_SOURCE_DIR}/tools/ticks/ticks.S)
set(TICKS_SCRIPT ${CMAKE_SOURCE_DIR}/tools/ticks/ticks.ld)
set(TICKS_OBJECT ${CMAKE_BINARY_DIR}/dos/ticks.o)
set(TICKS_COM ${CMAKE_BINARY_DIR}/TICKS.COM)
add_custom_command(OUTPUT ${TICKS_OBJECT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dos
  COMMAND ${SELFX_DOS_CXX} -m16 -c ${TICKS_SOURCE} -o ${TICKS_OBJECT}
  DEPENDS ${TICKS_SOURCE}
  COMMENT "DOS: assembling the tick counter"
  VERBATIM)
add_custom_command(OUTPUT ${TICKS_COM}
  COMMAND ${SELFX_DOS_LD} -m elf_i386 -T ${TICKS_SCRIPT} -o ${TICKS_COM} ${TICKS_OBJECT}
  DEPENDS ${TICKS_OBJECT} ${TICKS_SCRIPT}
  COMMENT "DOS: linking TICKS.COM"
  VERBATIM)
add_custom_target(ticks ALL DEPENDS ${TICKS_COM})
