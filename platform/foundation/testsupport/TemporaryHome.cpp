/*
 * Points HOME and three XDG folder variables at a fresh temporary folder for the object's
 * lifetime, then restores them and deletes the folder. The environment belongs to the whole
 * process, so overlapping objects must be destroyed in reverse order of creation.
 */
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace fnd::test {

namespace {

// The constructor's loop bound must match the number of names here.
const char* const kVariables[4] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};

} // namespace

TemporaryHome::TemporaryHome(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // Throws before the environment is touched, as the destructor does not run for a failed
    // constructor.
    if (!mkdtemp(buffer.data())) {
        throw std::runtime_error("cannot make a temporary home folder");
    }
    path_ = buffer.data();
    for (int i = 0; i < 4; ++i) {
        const char* old = std::getenv(kVariables[i]);
        // Copied before the first setenv, which may invalidate getenv's pointer; the flag keeps an
        // unset variable distinct from an empty one.
        saved_[i] = Saved{kVariables[i], old != nullptr, old ? old : ""};
    }
    setenv("HOME", path_.c_str(), 1);
    setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
    setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
    setenv("XDG_CACHE_HOME", cacheHome().c_str(), 1);
}

TemporaryHome::~TemporaryHome() {
    for (const Saved& entry : saved_) {
        if (entry.wasSet) {
            setenv(entry.name, entry.value.c_str(), 1);
        } else {
            unsetenv(entry.name);
        }
    }
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

} // namespace fnd::test
