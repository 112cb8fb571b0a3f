# The small DOS programs the tests and benchmarks use, each one assembler source and a
# linker script in tools/NAME/, built with the same DOS compiler and linker as the stub:
# KEYFEED.COM, the resident key feeder that types the answers to the stub's questions
# under DOSBox, FLUSHOUT.COM, which makes a program's output reach the host while
# DOSBox runs (both used by the tests and by selfx dos), TICKS.COM, which prints the
# BIOS tick count so that bench/dos_speed.py can time the stub by DOSBox's emulated
# clock, and COPYFILE.COM, the plain copy that the benchmark gives its times as
# ratios to.
function(add_dos_com name what)
  string(TOUPPER ${name} upper)
  set(source ${CMAKE_SOURCE_DIR}/tools/${name}/${name}.S)
  set(script ${CMAKE_SOURCE_DIR}/tools/${name}/${name}.ld)
  set(object ${CMAKE_BINARY_DIR}/dos/${name}.o)
  set(com ${CMAKE_BINARY_DIR}/${upper}.COM)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dos
    COMMAND ${SELFX_DOS_CXX} -m16 -c ${source} -o ${object}
    DEPENDS ${source}
    COMMENT "DOS: assembling ${what}"
    VERBATIM)
  add_custom_command(OUTPUT ${com}
    COMMAND ${SELFX_DOS_LD} -m elf_i386 -T ${script} -o ${com} ${object}
    DEPENDS ${object} ${script}
    COMMENT "DOS: linking ${upper}.COM"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${com})
  set(${upper}_COM ${com} PARENT_SCOPE)
endfunction()

add_dos_com(keyfeed "the key feeder")
add_dos_com(flushout "the console flusher")
add_dos_com(ticks "the tick counter")
add_dos_com(copyfile "the plain copy")
