#pragma once

#include "platform/foundation/Expected.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace hal {

// A named POSIX shared-memory object, mapped, and private to the user: the writer removes any object of the name
// and creates a fresh one exclusively with mode 0600, so nobody else can have it open; both sides check with fstat
// that the object belongs to them before they trust it. A reader maps it read-only and takes its size from the
// object itself, never from what it expects. Unmapped and closed on destruction; the name stays until unlink().
class SharedMemory {
public:
    // "/name": one leading slash, no other, at most 255 characters.
    static bool isValidName(std::string_view name);

    // Unlinks `name`, creates it anew (O_CREAT | O_EXCL, 0600), sizes it to `size` bytes, zeroed, mapped read-write.
    static fnd::Expected<SharedMemory> create(const std::string& name, size_t size);
    // Maps an existing object read-only at its full size; fails for another user's object or an empty one.
    static fnd::Expected<SharedMemory> openReadOnly(const std::string& name);
    // Removes the name; mappings stay valid. False when there was nothing to remove.
    static bool unlink(const std::string& name);

    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    bool isMapped() const { return data_ != nullptr; }
    bool isWritable() const { return writable_; }
    // Null when read-only.
    void* data() { return writable_ ? data_ : nullptr; }
    const void* data() const { return data_; }
    size_t size() const { return size_; }
    const std::string& name() const { return name_; }

private:
    SharedMemory(std::string name, int fd, void* data, size_t size, bool writable);
    void reset();

    std::string name_;
    int fd_ = -1;
    void* data_ = nullptr;
    size_t size_ = 0;
    bool writable_ = false;
};

} // namespace hal
