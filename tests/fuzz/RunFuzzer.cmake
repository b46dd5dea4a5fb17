# Runs a libFuzzer target for a fixed number of runs, starting from an empty scratch corpus
# so that every run of the test does the same work.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(
    COMMAND ${FUZZER} -runs=${RUNS} -seed=1 -max_len=4096 -dict=${DICTIONARY} ${WORK} ${SEEDS}
    RESULT_VARIABLE result
)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed: ${result}")
endif()
