#pragma once

#include <cstddef>

namespace ui {

// Large pixel buffers (a window's backing store, the window system's shared image) are fresh memory that the first
// drawing would fault in one page at a time; on a virtual machine every such fault is costly, and the first frame of
// a window pays them all. Asking the kernel for the pages in one call costs a fraction of that. Buffers under a few
// pages are left alone, and a kernel that cannot do it leaves the faults where they were.
class PagePrefault {
public:
    static constexpr size_t kMinimumBytes = 256 * 1024;

    // Makes the whole pages inside [data, data + bytes) present and writable. Answers whether the kernel did.
    static bool makeWritable(void* data, size_t bytes);
};

} // namespace ui
