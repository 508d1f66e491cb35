#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

// A JSON list the radio reads from the program's resources instead of the service (the top of the catalogue, a
// collection kept with the program). Failures are logged here, naming the file, and answered as errors.
class RadioResourceFile {
public:
    static constexpr const char* kLogComponent = "radio";
    static constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
    static constexpr int64_t kFileReadNoSuchFileError = 260;
    // Resource lists are small; anything larger is not one of ours.
    static constexpr size_t kMaxBytes = 1024 * 1024;

    // The parsed contents of the resource `fileName` (a plain name such as "tags.json", looked up in the data
    // folder, then at the top of the resources). A name with a "/", "." or ".." is missing.
    static fnd::Expected<fnd::Value> readJson(std::string_view fileName);
};
