/*
 * Runs the picker model on a small tree of files that hold just "x", since paths and extensions
 * decide the outcome and not the contents. The fixture writes the tree and sets an explicit format
 * list before each test; `pick` carries one asynchronous collection through to the paths it
 * produced. Collections are awaited, while `acceptsExtension` and `collectFiles` give their
 * results on return.
 */
#include "app/media/OVFinderPickerModel.h"

#include "app/core/OVUtilities.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using media::test::TemporaryMediaFolder;

class FinderPickerModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Covers an upper-case extension, nested folders, unsupported files and a folder whose own
        // name looks like a sound file.
        for (const char* file : {"Picked/one.MP3", "Picked/deep/er/two.ogg", "Picked/deep/skip.txt",
                                 "Picked/folder.wav/three.m4a", "Loose/four.flac", "Loose/notes.txt"}) {
            std::filesystem::path path = files.path(file);
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path) << "x";
        }
        model.setSupportedFileFormats(OVUtilities::supportedAllMediaFiles());
    }
    fnd::Url url(const std::string& relative) const { return fnd::Url::fileURLWithPath(files.path(relative)); }

    // The paths of what the model answers for the choice, awaited on the main queue.
    std::vector<std::string> pick(const std::vector<fnd::Url>& urls) {
        std::optional<OVFinderPickerModel::Items> answer;
        bool onMain = false;
        model.collectMediaItems(urls, [&](OVFinderPickerModel::Items items) {
            onMain = fnd::DispatchQueue::isMainThread();
            answer = std::move(items);
        });
        // An ASSERT would need a void function, so a timeout is recorded here and `value_or` below
        // supplies an empty list.
        EXPECT_TRUE(fnd::test::eventually([&] { return answer.has_value(); }));
        EXPECT_TRUE(onMain);
        std::vector<std::string> paths;
        for (const auto& item : answer.value_or(OVFinderPickerModel::Items{})) {
            // The path is in the list on return only because the item answers its URL request on
            // the calling thread.
            item->requestPlayURL([&](std::optional<fnd::Url> u) { paths.push_back(u ? u->path() : "(none)"); });
        }
        return paths;
    }

    TemporaryMediaFolder files;
    OVFinderPickerModel model;
};

TEST_F(FinderPickerModelTest, AChoiceBecomesItsExistingSupportedFilesInOrder) {
    // notes.txt has an unsupported type and gone.mp3 does not exist, so four.flac comes first
    // although it was chosen second. Picked then adds its three accepted files in the walk's
    // order; folder.wav shows up only as part of a path.
    EXPECT_EQ(pick({url("Loose/notes.txt"), url("Loose/four.flac"), url("Loose/gone.mp3"), url("Picked")}),
              (std::vector<std::string>{files.path("Loose/four.flac"), files.path("Picked/deep/er/two.ogg"),
                                        files.path("Picked/folder.wav/three.m4a"), files.path("Picked/one.MP3")}));
    EXPECT_TRUE(pick({}).empty());
}

TEST_F(FinderPickerModelTest, TheStatusFormAnswersSuccessWithoutError) {
    std::optional<bool> success;
    // Starts with an error set, so the last check passes only if the callback has cleared it.
    std::optional<fnd::Error> error{fnd::Error("unset", 1)};
    size_t count = 0;
    model.collectMediaItemsWithStatus({url("Picked/one.MP3")},
                                      [&](bool ok, OVFinderPickerModel::Items items, std::optional<fnd::Error> e) {
                                          success = ok;
                                          count = items.size();
                                          error = std::move(e);
                                      });
    ASSERT_TRUE(fnd::test::eventually([&] { return success.has_value(); }));
    EXPECT_TRUE(*success);
    EXPECT_EQ(count, 1u);
    EXPECT_FALSE(error);
}

TEST_F(FinderPickerModelTest, ExtensionsMatchTheListWithoutRegardToCase) {
    // The "afic" rows show that the list entry is translated and the asked extension is not: the
    // entry lets "aifc" in and still refuses "afic". An empty list refuses even "mp3", while an
    // absent one accepts "Flac" through the program's types.
    const struct {
        std::optional<std::vector<std::string>> formats;
        const char* extension;
        bool accepted;
    } cases[] = {
        {std::vector<std::string>{"mp3"}, "MP3", true},
        {std::vector<std::string>{"MP3"}, "mp3", true},
        {std::vector<std::string>{"mp3"}, "ogg", false},
        {std::vector<std::string>{"afic"}, "aifc", true},
        {std::vector<std::string>{"afic"}, "afic", false},
        {std::vector<std::string>{}, "mp3", false},
        {std::nullopt, "Flac", true},
        {std::nullopt, "txt", false},
        {std::vector<std::string>{"mp3"}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        model.setSupportedFileFormats(c.formats);
        EXPECT_EQ(model.acceptsExtension(c.extension), c.accepted);
    }
    // collectFiles follows the model's own list.
    model.setSupportedFileFormats(std::vector<std::string>{"OGG"});
    std::vector<fnd::Url> found;
    model.collectFiles(url("Picked"), found);
    // Of the three sound files below Picked only two.ogg fits the list "OGG". The size is asserted
    // because the next line indexes the vector.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path(), files.path("Picked/deep/er/two.ogg"));
}

} // namespace
