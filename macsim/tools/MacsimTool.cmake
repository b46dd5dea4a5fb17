# macsim_add_tool(NAME <target> MACOS_PATH <path> SOURCES <file>... [LIBS <lib>...])
# Builds a stand-in tool into ${MACSIM_BIN_DIR} and registers it for the tools manifest
# (${PROJECT_BINARY_DIR}/macsim/tools.manifest), from which make-sample installs it at its
# macOS path.
function(macsim_add_tool)
    cmake_parse_arguments(ARG "" "NAME;MACOS_PATH" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_NAME OR NOT ARG_MACOS_PATH OR NOT ARG_SOURCES OR ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "macsim_add_tool: NAME, MACOS_PATH and SOURCES are required (got: ${ARGV})")
    endif()
    if(NOT ARG_MACOS_PATH MATCHES "^/(usr|bin|sbin)/[^\t\n]+[^/]$")
        message(FATAL_ERROR "macsim_add_tool(${ARG_NAME}): MACOS_PATH must be a file path under /usr, /bin or /sbin, got ${ARG_MACOS_PATH}")
    endif()
    # The tree's /bin and /sbin are links into usr (Debian's merged /usr), so /bin/X lies at
    # usr/bin/X: two tools may not claim one file, whichever path names it.
    string(REGEX REPLACE "^/(bin|sbin)/" "/usr/\\1/" tree_path "${ARG_MACOS_PATH}")
    get_property(paths GLOBAL PROPERTY MACSIM_TOOL_PATHS)
    if(tree_path IN_LIST paths)
        message(FATAL_ERROR "macsim_add_tool(${ARG_NAME}): ${ARG_MACOS_PATH} is already taken by another tool (in the tree: ${tree_path})")
    endif()

    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PRIVATE macsim_tool ${ARG_LIBS})
    set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MACSIM_BIN_DIR}
        AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

    set_property(GLOBAL APPEND PROPERTY MACSIM_TOOL_PATHS ${tree_path})
    set_property(GLOBAL APPEND PROPERTY MACSIM_TOOL_ENTRIES "${ARG_MACOS_PATH}|${ARG_NAME}")
    set_property(GLOBAL APPEND PROPERTY MACSIM_TOOL_TARGETS ${ARG_NAME})
endfunction()

# Runs once at the end of the top-level directory, so tools registered anywhere are listed;
# sorted by macOS path so the manifest does not depend on the order of add_subdirectory.
function(_macsim_write_tools_manifest)
    get_property(entries GLOBAL PROPERTY MACSIM_TOOL_ENTRIES)
    list(SORT entries)
    set(content "")
    foreach(entry IN LISTS entries)
        string(REPLACE "|" ";" parts "${entry}")
        list(GET parts 0 macos_path)
        list(GET parts 1 target)
        string(APPEND content "$<TARGET_FILE:${target}>\t${macos_path}\n")
    endforeach()
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/macsim/tools.manifest CONTENT "${content}")
    # A convenience target for everything make-sample installs.
    get_property(targets GLOBAL PROPERTY MACSIM_TOOL_TARGETS)
    if(TARGET macsim-app)
        list(APPEND targets macsim-app)
    endif()
    if(TARGET macsim-admin)
        list(APPEND targets macsim-admin)
    endif()
    add_custom_target(macsim-binaries DEPENDS ${targets})
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} ID macsim_tools_manifest CALL _macsim_write_tools_manifest)
