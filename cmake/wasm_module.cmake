# The WebAssembly module `vorlane.wasm`: the library's objects, the analysis layer and the module's
# own exports for the npm package (src/wasm), as a WASI reactor (no main; `_initialize` runs the
# constructors). It exports exactly the functions of include/vorlane.h, the module's own
# `vorlane_wasm_*` functions and its memory; nothing of the C or C++ library leaves it.
file(READ ${PROJECT_SOURCE_DIR}/include/vorlane.h VORLANE_HEADER)
string(REGEX MATCHALL "VORLANE_API [^;(]*[ *]([a-z_]+)\\(" VORLANE_DECLARATIONS "${VORLANE_HEADER}")
set(VORLANE_WASM_EXPORTS)
foreach(declaration IN LISTS VORLANE_DECLARATIONS)
    string(REGEX REPLACE ".*[ *]([a-z_]+)\\($" "\\1" name "${declaration}")
    list(APPEND VORLANE_WASM_EXPORTS "-Wl,--export=${name}")
endforeach()

file(GLOB VORLANE_ANALYSIS_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/analysis/*.cpp)
add_executable(vorlane_wasm ${VORLANE_OBJECTS} ${VORLANE_ANALYSIS_SOURCES} src/wasm/module_exports.cpp)
set_target_properties(vorlane_wasm PROPERTIES OUTPUT_NAME vorlane SUFFIX ".wasm" RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
target_include_directories(vorlane_wasm PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/analysis
    ${PROJECT_SOURCE_DIR}/include)
target_compile_options(vorlane_wasm PRIVATE ${VORLANE_WARNINGS})
target_compile_definitions(vorlane_wasm PRIVATE VORLANE_BUILDING)
target_link_options(vorlane_wasm PRIVATE -mexec-model=reactor ${VORLANE_WASM_EXPORTS}
    -Wl,--export=vorlane_wasm_allocate -Wl,--export=vorlane_wasm_release -Wl,--export=vorlane_wasm_analyse
    -Wl,--export=vorlane_wasm_set_plain_output -Wl,--export=vorlane_wasm_once_options -Wl,--gc-sections -Wl,--strip-all -Wl,-z,stack-size=4194304)

# The unit tests of the number format, the lexer and the JSON5 reader, built for the module's target
# when GoogleTest's sources are there (Debian `googletest`): js/test runs them under Node, so the
# round-trip properties of number reading hold in the module as they do natively.
set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources, built with the cross toolchain")
if(EXISTS ${GTEST_SOURCE_DIR}/googletest/src/gtest-all.cc)
    add_executable(vorlane_wasm_unit_tests ${VORLANE_OBJECTS}
        tests/unit/json5_test.cpp tests/unit/lexer_test.cpp tests/unit/number_format_test.cpp
        ${GTEST_SOURCE_DIR}/googletest/src/gtest-all.cc ${GTEST_SOURCE_DIR}/googletest/src/gtest_main.cc)
    set_target_properties(vorlane_wasm_unit_tests PROPERTIES SUFFIX ".wasm" RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
    target_include_directories(vorlane_wasm_unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include
        ${PROJECT_SOURCE_DIR}/tests ${GTEST_SOURCE_DIR}/googletest/include ${GTEST_SOURCE_DIR}/googletest)
    # No threads, exceptions, RTTI or processes in the module.
    target_compile_definitions(vorlane_wasm_unit_tests PRIVATE VORLANE_BUILDING GTEST_HAS_PTHREAD=0
        GTEST_HAS_EXCEPTIONS=0 GTEST_HAS_RTTI=0 GTEST_HAS_DEATH_TEST=0 GTEST_HAS_STREAM_REDIRECTION=0
        VORLANE_SHARED_DATA="/shared" VORLANE_GOLDEN_DIR="/golden")
    target_link_options(vorlane_wasm_unit_tests PRIVATE -Wl,-z,stack-size=4194304)
endif()
