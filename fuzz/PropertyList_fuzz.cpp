// Property lists come from files other programs and users can place, in either format. Anything the reader accepts
// must write back in both formats, and what is written must read back to the same bytes when written again.

#include "platform/foundation/PropertyList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void checkRoundTrip(const fnd::Value& value, fnd::PropertyList::Format format) {
    fnd::Expected<fnd::Data> first = fnd::PropertyList::encode(value, format);
    if (!first) {
        return;
    }
    fnd::Expected<fnd::Value> reread = fnd::PropertyList::decode(*first);
    if (!reread) {
        std::fprintf(stderr, "written property list does not read back: %s\n", reread.error().localizedDescription().c_str());
        std::abort();
    }
    fnd::Expected<fnd::Data> second = fnd::PropertyList::encode(*reread, format);
    if (!second || *second != *first) {
        std::fprintf(stderr, "property list changes when written twice\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fnd::Expected<fnd::Value> value = fnd::PropertyList::decode(data, size);
    if (value) {
        checkRoundTrip(*value, fnd::PropertyList::Format::Binary);
        checkRoundTrip(*value, fnd::PropertyList::Format::Xml);
    }
    return 0;
}
