# The privileged script runner: path and quoting rules on the host, the runner itself inside a
# simulated Mac, where the stand-in osascript runs scripts as the sandbox's root.
clearnook_add_gtest(adminscripts_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/AdminScriptsTest.cpp
    LIBS platform
)

add_executable(adminscripts_sim_test ${CMAKE_CURRENT_LIST_DIR}/AdminScriptsSimTest.cpp)
target_link_libraries(adminscripts_sim_test PRIVATE platform testcommon Qt6::Test)
clearnook_add_sim_test(adminscripts_sim TARGET adminscripts_sim_test)
