/*
 * Captures the calling thread's stack with backtrace and formats it as raw addresses or as symbol
 * names.
 */
#include "app/core/OVCallStack.h"

#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <memory>

namespace {

// Deeper stacks lose their outermost frames.
constexpr int kMaximumFrames = 64;

} // namespace

std::string OVCallStack::returnAddresses(int skip) {
    void* frames[kMaximumFrames];
    const int count = backtrace(frames, kMaximumFrames);
    std::string text = "(";
    // Frame 0 is this function itself, hence the extra one; skipping past the end gives "()".
    for (int i = skip + 1; i < count; ++i) {
        char address[32];
        std::snprintf(address, sizeof address, "%p", frames[i]);
        text += address;
        if (i + 1 < count) {
            text += ", ";
        }
    }
    text += ")";
    return text;
}

std::string OVCallStack::symbols(int skip) {
    void* frames[kMaximumFrames];
    const int count = backtrace(frames, kMaximumFrames);
    // backtrace_symbols allocates one block for all names, so a single free releases it; a null
    // result gives empty text.
    std::unique_ptr<char*, decltype(&std::free)> names(backtrace_symbols(frames, count), &std::free);
    std::string text;
    for (int i = skip + 1; names && i < count; ++i) {
        text += names.get()[i];
        text += '\n';
    }
    return text;
}
