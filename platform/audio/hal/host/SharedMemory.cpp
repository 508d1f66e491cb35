/*
 * Creates or opens named shared-memory objects and wraps each in a SharedMemory that owns its
 * descriptor and mapping. Both factories check the name, open the object, check its owner and mode
 * with fstat, and only then map it; a failure on the way closes the descriptor. Moving hands the
 * resources over, and reset() releases them for the destructor and for move assignment. The name
 * itself is removed only by create() and unlink().
 */
#include "platform/audio/hal/host/SharedMemory.h"

#include "platform/foundation/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace hal {

namespace {

constexpr size_t kMaximumNameLength = 255;

fnd::Error failure(int code, std::string_view action, const std::string& name) {
    return fnd::FileSystem::posixError(code, action, name);
}

// The object must be a regular shared-memory object of ours that nobody else may open.
bool isPrivateToUs(const struct stat& st) {
    // Any permission bit for group or others refuses the object: mode 0640 leaves 0040 after the
    // mask.
    return st.st_uid == geteuid() && (st.st_mode & 0077) == 0;
}

} // namespace

bool SharedMemory::isValidName(std::string_view name) {
    // A lone "/" is too short. An embedded null character is refused because c_str() would hand
    // the system a name cut off there.
    return name.size() >= 2 && name.size() <= kMaximumNameLength && name[0] == '/' &&
           name.find('/', 1) == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

fnd::Expected<SharedMemory> SharedMemory::create(const std::string& name, size_t size) {
    if (!isValidName(name)) {
        return failure(EINVAL, "Not a shared-memory name:", name);
    }
    if (size == 0) {
        return failure(EINVAL, "Cannot create an empty shared-memory object", name);
    }
    // Whatever held the name before (ours from an earlier run, or anybody's) is never reused.
    ::shm_unlink(name.c_str());
    // With O_EXCL this fails if somebody takes the name again after the unlink, rather than
    // opening their object.
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        return failure(errno, "Cannot create the shared-memory object", name);
    }
    // The error code arrives by value, so errno is read before close and shm_unlink can change it.
    auto fail = [&](int code, std::string_view action) {
        ::close(fd);
        ::shm_unlink(name.c_str());
        return failure(code, action, name);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return fail(errno, "Cannot read the shared-memory object");
    }
    if (!isPrivateToUs(st)) {
        return fail(EPERM, "The shared-memory object is not private to the user:");
    }
    // A new object has length zero; touching mapped pages beyond its end would raise SIGBUS, so it
    // is sized before it is mapped.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        return fail(errno, "Cannot size the shared-memory object");
    }
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        return fail(errno, "Cannot map the shared-memory object");
    }
    std::memset(data, 0, size);
    return SharedMemory(name, fd, data, size, true);
}

fnd::Expected<SharedMemory> SharedMemory::openReadOnly(const std::string& name) {
    if (!isValidName(name)) {
        return failure(EINVAL, "Not a shared-memory name:", name);
    }
    const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0) {
        return failure(errno, "Cannot open the shared-memory object", name);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, since close may overwrite errno.
        const int code = errno;
        ::close(fd);
        return failure(code, "Cannot read the shared-memory object", name);
    }
    if (!isPrivateToUs(st)) {
        ::close(fd);
        return failure(EPERM, "The shared-memory object is not private to the user:", name);
    }
    // Tested while still signed, before the cast to size_t; mmap would refuse a length of zero
    // anyway.
    if (st.st_size <= 0) {
        ::close(fd);
        return failure(ENODATA, "The shared-memory object is empty:", name);
    }
    const auto size = static_cast<size_t>(st.st_size);
    // Without PROT_WRITE a store through this mapping faults, which is why the non-const data()
    // gives null for it.
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        const int code = errno;
        ::close(fd);
        return failure(code, "Cannot map the shared-memory object", name);
    }
    return SharedMemory(name, fd, data, size, false);
}

bool SharedMemory::unlink(const std::string& name) {
    return isValidName(name) && ::shm_unlink(name.c_str()) == 0;
}

SharedMemory::SharedMemory(std::string name, int fd, void* data, size_t size, bool writable)
    : name_(std::move(name)), fd_(fd), data_(data), size_(size), writable_(writable) {}

SharedMemory::~SharedMemory() {
    reset();
}

// The source is left with no mapping and descriptor -1, so its destructor releases nothing.
SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : name_(std::move(other.name_)), fd_(std::exchange(other.fd_, -1)), data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)), writable_(std::exchange(other.writable_, false)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        // Releases this object's own mapping and descriptor before they are overwritten; the
        // self-check above keeps a self-move from destroying them.
        reset();
        name_ = std::move(other.name_);
        fd_ = std::exchange(other.fd_, -1);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        writable_ = std::exchange(other.writable_, false);
    }
    return *this;
}

// munmap needs the old size_, so that is cleared last. Repeated calls do nothing more, and name_
// is kept.
void SharedMemory::reset() {
    if (data_ != nullptr) {
        ::munmap(data_, size_);
        data_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    size_ = 0;
    writable_ = false;
}

} // namespace hal
