# Storage figures, folder sizes, byte counts and dates.
foreach(name ByteText DateText StorageInfo FolderSize)
    string(TOLOWER ${name} lower)
    clearnook_add_gtest(${lower}_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}Test.cpp
        LIBS platform
    )
endforeach()

add_executable(foldersize_sim_test FolderSizeSimTest.cpp)
target_link_libraries(foldersize_sim_test PRIVATE platform Qt6::Test)
clearnook_add_sim_test(foldersize_sim TARGET foldersize_sim_test VARIANT default)
