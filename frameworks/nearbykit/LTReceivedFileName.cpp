/*
 * Turns a name announced by a peer into a new file: safeName reduces it to a bare component, and
 * createExclusively opens that name or a numbered variant. The second does not check its name
 * argument, so it relies on the first having run.
 */
#include "frameworks/nearbykit/LTReceivedFileName.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Enough for any folder a person keeps; past it something is wrong and we stop looking.
constexpr int kMaximumSuffix = 10000;

} // namespace

std::optional<std::string> LTReceivedFileName::safeName(std::string_view announced) {
    const std::size_t slash = announced.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? announced : announced.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos ||
        name.size() > kMaximumNameBytes) {
        return std::nullopt;
    }
    return std::string(name);
}

int LTReceivedFileName::createExclusively(const std::string& folder, const std::string& name, std::string& path) {
    // The last dot splits the name: "a.tar.gz" is retried as "a.tar 2.gz". A leading dot starts no
    // extension, so ".profile" becomes ".profile 2".
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    for (int number = 1; number <= kMaximumSuffix; ++number) {
        const std::string candidate =
            folder + "/" + (number == 1 ? name : stem + " " + std::to_string(number) + extension);
        // O_EXCL makes the existence test and the creation one step, so a file appearing in
        // between is not overwritten.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}
