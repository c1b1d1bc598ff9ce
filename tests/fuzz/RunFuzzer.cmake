# Runs the fuzzer for SECONDS over a copy of CORPUS (libFuzzer adds what it finds to the
# first folder it is given, which must not be the one in the tree). Fails on any crash.
if(NOT EXISTS "${FUZZER}")
    message(FATAL_ERROR "fuzzer not built: ${FUZZER}")
endif()
if(NOT MAX_LEN)
    set(MAX_LEN 4096)
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/tmp")
file(GLOB seeds "${CORPUS}/*")
file(COPY ${seeds} DESTINATION "${WORK}/corpus")
# Files a target makes for itself go under the work folder, also when it crashes.
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "TMPDIR=${WORK}/tmp" "${FUZZER}" -max_total_time=${SECONDS} -max_len=${MAX_LEN} -rss_limit_mb=1024 -timeout=5
            -artifact_prefix=${WORK}/ -print_final_stats=1 "${WORK}/corpus"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(GLOB crashes "${WORK}/crash-*" "${WORK}/leak-*" "${WORK}/timeout-*" "${WORK}/oom-*")
    message(FATAL_ERROR "document fuzzer failed (${result}); inputs kept: ${crashes}")
endif()
