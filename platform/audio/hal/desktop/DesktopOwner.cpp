#include "platform/audio/hal/desktop/DesktopOwner.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace hal {

DesktopOwner DesktopOwner::self() {
    const pid_t pid = ::getpid();
    return DesktopOwner(pid, startTimeOf(pid));
}

uint64_t DesktopOwner::startTimeOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: the fields that follow start after its last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Field 22 is the start time; the text after ')' begins with field 3.
    for (int i = 3; i <= 22; ++i) {
        if (!(fields >> field)) {
            return 0;
        }
    }
    return std::strtoull(field.c_str(), nullptr, 10);
}

bool DesktopOwner::isAlive() const {
    return pid_ > 0 && startTime_ != 0 && startTimeOf(pid_) == startTime_;
}

DesktopOwner DesktopOwner::parse(const std::string& pid, const std::string& start) {
    char* end = nullptr;
    const long p = std::strtol(pid.c_str(), &end, 10);
    if (pid.empty() || *end != '\0' || p <= 0) {
        return DesktopOwner(0, 0);
    }
    const unsigned long long s = std::strtoull(start.c_str(), &end, 10);
    if (start.empty() || *end != '\0') {
        return DesktopOwner(0, 0);
    }
    return DesktopOwner(static_cast<pid_t>(p), s);
}

} // namespace hal
