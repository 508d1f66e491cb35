#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>
#include <vector>

namespace fnd {

// Fills a format from a strings table with arguments, the way localized texts are built: "%@" takes any value,
// "%d", "%i", "%u" (with l, ll, h or q sizes) an integer, "%f" (optionally "%.2f") a real, "%%" is a percent sign,
// and "%2$@" takes the second argument wherever a translation puts it.
//
// The format is always table text; names, addresses, device names and error texts are only ever arguments, and
// nothing here reaches printf, so no argument can act as a format. A missing argument gives "", extra ones are
// ignored, a value of another type than its conversion asks gives its own text, an unknown conversion stays in the
// text as written, and an array argument lists its elements joined by ", ".
class LocalizedFormat {
public:
    static std::string format(std::string_view format, const std::vector<Value>& arguments);

    template <typename... Arguments> static std::string format(std::string_view text, const Arguments&... arguments) {
        return format(text, std::vector<Value>{Value(arguments)...});
    }
};

} // namespace fnd
