# clearnook_log_category(library): the library's one logging category, "clearnook.<library>",
# declared in the generated header <Library>Log.h as lc<Library>:
#   #include "CleanupLog.h"   …   qCWarning(lcCleanup) << "cannot list" << path << strerror(errno);
# Every library of src/ gets one this way and no other. TARGET puts the files into another target
# that compiles the library's sources itself (the fuzz targets).
function(clearnook_log_category library)
    cmake_parse_arguments(ARG "" "TARGET" "" ${ARGN})
    if(NOT ARG_TARGET)
        set(ARG_TARGET ${library})
    endif()
    string(SUBSTRING ${library} 0 1 first)
    string(SUBSTRING ${library} 1 -1 rest)
    string(TOUPPER ${first} first)
    set(name ${first}${rest})
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/log)
    file(CONFIGURE OUTPUT ${folder}/${name}Log.h CONTENT
        "#pragma once\n\n#include <QLoggingCategory>\n\nQ_DECLARE_LOGGING_CATEGORY(lc${name})\n")
    file(CONFIGURE OUTPUT ${folder}/${name}Log.cpp CONTENT
        "#include \"${name}Log.h\"\n\nQ_LOGGING_CATEGORY(lc${name}, \"clearnook.${library}\")\n")
    target_sources(${ARG_TARGET} PRIVATE ${folder}/${name}Log.h ${folder}/${name}Log.cpp)
    target_include_directories(${ARG_TARGET} PUBLIC ${folder})
endfunction()
