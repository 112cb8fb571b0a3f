# Removes the files that the last `cmake --install` of this build wrote, as its record
# (RECORD) lists them, then the record. Folders stay: others may share them.
if(NOT EXISTS "${RECORD}")
  message(FATAL_ERROR "uninstall: no ${RECORD}: nothing installed from this build, or removed already")
endif()
file(STRINGS "${RECORD}" files)
foreach(file IN LISTS files)
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
  endif()
endforeach()
file(REMOVE "${RECORD}")
