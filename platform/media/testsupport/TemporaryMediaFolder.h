#pragma once

#include "platform/media/testsupport/MediaFixtures.h"

#include <filesystem>
#include <string>

namespace media::test {

// A private folder for the files a test makes, removed with everything in it at the end.
class TemporaryMediaFolder {
public:
    TemporaryMediaFolder();
    ~TemporaryMediaFolder();
    TemporaryMediaFolder(const TemporaryMediaFolder&) = delete;
    TemporaryMediaFolder& operator=(const TemporaryMediaFolder&) = delete;

    std::string path(const std::string& name) const { return (root_ / name).string(); }
    // Writes a tone file into the folder and answers its path; fails the test when encoding fails.
    std::string tone(const std::string& name, const ToneRecipe& recipe) const;

private:
    std::filesystem::path root_;
};

} // namespace media::test
