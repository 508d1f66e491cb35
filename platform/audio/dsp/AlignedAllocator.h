#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace dsp {

// Hands out memory aligned to `Alignment` bytes: FFTW picks its vector code only for arrays aligned alike, and
// whole-register loads never split a cache line.
template <typename T, std::size_t Alignment = 64> struct AlignedAllocator {
    using value_type = T;
    template <typename U> struct rebind { using other = AlignedAllocator<U, Alignment>; };
    AlignedAllocator() = default;
    template <typename U> AlignedAllocator(const AlignedAllocator<U, Alignment>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{Alignment})); }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t{Alignment}); }
    template <typename U> bool operator==(const AlignedAllocator<U, Alignment>&) const noexcept { return true; }
};

// Floats whose first element starts a cache line.
using AlignedFloats = std::vector<float, AlignedAllocator<float>>;

} // namespace dsp
