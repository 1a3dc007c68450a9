# How the project's libraries and programs are declared. Curses stays inside the terminal
# driver: only a target marked CURSES may include the curses headers, and only one marked
# CURSES or TERMINFO the terminal-description headers (term.h, termcap.h). Every other target
# finds the stand-ins in cmake/forbidden/ first on its include path; they stop the compilation
# with a message.

# The stand-ins on the include path of TARGET, ahead of everything; ACCESS is CURSES, TERMINFO
# or empty (neither).
function(velmo_fence_curses target access)
  if(access STREQUAL "CURSES")
    return()
  endif()
  target_include_directories(${target} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/cmake/forbidden/curses)
  if(NOT access STREQUAL "TERMINFO")
    target_include_directories(${target} BEFORE PRIVATE
                               ${PROJECT_SOURCE_DIR}/cmake/forbidden/terminfo)
  endif()
endfunction()

# velmo_library(NAME SOURCES file... [DEPS target...] [PRIVATE_DEPS target...]
#               [CURSES | TERMINFO])
# One static library of the SOURCES named (paths from the calling folder), with the repository
# root on the include path. DEPS are linked PUBLIC: the project's libraries and imported
# package targets alike. PRIVATE_DEPS are what only the library's own files compile against;
# its users still link them (it is a static library) but see none of their headers or
# definitions.
function(velmo_library name)
  cmake_parse_arguments(ARG "CURSES;TERMINFO" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velmo_library(${name}): SOURCES missing or unknown arguments "
                        "(${ARG_UNPARSED_ARGUMENTS})")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS} velmo_warnings)
  set(access "")
  if(ARG_CURSES)
    set(access CURSES)
  elseif(ARG_TERMINFO)
    set(access TERMINFO)
  endif()
  velmo_fence_curses(${name} "${access}")
endfunction()

# How velmo is linked; a benchmark that must start as the program does links the same way.
set(VELMO_PROGRAM_LINK_OPTIONS -static-libstdc++ -static-libgcc
    -Wl,-O1,--as-needed,--gc-sections,-z,noseparate-code)

# velmo_program(NAME SOURCES file... [DEPS target...])
# One program of the SOURCES named, linked with DEPS; it may include no curses header.
function(velmo_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velmo_program(${name}): SOURCES missing or unknown arguments "
                        "(${ARG_UNPARSED_ARGUMENTS})")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} velmo_warnings)
  velmo_fence_curses(${name} "")
endfunction()
