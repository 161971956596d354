# Writes build_info.h: the version text "<version>-<commits>-g<hash>[+]" from
# git ("+" for local changes), the branch text and the build date.
# Run with -DSRC= -DOUT= -DIN= -DVERSION= -DBRANCH= -DDATE=.
execute_process(COMMAND git -C ${SRC} describe --tags --long --abbrev=7 --dirty=+
                OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE failed ERROR_QUIET)
if(NOT failed)
  string(REGEX REPLACE "^v" "" BEAMLO_VERSION "${described}")
else()
  # No tag: count every commit.
  execute_process(COMMAND git -C ${SRC} rev-list --count HEAD
                  OUTPUT_VARIABLE commits OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND git -C ${SRC} rev-parse --short=7 HEAD
                  OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND git -C ${SRC} diff-index --quiet HEAD --
                  RESULT_VARIABLE dirty ERROR_QUIET)
  if(commits STREQUAL "" OR hash STREQUAL "")
    set(commits 0)
    set(hash 0000000)
    set(dirty 0)
  endif()
  set(BEAMLO_VERSION "${VERSION}-${commits}-g${hash}")
  if(dirty)
    string(APPEND BEAMLO_VERSION "+")
  endif()
endif()
set(BEAMLO_BRANCH "${BRANCH}")
set(BEAMLO_BUILD_DATE "${DATE}")
configure_file(${IN} ${OUT} @ONLY)
