#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where a file the peer names lands. The peer chooses only a name, never a folder, and never replaces a file.
class LTReceivedFileName {
public:
    // The longest name a file system takes.
    static constexpr std::size_t kMaximumNameBytes = 255;

    // The last "/"-separated component of what the peer sent; none when that is empty, "." or "..", holds a NUL or
    // is too long to be a file name.
    static std::optional<std::string> safeName(std::string_view announced);
    // Creates `name` in `folder` for writing, exclusively, or the first free of "stem 2.ext", "stem 3.ext"…; the
    // descriptor (close-on-exec) and the path taken, or -1 when none could be created.
    static int createExclusively(const std::string& folder, const std::string& name, std::string& path);
};
