#pragma once

#include "app/controls/OVFont.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/AttributedString.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

namespace effectsuitest {

// The program's pictures and fonts with a text table of the test's own, so that what a test checks does not follow
// the wording of the shipped tables. Restores the bundle it replaced.
class TextBundle {
public:
    explicit TextBundle(const std::map<std::string, std::string>& texts) {
        namespace fs = std::filesystem;
        // Faces and the font table are found once per process, in the bundle of that moment: let it be the
        // program's, not this passing one.
        ui::TextAttributes attributes;
        attributes.font = OVFont::SFUITextRegularFontWithSize(14);
        ui::AttributedString("Aa", attributes).size();
        const char* current = std::getenv(fnd::Bundle::kBundleDirEnvironmentKey);
        saved_ = current ? current : "";
        char pattern[] = "/tmp/orvo-texts-XXXXXX";
        dir_ = mkdtemp(pattern);
        const fs::path resources = dir_ / "Resources";
        fs::create_directories(resources / "en.lproj");
        for (const char* shared : {"images", "fonts"}) {
            if (!saved_.empty()) {
                fs::create_directory_symlink(fs::path(saved_) / "Resources" / shared, resources / shared);
            }
        }
        std::ofstream table(resources / "en.lproj" / "Localizable.strings");
        for (const auto& [key, value] : texts) {
            table << '"' << key << "\" = \"" << value << "\";\n";
        }
        table.close();
        setenv(fnd::Bundle::kBundleDirEnvironmentKey, dir_.c_str(), 1);
    }
    ~TextBundle() {
        if (saved_.empty()) {
            unsetenv(fnd::Bundle::kBundleDirEnvironmentKey);
        } else {
            setenv(fnd::Bundle::kBundleDirEnvironmentKey, saved_.c_str(), 1);
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TextBundle(const TextBundle&) = delete;
    TextBundle& operator=(const TextBundle&) = delete;

private:
    std::string saved_;
    std::filesystem::path dir_;
};

} // namespace effectsuitest
