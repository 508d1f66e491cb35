#pragma once

#include "platform/foundation/Expected.h"

#include <cstddef>
#include <functional>

namespace sec {

// Feeds everything an open descriptor holds to a consumer in large slices, for digests and signature checks of files
// too big to hold in memory. A file is read from its start with pread, so its offset stays where it was and the
// caller can check a descriptor and then use it; a pipe or socket is read from where it stands to its end.
class DescriptorReader {
public:
    using Consumer = std::function<void(const unsigned char* bytes, size_t length)>;
    static fnd::Status readAll(int descriptor, const Consumer& consume);
};

} // namespace sec
