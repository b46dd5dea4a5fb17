# The deep file walk: order, links, skipped entries and the parallel walk, on trees in temporary folders.
clearnook_add_gtest(filewalk_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileWalkTest.cpp
    LIBS platform
)
