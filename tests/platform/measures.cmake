# Storage figures, folder sizes, byte counts and dates.
foreach(name ByteText DateText StorageInfo FolderSize)
    string(TOLOWER ${name} lower)
    clearnook_add_gtest(${lower}_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}Test.cpp
        LIBS platform
    )
endforeach()
