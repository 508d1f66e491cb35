#pragma once

#include <optional>
#include <string>
#include <vector>

// The user's last search texts, for the music search and the radio search, kept in the standard user defaults
// across launches: at most five per list, newest first, no repeats. Made anew wherever it is needed.
class OVRecentSearchHolder {
public:
    static constexpr const char* kRecentListKey = "ovRecentSearchList";
    static constexpr const char* kRadioRecentListKey = "ovRadioRecentSearchList";
    static constexpr size_t kMaximumRecentSearches = 5;

    // None when the key holds nothing or anything but a list of texts.
    std::optional<std::vector<std::string>> recentSearches() const;
    std::optional<std::vector<std::string>> recentRadioSearches() const;
    // A text already listed stays where it is.
    void addSearch(const std::string& text);
    void addRadioSearch(const std::string& text);

private:
    static std::optional<std::vector<std::string>> searches(const char* key);
    static void add(const char* key, const std::string& text);
};
