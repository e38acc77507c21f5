# Builds the library for WebAssembly (wasm32-wasi) with Debian's clang-19 and lld-19 over the WASI
# sysroot of Debian's wasi-libc, libc++-19-dev-wasm32, libc++abi-19-dev-wasm32 and
# libclang-rt-19-dev-wasm32. The result is `vorlane.wasm`, a reactor module (no main) that exports the
# library's C functions; the npm package in js/ loads it.
set(CMAKE_SYSTEM_NAME WASI)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
set(CMAKE_SYSTEM_VERSION 1)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(VORLANE_WASI_TRIPLE wasm32-wasi)
set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_C_COMPILER_TARGET ${VORLANE_WASI_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${VORLANE_WASI_TRIPLE})
# Debian puts the WASI headers and libraries under /usr (include/wasm32-wasi, lib/wasm32-wasi).
set(CMAKE_SYSROOT /usr)

# A WASI module is a program: try-compiles link one, and nothing is looked for on the build machine.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
