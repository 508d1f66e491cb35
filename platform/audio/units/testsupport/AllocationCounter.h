#pragma once

#include <cstddef>

namespace au::test {

// Counts the calls of operator new made by the current thread while the object lives. The test program replaces
// the global operator new for this (AllocationCounter.cpp); other threads are not counted.
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    size_t count() const;
};

} // namespace au::test
