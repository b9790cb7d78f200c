# Project-wide compile flags: warnings, and the sanitizers of the test build.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(DV_WERROR)
    add_compile_options(-Werror)
endif()
if(DV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# Adds a QtTest executable as one CTest test, run with the offscreen platform. Its CTest
# label is "engine" when it starts the web engine (it links the engine's sanitizer
# options), else "unit"; LABELS names others.
function(dv_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test dv_testsupport ${T_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DV_BIN_DIR=${PROJECT_BINARY_DIR}/bin;DV_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        TIMEOUT 300)
    if(T_LABELS)
        set(labels ${T_LABELS})
    elseif(dv_engine_sanitizer_options IN_LIST T_LIBS)
        set(labels engine)
    else()
        set(labels unit)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
endfunction()
