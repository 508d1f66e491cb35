/*
 * Makes a uniquely named folder under the system's temporary directory, puts tone files into it on
 * request, and deletes it on destruction.
 */
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace media::test {

TemporaryMediaFolder::TemporaryMediaFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvo-media-XXXXXX").string();
    // mkdtemp() writes the final name over the X's in place, hence the mutable string.
    if (char* made = ::mkdtemp(pattern.data())) {
        root_ = made;
    }
}

TemporaryMediaFolder::~TemporaryMediaFolder() {
    std::error_code ignored;
    if (!root_.empty()) {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(root_, ignored);
    }
}

std::string TemporaryMediaFolder::tone(const std::string& name, const ToneRecipe& recipe) const {
    const std::string file = path(name);
    const std::string failure = writeTone(file, recipe);
    EXPECT_EQ(failure, "") << name;
    return file;
}

} // namespace media::test
