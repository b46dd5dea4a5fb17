# CodeCheck on the host: over a sample Mac that the test writes with make-sample (MACSIM_ROOT
# points at it) and over bundles signed with macsim-codesign in temporary folders.
clearnook_add_gtest(codecheck_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CodeCheckTest.cpp
    LIBS platform testcommon
)
target_compile_definitions(codecheck_test PRIVATE
    CLEARNOOK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    CLEARNOOK_BUILD_DIR="${PROJECT_BINARY_DIR}"
    MACSIM_CODESIGN="$<TARGET_FILE:macsim-codesign>")
add_dependencies(codecheck_test macsim-binaries)

# The same classification inside a simulated Mac of the default sample, its tree at "/".
if(COMMAND clearnook_add_sim_test)
    add_executable(codecheck_sim_test ${CMAKE_CURRENT_LIST_DIR}/CodeCheckTest.cpp)
    target_link_libraries(codecheck_sim_test PRIVATE platform testcommon GTest::gtest GTest::gtest_main)
    target_compile_definitions(codecheck_sim_test PRIVATE CODECHECK_INSIDE_SIMULATED_MAC)
    clearnook_add_sim_test(codecheck_sim TARGET codecheck_sim_test VARIANT default)
endif()
