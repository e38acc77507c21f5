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
    -Wl,--export=vorlane_wasm_set_plain_output -Wl,--gc-sections -Wl,--strip-all -Wl,-z,stack-size=4194304)
