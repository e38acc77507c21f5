#include "main/context.h"

#include "main/platform.h"

#include <new>

Library_Context library_context;

namespace {

union Arena_Storage {
    std::pmr::monotonic_buffer_resource arena;
    Arena_Storage() {}
    ~Arena_Storage() {}
};

Arena_Storage arena_storage;
bool arena_constructed = false;

// The first arena block; later blocks grow geometrically from here.
constexpr std::size_t first_block_size = 64 * 1024;

} // namespace

void library_context_initialize() {
    library_context.heap = &platform_heap();
    if (!arena_constructed) {
        new (&arena_storage.arena)
            std::pmr::monotonic_buffer_resource(first_block_size, &platform_arena_blocks());
        arena_constructed = true;
    }
    library_context.scratch = &arena_storage.arena;
}

void library_context_release_scratch() {
    if (library_context.scratch != nullptr) library_context.scratch->release();
}

void library_context_enter() {
    if (library_context.scratch == nullptr) library_context_initialize();
}

// Load and unload hooks. In vorlane.dll the C runtime's start-up code runs constructors at process
// attach and destructors at process detach (FreeLibrary or the end of the process), so one pair of
// hooks serves the DLL, the shared object and the static archive the unit tests link, where a DllMain
// would never be called.
namespace {

__attribute__((constructor)) void library_load() {
    platform_console_setup();
}

__attribute__((destructor)) void library_unload() {
    platform_console_restore();
    if (arena_constructed) arena_storage.arena.release();
}

} // namespace
