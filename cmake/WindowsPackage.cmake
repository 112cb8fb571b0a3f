# What Windows users unpack: selfx.exe, the bare stub SELFX.EXE, the page (built by the
# Linux build, selfx.wasm inside selfx-wasm.js) and the README, in one .zip:
# (cd build-windows && cpack) gives build-windows/selfx-VERSION-win64.zip.
install(TARGETS selfx RUNTIME DESTINATION .)
install(FILES ${SELFX_EXE} README.md DESTINATION .)
if(EXISTS ${SELFX_HOST_BUILD}/web/index.html)
  install(DIRECTORY ${SELFX_HOST_BUILD}/web/ DESTINATION web)
else()
  message(WARNING "${SELFX_HOST_BUILD}/web holds no page: the .zip goes without it")
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME selfx)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
