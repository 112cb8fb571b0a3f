# The page in build/web/: the core, platform/wasm, the reader and the page's program
# (src/page) compiled by clang for
# wasm32 and linked by wasm-ld into selfx.wasm, which goes into a classic script as
# base64 beside the page's own files, so that the page also works opened from disk.
# Without clang's wasm32 target or wasm-ld the page is left out, and the build says so.
find_program(SELFX_WASM_CXX NAMES clang++ clang++-14 clang++-15 clang++-16 DOC "clang++ that compiles the page's module (wasm32)")
find_program(SELFX_WASM_LD NAMES wasm-ld wasm-ld-14 wasm-ld-15 wasm-ld-16 DOC "wasm-ld that links it")
find_package(Python3 COMPONENTS Interpreter)

set(WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(WEB_MISSING "")
if(NOT SELFX_WASM_CXX OR NOT SELFX_WASM_LD)
  set(WEB_MISSING "clang++ and wasm-ld (Debian: clang, lld)")
elseif(NOT Python3_Interpreter_FOUND)
  set(WEB_MISSING "python3")
else()
  set(probe ${CMAKE_BINARY_DIR}/wasm_probe.cpp)
  file(WRITE ${probe} "int probe() { return 0; }\n")
  execute_process(COMMAND ${SELFX_WASM_CXX} --target=wasm32 -ffreestanding -nostdlib -c ${probe} -o ${probe}.o
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT probe_result EQUAL 0)
    set(WEB_MISSING "a clang++ with the wasm32 target")
  endif()
endif()

if(WEB_MISSING)
  message(STATUS "The browser page (build/web) is not built: it needs ${WEB_MISSING}")
  add_custom_target(web_page ALL
    COMMAND ${CMAKE_COMMAND} -E echo "The browser page (build/web) is not built: it needs ${WEB_MISSING}"
    VERBATIM)
  return()
endif()

file(MAKE_DIRECTORY ${WEB_DIR} ${CMAKE_BINARY_DIR}/wasm)
# Bulk memory and SIMD: every browser of the last years has both, and a string's copy
# and the CRC's loads are a good part of the decoding time.
set(WASM_FLAGS --target=wasm32 -std=c++20 -O3 -mbulk-memory -msimd128 -ffreestanding -fno-exceptions -fno-rtti
  -nostdlib -nostdinc++ -Wall -Wextra "-DSELFX_VERSION=\"${PROJECT_VERSION}\""
  -isystem ${CMAKE_SOURCE_DIR}/src/stub/platform/dos/include
  -I${CMAKE_SOURCE_DIR}/src -I${CMAKE_SOURCE_DIR}/src/stub -I${CMAKE_SOURCE_DIR}/src/stub/platform/flat)

file(GLOB WASM_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/stub/platform/wasm/*.cpp
  ${CMAKE_SOURCE_DIR}/src/page/*.cpp)
set(WASM_OBJECTS)
foreach(source ${CORE_SOURCES} ${WASM_PLATFORM_SOURCES} ${READER_SOURCES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${source})
  string(REPLACE "/" "_" name ${rel})
  set(object ${CMAKE_BINARY_DIR}/wasm/${name}.o)
  add_custom_command(OUTPUT ${object}
    COMMAND ${SELFX_WASM_CXX} ${WASM_FLAGS} -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "wasm: compiling ${rel}"
    VERBATIM)
  list(APPEND WASM_OBJECTS ${object})
endforeach()

set(WASM_MODULE ${CMAKE_BINARY_DIR}/wasm/selfx.wasm)
add_custom_command(OUTPUT ${WASM_MODULE}
  COMMAND ${SELFX_WASM_LD} --no-entry --strip-all -o ${WASM_MODULE} ${WASM_OBJECTS}
  DEPENDS ${WASM_OBJECTS}
  COMMENT "wasm: linking selfx.wasm"
  VERBATIM)

set(WEB_FILES index.html page.css page.js worker.js zip.js)
set(WEB_OUTPUTS ${WEB_DIR}/selfx-wasm.js)
add_custom_command(OUTPUT ${WEB_DIR}/selfx-wasm.js
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/embed_wasm.py ${WASM_MODULE} ${WEB_DIR}/selfx-wasm.js
  DEPENDS ${WASM_MODULE} ${CMAKE_SOURCE_DIR}/cmake/embed_wasm.py
  COMMENT "wasm: embedding selfx.wasm in build/web/selfx-wasm.js"
  VERBATIM)
foreach(page_file ${WEB_FILES})
  add_custom_command(OUTPUT ${WEB_DIR}/${page_file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${page_file} ${WEB_DIR}/${page_file}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${page_file}
    VERBATIM)
  list(APPEND WEB_OUTPUTS ${WEB_DIR}/${page_file})
endforeach()
add_custom_target(web_page ALL DEPENDS ${WEB_OUTPUTS})

# The page's tests, the same cases in each engine, over HTTP and opened from disk:
# Chromium by chromedriver, Firefox by WebDriver BiDi, WebKit by WebKitWebDriver in a
# virtual display. An engine whose programs are missing runs as a skipped test that says
# which package it needs.
if(SELFX_TESTS)
  find_program(SELFX_CHROMIUM NAMES chromium chromium-browser DOC "Chromium for the page's tests")
  find_program(SELFX_CHROMEDRIVER NAMES chromedriver DOC "chromedriver for the page's tests")
  find_program(SELFX_FIREFOX NAMES firefox-esr firefox DOC "Firefox for the page's tests")
  find_program(SELFX_WEBKIT_DRIVER NAMES WebKitWebDriver DOC "WebKitWebDriver for the page's tests")
  find_program(SELFX_MINIBROWSER NAMES MiniBrowser DOC "WebKitGTK's MiniBrowser for the page's tests"
               PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/webkit2gtk-4.1 /usr/libexec/webkit2gtk-4.1
               NO_DEFAULT_PATH)
  find_program(SELFX_XVFB NAMES Xvfb DOC "Xvfb, the display WebKit's tests run in")
  # Debian's python3-selenium is in the system's Python, whatever python3 comes first.
  find_program(SELFX_WEB_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(NOT SELFX_WEB_PYTHON)
    message(STATUS "The page's browser tests are left out: they need /usr/bin/python3")
  endif()
endif()
if(SELFX_TESTS AND SELFX_WEB_PYTHON)
  set(page_test ${SELFX_WEB_PYTHON} ${CMAKE_SOURCE_DIR}/tests/web/page_test.py --web ${WEB_DIR}
    --selfx $<TARGET_FILE:selfx>)
  set(engine_chromium --browser ${SELFX_CHROMIUM} --driver ${SELFX_CHROMEDRIVER})
  set(engine_firefox --browser ${SELFX_FIREFOX})
  set(engine_webkit --browser ${SELFX_MINIBROWSER} --driver ${SELFX_WEBKIT_DRIVER} --xvfb ${SELFX_XVFB})
  foreach(engine chromium firefox webkit)
    foreach(served http file)
      set(name web_page_${engine}_${served})
      add_test(NAME ${name} COMMAND ${page_test} --engine ${engine} ${engine_${engine}} --served ${served})
      set_tests_properties(${name} PROPERTIES LABELS web TIMEOUT 300 SKIP_RETURN_CODE 77)
    endforeach()
  endforeach()
endif()

# Installed with the tool: /usr/share/selfx/web/, opened from disk or served (selfx(1)).
include(GNUInstallDirs)
install(FILES ${WEB_OUTPUTS} DESTINATION ${CMAKE_INSTALL_DATADIR}/selfx/web)
