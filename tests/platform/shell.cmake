clearnook_add_qttest(shell_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShellTest.cpp
    LIBS platform
)
