#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fnd {

// A language with an optional region, as the locale environment names them ("en_US.UTF-8" is language "en",
// region "US"; "C" and "POSIX" are English without a region).
class Locale {
public:
    // From LC_ALL, else LC_MESSAGES, else LANG, read at each call.
    static Locale current();
    // Accepts "en_US", "en-US", "en_US.UTF-8", "de_DE@euro"; an empty or unusable identifier gives "en".
    static Locale withIdentifier(std::string_view identifier);
    // The user's languages in order of preference, as "fr-CA", "en": LANGUAGE's list, then the current locale's.
    static std::vector<std::string> preferredLanguages();

    // The English name of an ISO 3166 region code ("DE" gives "Germany"), as the servers expect it whatever the
    // user's language; absent for a code that names no region.
    static std::optional<std::string> englishRegionName(std::string_view regionCode);

    // "en_US", or "en" without a region.
    std::string identifier() const;
    const std::string& languageCode() const { return language_; }
    const std::optional<std::string>& regionCode() const { return region_; }

    bool operator==(const Locale&) const = default;

private:
    Locale(std::string language, std::optional<std::string> region)
        : language_(std::move(language)), region_(std::move(region)) {}

    std::string language_;
    std::optional<std::string> region_;
};

} // namespace fnd
