// A music collection's order list is read from a store file the user can write. Whatever the bytes, the reader
// answers a list or none; a list it accepts writes back to the same list.

#include "app/media/OVOrderList.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fnd::Value stored(fnd::Data(data, data + size));
    const auto identifiers = OVOrderList::identifiers(stored);
    const auto records = OVOrderList::records(stored);
    if (identifiers && !records) {
        std::fprintf(stderr, "an identifier list that does not read as records\n");
        std::abort();
    }
    if (identifiers) {
        const auto archive = OVOrderList::archive(*identifiers);
        if (!archive || OVOrderList::identifiers(fnd::Value(*archive)) != identifiers) {
            std::fprintf(stderr, "an identifier list changes when written\n");
            std::abort();
        }
    } else if (records) {
        const auto archive = OVOrderList::archive(*records);
        if (!archive || OVOrderList::records(fnd::Value(*archive)) != records) {
            std::fprintf(stderr, "a record list changes when written\n");
            std::abort();
        }
    }
    return 0;
}
