/*
 * Keeps one growable array of record pointers per kind and gives out handles computed from a
 * record's place in it. Registering appends, searching maps a pointer back to its handle, and
 * releasing empties the arrays while the numbering runs on. The records themselves are not freed
 * here.
 */
#include "main/handle.h"

#include "main/platform.h"

#include <cstring>

Handle_Registry handle_registries[4];

namespace {

// Serial numbers stay below 2^51, so that serial * 4 + kind is exact in a double.
constexpr std::uint64_t serial_limit = std::uint64_t{1} << 51;

void grow(Handle_Registry& registry) {
    std::uint64_t capacity = registry.capacity < 16 ? 16 : registry.capacity * 2;
    void* memory =
        platform_heap().allocate(static_cast<std::size_t>(capacity * sizeof(void*)), alignof(void*));
    if (registry.count > 0)
        std::memcpy(memory, registry.records, static_cast<std::size_t>(registry.count * sizeof(void*)));
    if (registry.records != nullptr)
        platform_heap().deallocate(
            registry.records, static_cast<std::size_t>(registry.capacity * sizeof(void*)), alignof(void*));
    registry.records = static_cast<void**>(memory);
    registry.capacity = capacity;
}

} // namespace

double handle_register(Handle_Kind kind, void* record) {
    if (record == nullptr) return 0.0;
    Handle_Registry& registry = handle_registries[static_cast<std::uint64_t>(kind)];
    std::uint64_t serial = registry.first_serial + registry.count;
    if (serial >= serial_limit) return 0.0;
    if (registry.count == registry.capacity) grow(registry);
    registry.records[registry.count] = record;
    registry.count += 1;
    // The first lexer has serial 1 and kind 1, so its handle is 1 * 4 + 1 = 5; the second gets 9.
    return static_cast<double>(serial * 4 + static_cast<std::uint64_t>(kind));
}

void handle_release_all() {
    for (Handle_Registry& registry : handle_registries) {
        // Must come before the count is cleared: after three records 1 becomes 4, so serials 1 to
        // 3 no longer match.
        registry.first_serial += registry.count;
        registry.count = 0;
    }
}

double handle_search(Handle_Kind kind, const void* record) {
    const Handle_Registry& registry = handle_registries[static_cast<std::uint64_t>(kind)];
    // Runs from newest to oldest; `index` stays one above the slot, so the unsigned counter stops
    // at 0 without wrapping.
    for (std::uint64_t index = registry.count; index > 0; index -= 1) {
        if (registry.records[index - 1] == record)
            return static_cast<double>((registry.first_serial + index - 1) * 4 +
                                       static_cast<std::uint64_t>(kind));
    }
    return 0.0;
}
