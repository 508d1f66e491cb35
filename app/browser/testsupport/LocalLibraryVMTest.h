#pragma once

#include "app/browser/OVLocalLibraryVM.h"
#include "app/browser/testsupport/RecordingLibraryDelegate.h"
#include "app/media/OVMediaItem.h"
#include "app/media/testsupport/MediaLibraryTest.h"

#include <memory>
#include <string>
#include <vector>

class OVMusicPlayerQueue;

namespace browser::test {

// The local library's view model over the five-song fixture library (two playlists, "Jazz Nights" ordered
// [so-what, 100-percent, blue-in-green]), with a recording browser, a queue of its own and a counted pause.
class LocalLibraryVMTest : public media::test::MediaLibraryTest {
protected:
    using Ids = std::vector<std::string>;

    void SetUp() override;
    void TearDown() override;

    // The root list as the view model delivers it (loads it once).
    const OVLibraryItems& rootItems();
    // The root entry with this identifier (a fixed list or a stored playlist).
    OVLibraryItem rootItem(const std::string& identifier);
    // Selects the list and loads its songs as the browser does; the identifiers delivered (empty for the
    // placeholder). Fails the test when nothing arrives.
    Ids openList(const std::string& identifier);
    // Pumps until the delegate has recorded `count` calls named `prefix`; false when they never come.
    bool waitForCalls(const std::string& prefix, size_t count = 1);
    // Identifiers of items.
    static Ids ids(const OVLibraryItems& items);
    static Ids ids(const std::optional<std::vector<std::shared_ptr<OVMediaItem>>>& items);

    std::shared_ptr<OVMusicPlayerQueue> queue;
    std::shared_ptr<RecordingLibraryDelegate> delegate;
    std::shared_ptr<OVLocalLibraryVM> vm;
    int pauses = 0;

private:
    OVLibraryItems root_;
};

} // namespace browser::test
