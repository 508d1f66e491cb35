#pragma once

#include <cstddef>

namespace dsp::test {

// Counts operator new calls of the current thread while it lives (the test program replaces the global operator
// new for this, in AllocationCounter.cpp).
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t count() const;
};

} // namespace dsp::test
