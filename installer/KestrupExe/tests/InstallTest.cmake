# Installs the build into a prefix of its own and checks what a user gets:
# the program, which reads its options and answers --version and --help
# without a display and says so where it needs one; a desktop entry that desktop-file-validate
# accepts; the icon; the marker beside the program; nothing else.
# Run as: cmake -DBUILD_DIR=... -DPREFIX=... -DVALIDATE=... -P InstallTest.cmake
# check("condition as if() takes it" "what failed")
macro(check condition failure)
  cmake_language(EVAL CODE "if(NOT (${condition}))\n message(FATAL_ERROR [==[${failure}]==])\nendif()")
endmacro()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
check("status EQUAL 0" "cmake --install failed: ${output}")

file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
set(expected
  bin/Kestrup
  share/applications/Kestrup.desktop
  share/icons/hicolor/scalable/apps/kestrup.svg
  share/kestrup/installed)
check("installed STREQUAL expected" "installed: ${installed}\nexpected: ${expected}")

set(bare "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM)
execute_process(COMMAND ${bare} "${PREFIX}/bin/Kestrup" --version
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
check("status EQUAL 0" "Kestrup --version ended with ${status}: ${err}")
check("out STREQUAL \"Kestrup ${VERSION}\n\"" "Kestrup --version printed \"${out}\"")
check("err STREQUAL \"\"" "Kestrup --version wrote \"${err}\" on standard error")

set(usage "Usage: Kestrup [OPTION] [--] [package.rbi | firmware.bin]\n")
foreach(flag --help -h)
  execute_process(COMMAND ${bare} "${PREFIX}/bin/Kestrup" ${flag}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  check("status EQUAL 0" "Kestrup ${flag} ended with ${status}: ${err}")
  string(FIND "${out}" "${usage}" at)
  check("at EQUAL 0" "Kestrup ${flag} printed \"${out}\"")
endforeach()

# The options are read before a display is needed: an unknown one is named
# with the usage line; a help that cannot be written is no answer.
execute_process(COMMAND ${bare} "${PREFIX}/bin/Kestrup" --bogus
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
check("status EQUAL 2 AND out STREQUAL \"\" AND err STREQUAL \"Kestrup: Unknown option 'bogus'.\n${usage}\""
  "Kestrup --bogus ended with ${status}: \"${out}\" \"${err}\"")
execute_process(COMMAND ${bare} "${PREFIX}/bin/Kestrup" --help
  RESULT_VARIABLE status OUTPUT_FILE /dev/full ERROR_VARIABLE err)
check("NOT status EQUAL 0" "Kestrup --help on a full disk ended with ${status}: ${err}")

# Without a display: one line that says so, and a failure status (not Qt's abort).
execute_process(COMMAND ${bare} "${PREFIX}/bin/Kestrup" "${PREFIX}/share/kestrup/installed"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
check("status EQUAL 1" "Kestrup without a display ended with ${status}: ${err}")
string(REGEX MATCHALL "\n" lines "${err}")
list(LENGTH lines count)
check("count EQUAL 1" "Kestrup without a display wrote \"${err}\"")
string(FIND "${err}" "no display" at)
check("at GREATER -1" "Kestrup without a display wrote \"${err}\"")
check("out STREQUAL \"\"" "Kestrup without a display printed \"${out}\"")

check("EXISTS \"${VALIDATE}\"" "desktop-file-validate is missing: run scripts/install-deps")
execute_process(COMMAND "${VALIDATE}" "${PREFIX}/share/applications/Kestrup.desktop"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
check("status EQUAL 0 AND out STREQUAL \"\" AND err STREQUAL \"\"" "desktop-file-validate: ${out}${err}")
file(STRINGS "${PREFIX}/share/applications/Kestrup.desktop" entry)
foreach(line "Name=Kestrup" "Exec=Kestrup %f" "Icon=kestrup")
  list(FIND entry "${line}" at)
  check("at GREATER -1" "the desktop entry lacks ${line}")
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
