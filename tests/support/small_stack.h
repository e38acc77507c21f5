#pragma once

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <functional>

// The smallest stack a host may call the library from.
inline constexpr std::size_t host_stack_size = 1024 * 1024;

// Runs `action` to its end on a thread of its own with a stack of `stack_size` bytes, so recursion that
// outgrows a host's stack crashes the test instead of passing on the larger main thread.
inline void run_on_small_stack(const std::function<void()>& action,
                               std::size_t stack_size = host_stack_size) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stack_size), 0);
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&action)), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
}
