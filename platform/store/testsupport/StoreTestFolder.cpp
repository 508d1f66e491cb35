/*
 * Makes a uniquely named temporary folder, points the home and XDG variables of the process into
 * it, and deletes it with the object.
 */
#include "platform/store/testsupport/StoreTestFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace store::test {

StoreTestFolder::StoreTestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvo-store-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp fills in the X's in place, so it needs a writable, terminated buffer.
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = buffer.data();
    setenv("HOME", path_.c_str(), 1);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        setenv(name, (path_ + "/" + name).c_str(), 1);
    }
}

StoreTestFolder::~StoreTestFolder() {
    // With an error code, a failed removal does not throw from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace store::test
