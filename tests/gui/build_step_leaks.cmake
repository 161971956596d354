# Runs the build's own step that renders one picture, as a hand-built tree
# runs it: leak detection on and no suppressions. The picture goes to a
# scratch file, so the build's output stays as it is. A leak report of the
# renderer must not fail the step.
#   cmake -DNINJA=<ninja> -DBUILD=<build dir> -DOUTPUT=<output, relative to BUILD>
#         -DSCRATCH=<file> -P build_step_leaks.cmake
execute_process(COMMAND "${NINJA}" -C "${BUILD}" -t commands "${OUTPUT}"
                OUTPUT_VARIABLE commands RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "no build step writes ${OUTPUT}")
endif()
string(STRIP "${commands}" commands)
string(REGEX REPLACE "^.*\n" "" step "${commands}") # the last one writes it
string(REPLACE "${BUILD}/${OUTPUT}" "${SCRATCH}" step "${step}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LSAN_OPTIONS ASAN_OPTIONS=detect_leaks=1 sh -c "${step}"
                RESULT_VARIABLE failed ERROR_VARIABLE report)
if(failed OR NOT EXISTS "${SCRATCH}")
  message(FATAL_ERROR "the build step failed (${failed}): ${step}\n${report}")
endif()
