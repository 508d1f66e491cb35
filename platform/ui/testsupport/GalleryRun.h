#pragma once

#include <string>
#include <vector>

namespace ui::test {

// Runs a gallery program (the path of a tool that draws each look of a panel into a PNG) into a folder of this run's
// own, expects it to succeed and to have drawn a picture of every look named, and removes the folder.
void expectGalleryDrawsEveryLook(const std::string& program, const std::vector<std::string>& looks);

// The names of a panel's looks, from its list of looks or states (anything with a `name`).
template <typename Looks> std::vector<std::string> lookNames(const Looks& looks) {
    std::vector<std::string> names;
    for (const auto& look : looks) {
        names.emplace_back(look.name);
    }
    return names;
}

} // namespace ui::test
