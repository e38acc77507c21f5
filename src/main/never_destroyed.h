#pragma once

// A resource that lives until the process ends and is never destroyed: the scratch arena hands its
// blocks back at unload, after static destructors have run, so what it hands them to must outlive them.
template <class Resource> Resource& never_destroyed() {
    union Storage {
        Resource resource;
        Storage() : resource() {}
        ~Storage() {}
    };
    static Storage storage;
    return storage.resource;
}
