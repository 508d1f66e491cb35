#pragma once

#include "platform/foundation/Error.h"

#include <optional>

// How a download ended: the file is in place, or it is not and the error says why.
struct LTDownloaderResponse {
    bool downloadStatus = false;
    std::optional<fnd::Error> downloadError;
};
