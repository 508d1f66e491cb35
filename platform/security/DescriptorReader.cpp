/*
 * Reads a descriptor to its end through one reused buffer and passes each piece to a callback,
 * with positioned reads first and plain reads when the descriptor cannot seek.
 */
#include "platform/security/DescriptorReader.h"

#include "platform/foundation/FileSystem.h"

#include <cerrno>
#include <string>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace sec {

fnd::Status DescriptorReader::readAll(int descriptor, const Consumer& consume) {
    // A megabyte per call keeps the system calls negligible beside the work done on the bytes.
    std::vector<unsigned char> slice(size_t{1} << 20);
    off_t offset = 0;
    bool seekable = true;
    for (;;) {
        const ssize_t got = seekable ? pread(descriptor, slice.data(), slice.size(), offset)
                                     : read(descriptor, slice.data(), slice.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // pread fails with ESPIPE on a pipe or socket. Nothing has been consumed at offset 0,
            // so changing to read loses no bytes.
            if (errno == ESPIPE && seekable && offset == 0) {
                seekable = false;
                continue;
            }
            return fnd::FileSystem::posixError(errno, "Cannot read", "descriptor " + std::to_string(descriptor));
        }
        if (got == 0) {
            return {};
        }
        // The next read overwrites the buffer, so the consumer must use or copy the bytes before
        // it returns.
        consume(slice.data(), static_cast<size_t>(got));
        offset += got;
    }
}

} // namespace sec
