# Each target sees the headers of what it links and no others: its PUBLIC include root is
# a folder of the build tree holding one link, named by the target's folder, to that
# folder (build/include/dv_archive/archive -> src/archive). Headers keep their spelling
# ("archive/XDatabase.h"); a header of a target not linked is simply not found.
#
#   dv_include_root(<target> [BASE <folder>])
#
# BASE is what the spelling starts from: src/ unless given (host/ for host/core: "core/...").
function(dv_include_root target)
    cmake_parse_arguments(R "" "BASE" "" ${ARGN})
    if(NOT R_BASE)
        set(R_BASE ${PROJECT_SOURCE_DIR}/src)
    endif()
    file(RELATIVE_PATH spelling ${R_BASE} ${CMAKE_CURRENT_SOURCE_DIR})
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    get_filename_component(parent ${root}/${spelling} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${spelling})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${spelling} SYMBOLIC)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL INTERFACE_LIBRARY)
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()
