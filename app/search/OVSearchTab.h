#pragma once

#include <cstdint>

// The search pop-over's two tabs; the library one is labelled "My Playlists".
enum class OVSearchTab : int64_t {
    radio = 0,
    library = 1,
};
