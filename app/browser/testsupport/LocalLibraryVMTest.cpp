/*
 * Runs the local library view model against the fixture's store and turns its delegate callbacks
 * into results a test can wait for. Requests go to vm, the delegate logs the replies, and the
 * helpers wait through home_ until the wanted entry shows up. The root list is kept after its
 * first load, and openList finds its list there.
 */
#include "app/browser/testsupport/LocalLibraryVMTest.h"

#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/music/OVMusicPlayerQueue.h"

namespace browser::test {

void LocalLibraryVMTest::SetUp() {
    MediaLibraryTest::SetUp();
    queue = std::make_shared<OVMusicPlayerQueue>();
    queue->setLocalStoreCoordinator(store());
    delegate = std::make_shared<RecordingLibraryDelegate>();
    OVLocalLibraryVM::Services services;
    services.storeCoordinator = store();
    services.musicQueue = queue;
    services.pausePlayback = [this] { ++pauses; };
    vm = std::make_shared<OVLocalLibraryVM>(services);
    vm->setDelegate(delegate);
}

void LocalLibraryVMTest::TearDown() {
    // The fixture lets go of the view model first, so home_ settles without this reference keeping
    // it alive.
    vm.reset();
    home_.settle();
}

const OVLibraryItems& LocalLibraryVMTest::rootItems() {
    if (root_.empty()) {
        // Replies already logged must not end the wait: with two present, it waits for a third. An
        // empty reply leaves root_ empty, so the next call loads again.
        const size_t before = delegate->callsNamed("didLoadItems").size();
        vm->loadRootItems();
        EXPECT_TRUE(waitForCalls("didLoadItems", before + 1));
        root_ = delegate->lastLoadedItems;
    }
    return root_;
}

OVLibraryItem LocalLibraryVMTest::rootItem(const std::string& identifier) {
    for (const OVLibraryItem& item : rootItems()) {
        if (item->identifier() == identifier) {
            return item;
        }
    }
    ADD_FAILURE() << "no root entry " << identifier;
    return nullptr;
}

LocalLibraryVMTest::Ids LocalLibraryVMTest::openList(const std::string& identifier) {
    OVLibraryItem list = rootItem(identifier);
    if (!list) {
        return {};
    }
    vm->selectItem(list);
    // Clearing after the selection and before the load means only later calls can count as the
    // answer.
    delegate->clear();
    vm->loadChildren(list);
    const std::string loaded = "didLoadItems(";
    const std::string empty = "showEmptyPlaceholder(" + identifier + ")";
    const bool arrived = home_.waitFor([&] {
        for (const std::string& line : delegate->calls()) {
            // A failure ends the wait too, so a failed load returns an empty list without the "no
            // answer" message.
            if (line.rfind(loaded, 0) == 0 || line == empty || line.rfind("didFailLoading(", 0) == 0) {
                return true;
            }
        }
        return false;
    });
    EXPECT_TRUE(arrived) << "no answer for " << identifier;
    // The log decides, so a placeholder never returns items through lastLoadedItems.
    return delegate->callsNamed(loaded).empty() ? Ids{} : ids(delegate->lastLoadedItems);
}

// The count covers the whole log, not just new calls.
bool LocalLibraryVMTest::waitForCalls(const std::string& prefix, size_t count) {
    return home_.waitFor([&] { return delegate->callsNamed(prefix).size() >= count; });
}

LocalLibraryVMTest::Ids LocalLibraryVMTest::ids(const OVLibraryItems& items) {
    Ids found;
    for (const OVLibraryItem& item : items) {
        // A null item keeps its place in the result, so positions still match.
        found.push_back(item ? item->identifier() : "<null>");
    }
    return found;
}

LocalLibraryVMTest::Ids LocalLibraryVMTest::ids(const std::optional<std::vector<std::shared_ptr<OVMediaItem>>>& items) {
    Ids found;
    // An absent list and an empty one give the same result.
    if (items) {
        for (const auto& item : *items) {
            found.push_back(item ? item->identifier() : "<null>");
        }
    }
    return found;
}

} // namespace browser::test
