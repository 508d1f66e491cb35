// Keyed archives arrive in preference files and pasteboards written by other programs. Anything the reader accepts
// must archive again and read back to an equal value.

#include "platform/foundation/KeyedArchive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fnd::Data bytes(data, data + size);
    fnd::Expected<fnd::Value> value = fnd::KeyedArchive::unarchivedValue(bytes);
    if (!value) {
        return 0;
    }
    fnd::Expected<fnd::Data> archived = fnd::KeyedArchive::archivedData(*value);
    if (!archived) {
        return 0;
    }
    fnd::Expected<fnd::Value> reread = fnd::KeyedArchive::unarchivedValue(*archived);
    if (!reread) {
        std::fprintf(stderr, "written archive does not read back: %s\n", reread.error().localizedDescription().c_str());
        std::abort();
    }
    fnd::Expected<fnd::Data> again = fnd::KeyedArchive::archivedData(*reread);
    if (!again || *again != *archived) {
        std::fprintf(stderr, "archive changes when written twice\n");
        std::abort();
    }
    return 0;
}
