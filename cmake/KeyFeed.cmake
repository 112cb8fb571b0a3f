# KEYFEED.COM, the resident key feeder that types the answers to the stub's
# questions under DOSBox. Built with the same DOS compiler and linker as the stub.
set(KEYFEED_SOURCE ${CMAKE_SOURCE_DIR}/tools/keyfeed/keyfeed.S)
set(KEYFEED_SCRIPT ${CMAKE_SOURCE_DIR}/tools/keyfeed/keyfeed.ld)
set(KEYFEED_OBJECT ${CMAKE_BINARY_DIR}/dos/keyfeed.o)
set(KEYFEED_COM ${CMAKE_BINARY_DIR}/KEYFEED.COM)
add_custom_command(OUTPUT ${KEYFEED_OBJECT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dos
  COMMAND ${SELFX_DOS_CXX} -m16 -c ${KEYFEED_SOURCE} -o ${KEYFEED_OBJECT}
  DEPENDS ${KEYFEED_SOURCE}
  COMMENT "DOS: assembling the key feeder"
  VERBATIM)
add_custom_command(OUTPUT ${KEYFEED_COM}
  COMMAND ${SELFX_DOS_LD} -m elf_i386 -T ${KEYFEED_SCRIPT} -o ${KEYFEED_COM} ${KEYFEED_OBJECT}
  DEPENDS ${KEYFEED_OBJECT} ${KEYFEED_SCRIPT}
  COMMENT "DOS: linking KEYFEED.COM"
  VERBATIM)
add_custom_target(keyfeed ALL DEPENDS ${KEYFEED_COM})
