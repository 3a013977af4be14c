# Run by the build (cmake -P): compiles the terminal description in SOURCE
# with TIC and writes it to OUTPUT as a C++ header, in the form ncurses reads
# from the TERMINFO variable ("hex:" and the compiled entry in hexadecimal).
set(scratch ${OUTPUT}.d)
file(REMOVE_RECURSE ${scratch})
execute_process(COMMAND ${TIC} -o ${scratch} ${SOURCE} COMMAND_ERROR_IS_FATAL ANY)
file(GLOB compiled ${scratch}/*/*)
list(LENGTH compiled count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${SOURCE} holds ${count} descriptions, not one")
endif()
get_filename_component(name ${compiled} NAME)
file(READ ${compiled} hex HEX)
file(REMOVE_RECURSE ${scratch})
file(WRITE ${OUTPUT} "// Made by the build from platform/posix/builtin_terminal.ti.
#pragma once

constexpr char BUILTIN_TERMINAL_NAME[] = \"${name}\";
constexpr char BUILTIN_TERMINAL_INFO[] = \"hex:${hex}\";
")
