#pragma once

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fnd::test {

// Ends the programs of the build folder `builtFolder` that run with `home` as their home: the built program leaves
// its helper running for the session, and a test's copies end with the test. Never this process, nor anything
// outside the build folder (the display and bus a test started).
inline void endBuiltProgramsOfHome(const std::filesystem::path& builtFolder, const std::string& home) {
    namespace fs = std::filesystem;
    // Without both there is nothing of a test's to end, and an empty folder would match every program.
    if (builtFolder.empty() || home.empty()) {
        return;
    }
    const std::string marker = "HOME=" + home;
    const std::string built = builtFolder.string() + "/";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(name) == ::getpid()) {
            continue;
        }
        std::error_code unreadable;
        const std::string exe = fs::read_symlink(entry.path() / "exe", unreadable).string();
        if (unreadable || exe.rfind(built, 0) != 0) {
            continue;
        }
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        const std::string environment((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t start = 0;
        for (size_t end; (end = environment.find('\0', start)) != std::string::npos; start = end + 1) {
            if (environment.compare(start, end - start, marker) == 0) {
                ::kill(std::stoi(name), SIGKILL);
                break;
            }
        }
    }
}

} // namespace fnd::test
