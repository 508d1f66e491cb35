#include "platform/foundation/Locale.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace fnd {

namespace {

std::string firstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (const char* value = std::getenv(name); value && *value) {
            return value;
        }
    }
    return {};
}

bool allOf(std::string_view text, int (*test)(int)) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

} // namespace

Locale Locale::current() {
    return withIdentifier(firstSet({"LC_ALL", "LC_MESSAGES", "LANG"}));
}

Locale Locale::withIdentifier(std::string_view identifier) {
    // Drop the codeset and modifier: "de_DE.UTF-8@euro" is de_DE.
    identifier = identifier.substr(0, identifier.find_first_of(".@"));
    const size_t separator = identifier.find_first_of("_-");
    const std::string_view language = identifier.substr(0, separator);
    if (language == "C" || language == "POSIX" || language.size() < 2 || language.size() > 3 ||
        !allOf(language, isalpha)) {
        return Locale("en", std::nullopt);
    }
    std::optional<std::string> region;
    if (separator != std::string_view::npos) {
        std::string_view rest = identifier.substr(separator + 1);
        std::string_view subtag = rest.substr(0, rest.find_first_of("_-"));
        // A script subtag ("zh-Hans-CN") comes before the region.
        if (subtag.size() == 4 && allOf(subtag, isalpha) && subtag.size() < rest.size()) {
            rest.remove_prefix(5);
            subtag = rest.substr(0, rest.find_first_of("_-"));
        }
        if ((subtag.size() == 2 && allOf(subtag, isalpha)) || (subtag.size() == 3 && allOf(subtag, isdigit))) {
            region = upper(subtag);
        }
    }
    return Locale(lower(language), std::move(region));
}

std::vector<std::string> Locale::preferredLanguages() {
    std::vector<std::string> languages;
    auto add = [&](const Locale& locale) {
        std::string tag = locale.languageCode();
        if (locale.regionCode()) {
            tag += '-';
            tag += *locale.regionCode();
        }
        if (std::find(languages.begin(), languages.end(), tag) == languages.end()) {
            languages.push_back(std::move(tag));
        }
    };
    const std::string name = firstSet({"LC_ALL", "LC_MESSAGES", "LANG"});
    // As gettext does, the LANGUAGE list counts only when a real locale is chosen.
    const bool plain = name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
    const std::string list = plain ? std::string() : firstSet({"LANGUAGE"});
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        if (end > start) {
            add(withIdentifier(std::string_view(list).substr(start, end - start)));
        }
        start = end + 1;
    }
    add(withIdentifier(name));
    return languages;
}

std::string Locale::identifier() const {
    return region_ ? language_ + "_" + *region_ : language_;
}

} // namespace fnd
