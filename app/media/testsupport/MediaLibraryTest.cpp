/*
 * Prepares the fixture store for each test and gives tests comparable views of results, by
 * identifier for answers and through a separate coordinator for the file.
 */
#include "app/media/testsupport/MediaLibraryTest.h"

#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/testsupport/MediaStoreFixtureLibrary.h"

namespace media::test {

std::optional<MediaLibraryTest::Ids> MediaLibraryTest::Answer::ids() const {
    if (!items) {
        return std::nullopt;
    }
    Ids ids;
    for (const auto& item : *items) {
        // A null item keeps its place as "<null>", so a comparison shows where it stood instead of
        // a shorter list.
        ids.push_back(item ? item->identifier() : "<null>");
    }
    return ids;
}

void MediaLibraryTest::SetUp() {
    std::optional<fnd::Error> failed = MediaStoreFixtureLibrary::write(*store());
    // A fatal failure in SetUp keeps the test body from running. The message is evaluated only on
    // failure, when the optional holds an error.
    ASSERT_FALSE(failed) << failed->localizedDescription();
}

MediaStoreContents MediaLibraryTest::file() {
    return MediaStoreContents(OVMusicLocalStoreCoordinator::make(home_.storePath()));
}

std::shared_ptr<OVDefaultItemCollection> MediaLibraryTest::collection(const std::string& identifier,
                                                                      const std::string& name) {
    auto list = std::make_shared<OVDefaultItemCollection>();
    list->setIdentifier(identifier);
    list->setItemName(name.empty() ? identifier : name);
    return list;
}

} // namespace media::test
