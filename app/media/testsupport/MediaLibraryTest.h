#pragma once

#include "app/media/OVDataStoreItem.h"
#include "app/media/OVDefaultItemCollection.h"
#include "app/media/testsupport/MediaStoreContents.h"
#include "app/media/testsupport/MediaStoreTestHome.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace media::test {

// Tests over the five-song fixture library (MediaStoreFixtureLibrary), written into a fresh store before each test.
class MediaLibraryTest : public testing::Test {
protected:
    using Ids = std::vector<std::string>;

    // What one completion of a read handed over, with the item objects kept for identity checks.
    struct Answer {
        int calls = 0;
        bool onMainThread = false;
        std::optional<std::vector<std::shared_ptr<OVDataStoreItem>>> items;
        std::optional<fnd::Error> error;

        // The items' identifiers in order; none when the items were none.
        std::optional<Ids> ids() const;
    };

    void SetUp() override;

    std::shared_ptr<OVMusicLocalStoreCoordinator> store() { return home_.coordinator(); }
    // What reached the file, read through a coordinator of its own.
    MediaStoreContents file();
    // A local collection as a caller names one; the name is the identifier unless given.
    static std::shared_ptr<OVDefaultItemCollection> collection(const std::string& identifier,
                                                               const std::string& name = {});

    // Starts a read through `start` (which passes the handler it is given on, as a completion taking an optional
    // list of `Items` and an optional error) and pumps the main queue until it answers; checks that it answered
    // once, on the main thread and never on the caller's stack.
    template <class Items, class Start> Answer await(Start start) {
        auto answer = std::make_shared<Answer>();
        start([answer](std::optional<Items> items, std::optional<fnd::Error> error) {
            ++answer->calls;
            answer->onMainThread = fnd::DispatchQueue::isMainThread();
            if (items) {
                answer->items.emplace(items->begin(), items->end());
            }
            answer->error = std::move(error);
        });
        EXPECT_EQ(answer->calls, 0) << "answered on the caller's stack";
        EXPECT_TRUE(home_.waitFor([&] { return answer->calls > 0; }));
        home_.settle();
        EXPECT_EQ(answer->calls, 1);
        EXPECT_TRUE(answer->onMainThread);
        return *answer;
    }

    MediaStoreTestHome home_;
};

} // namespace media::test
