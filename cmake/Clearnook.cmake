# Shared build and test helpers.

include(${CMAKE_CURRENT_LIST_DIR}/LogCategory.cmake)

# Tests never touch the real home: Qt's caches, settings and runtime folder live in the build folder.
set(CLEARNOOK_TEST_HOME ${PROJECT_BINARY_DIR}/test-home)
foreach(sub home cache config data runtime)
    file(MAKE_DIRECTORY ${CLEARNOOK_TEST_HOME}/${sub})
endforeach()
file(CHMOD ${CLEARNOOK_TEST_HOME}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(CLEARNOOK_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen"
    "HOME=${CLEARNOOK_TEST_HOME}/home"
    "XDG_CACHE_HOME=${CLEARNOOK_TEST_HOME}/cache"
    "XDG_CONFIG_HOME=${CLEARNOOK_TEST_HOME}/config"
    "XDG_DATA_HOME=${CLEARNOOK_TEST_HOME}/data"
    "XDG_RUNTIME_DIR=${CLEARNOOK_TEST_HOME}/runtime"
    "QML_IMPORT_PATH=${PROJECT_BINARY_DIR}/qml"
    "QT_QUICK_CONTROLS_STYLE=Basic"
    "QT_MEDIA_BACKEND=ffmpeg"
    "ASAN_OPTIONS=detect_leaks=0"
)

# Each test gets a home of its own: tests run in parallel, and a defaults file written by one
# must not change what another reads.
function(clearnook_test_properties test)
    set(home ${CLEARNOOK_TEST_HOME}/homes/${test})
    file(MAKE_DIRECTORY ${home})
    set(environment ${CLEARNOOK_TEST_ENVIRONMENT})
    list(FILTER environment EXCLUDE REGEX "^HOME=")
    list(APPEND environment "HOME=${home}")
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}")
endfunction()

# clearnook_add_gtest(name SOURCES ... LIBS ...): a GoogleTest executable, one CTest test.
function(clearnook_add_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main testcommon ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    clearnook_test_properties(${name})
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()

# clearnook_add_qttest(name SOURCES ... LIBS ...): a Qt Test executable, one CTest test.
function(clearnook_add_qttest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test testcommon ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    clearnook_test_properties(${name})
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()

# clearnook_qml_module(target URI uri ...): a QML module on a static library, recorded so that the
# executable and the QML load test import every module's plugin.
function(clearnook_qml_module target)
    cmake_parse_arguments(ARG "" "URI" "" ${ARGN})
    string(REPLACE "." "_" class "${ARG_URI}")
    string(REPLACE "." "/" path "${ARG_URI}")
    qt_add_qml_module(${target}
        URI ${ARG_URI}
        VERSION 1.0
        RESOURCE_PREFIX /qt/qml
        OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/qml/${path}
        CLASS_NAME ${class}Plugin
        ${ARG_UNPARSED_ARGUMENTS}
    )
    set_property(GLOBAL APPEND PROPERTY CLEARNOOK_QML_PLUGINS ${target}plugin)
    set_property(GLOBAL APPEND PROPERTY CLEARNOOK_QML_PLUGIN_CLASSES ${class}Plugin)
    set_property(GLOBAL APPEND PROPERTY CLEARNOOK_QML_URIS ${ARG_URI})
endfunction()

# Writes a header that imports every QML module plugin recorded so far.
function(clearnook_write_qml_imports file)
    get_property(classes GLOBAL PROPERTY CLEARNOOK_QML_PLUGIN_CLASSES)
    set(text "#pragma once\n#include <QtQml/qqmlextensionplugin.h>\n")
    foreach(class ${classes})
        string(APPEND text "Q_IMPORT_QML_PLUGIN(${class})\n")
    endforeach()
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
endfunction()

# clearnook_add_sim_test(name TARGET target [ARGS …] [VARIANT variant] [PROGRAM]
#                        [WITHOUT_TOOL <macOS path>…]): runs a test executable inside a simulated Mac
# made for this test alone (label "sim"). PROGRAM installs the built Clearnook as
# /Applications/Clearnook.app first; WITHOUT_TOOL makes the tree without the stand-in at each
# path (so the tool cannot start, as on a Mac that lacks it).
function(clearnook_add_sim_test name)
    cmake_parse_arguments(ARG "PROGRAM" "TARGET;VARIANT" "ARGS;LABELS;WITHOUT_TOOL" ${ARGN})
    if(NOT ARG_VARIANT)
        set(ARG_VARIANT minimal)
    endif()
    set(extra)
    if(ARG_PROGRAM)
        list(APPEND extra --program $<TARGET_FILE:Clearnook>)
    endif()
    foreach(tool ${ARG_WITHOUT_TOOL})
        list(APPEND extra --without-tool ${tool})
    endforeach()
    add_test(NAME ${name}
        COMMAND ${PROJECT_SOURCE_DIR}/tests/sim-run --work ${PROJECT_BINARY_DIR}/macs/sim/${name}
                --variant ${ARG_VARIANT} ${extra} -- $<TARGET_FILE:${ARG_TARGET}> ${ARG_ARGS})
    set_tests_properties(${name} PROPERTIES
        LABELS "sim;${ARG_LABELS}"
        ENVIRONMENT "MACSIM_BUILD=${PROJECT_BINARY_DIR}")
endfunction()


# clearnook_library(name LIBS …): the folder's static library, made of every C++ file in it, with
# its logging category.
function(clearnook_library name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    clearnook_log_category(${name})
endfunction()
