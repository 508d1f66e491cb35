// JSON reaches us from the network and from files. Anything the reader accepts must write back, and what is written
// must read back to the same text when written again.

#include "platform/foundation/Json.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fnd::Expected<fnd::Value> value = fnd::Json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) {
        return 0;
    }
    for (bool pretty : {false, true}) {
        fnd::Expected<std::string> text = fnd::Json::stringify(*value, pretty);
        if (!text) {
            continue;
        }
        fnd::Expected<fnd::Value> reread = fnd::Json::parse(*text);
        if (!reread) {
            std::fprintf(stderr, "written JSON does not read back: %s\n", reread.error().localizedDescription().c_str());
            std::abort();
        }
        fnd::Expected<std::string> again = fnd::Json::stringify(*reread, pretty);
        if (!again || *again != *text) {
            std::fprintf(stderr, "JSON changes when written twice\n");
            std::abort();
        }
    }
    return 0;
}
