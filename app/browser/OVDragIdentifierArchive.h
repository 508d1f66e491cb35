#pragma once

#include "platform/foundation/ValueFwd.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The identifiers of songs dragged out of a song list, as they travel on the pasteboard ("CustomType" for stored
// songs, "iTunesCustomType" for Music-library songs): the keyed archive of an array of strings. Anything may be put
// on a pasteboard under those names, so the reader takes exactly that shape within firm limits and nothing else.
class OVDragIdentifierArchive {
public:
    OVDragIdentifierArchive() = delete;

    // More than any drag from a song list carries; a longer list is neither written nor read.
    static constexpr size_t kMaximumEntries = 100'000;
    // Larger data is refused before it is looked at.
    static constexpr size_t kMaximumBytes = 4 * 1024 * 1024;

    // None when the list is too long to be read back.
    static std::optional<fnd::Data> write(const std::vector<std::string>& identifiers);
    // The identifiers, in archived order; none for anything but an archived array of strings within the limits.
    static std::optional<std::vector<std::string>> read(const fnd::Data& data);
};
