/*
 * Exercises NotificationCenter through its public interface: which posts reach an observer, what
 * arrives, how adding and removing behave during a post, delivery through a queue, and use from
 * several threads. The blocks write to locals captured by reference, and the tests compare those
 * locals after posting. Token observations last only as long as the token is held, so each test
 * keeps it until the last post meant to reach it. Keyed observations have no token and need an
 * explicit removeObserver.
 */
#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace fnd {
namespace {

using Notification = NotificationCenter::Notification;

struct MatchCase {
    const char* name;
    const char* observedName;
    // The two flags are not symmetric: false here registers with a null object, which accepts any
    // sender, while false in postObjectA posts from objectB, a real but different sender.
    bool observeObjectA;
    const char* postedName;
    bool postObjectA;
    bool delivered;

    // GoogleTest finds this by argument-dependent lookup and prints the case name in failures
    // instead of the raw bytes of the struct.
    friend void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }
};

class NotificationMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(NotificationMatchTest, ObserversMatchByNameObjectOrBoth) {
    NotificationCenter center;
    // Both hold 0 but have distinct addresses, so the cases can only come out right if senders are
    // compared by pointer, not by value.
    const int objectA = 0;
    const int objectB = 0;
    const MatchCase& c = GetParam();
    int calls = 0;
    // The token has to be kept: a discarded one would be destroyed at once and unregister the
    // block before the post.
    auto token = center.addObserver(c.observedName, c.observeObjectA ? &objectA : nullptr, nullptr,
                                    [&](const Notification&) { ++calls; });
    center.post(c.postedName, c.postObjectA ? &objectA : &objectB);
    EXPECT_EQ(calls, c.delivered ? 1 : 0);
}

// The last argument names each instance after its case. GoogleTest requires these names to be
// unique and free of spaces and punctuation, so new cases need names of that form.
INSTANTIATE_TEST_SUITE_P(Matching, NotificationMatchTest,
                         testing::Values(MatchCase{"SameName", "Changed", false, "Changed", false, true},
                                         MatchCase{"OtherName", "Changed", false, "Other", false, false},
                                         MatchCase{"NameAndObject", "Changed", true, "Changed", true, true},
                                         MatchCase{"NameOtherObject", "Changed", true, "Changed", false, false},
                                         MatchCase{"AnyNameSameObject", "", true, "Anything", true, true},
                                         MatchCase{"AnyNameOtherObject", "", true, "Anything", false, false},
                                         MatchCase{"Everything", "", false, "Anything", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NotificationCenterTest, PostDeliversNameObjectAndUserInfoSynchronously) {
    NotificationCenter center;
    const int sender = 0;
    std::vector<Notification> seen;
    auto token = center.addObserver("ThingDidChangeNotification", nullptr, nullptr,
                                    [&](const Notification& n) { seen.push_back(n); });
    center.post("ThingDidChangeNotification", &sender, Value{{"ChangeKind", 3}});
    // No queue was given, so the block has already run when post returns. ASSERT ends the test
    // here if nothing arrived, before seen[0] is read from an empty vector.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "ThingDidChangeNotification");
    EXPECT_EQ(seen[0].object, &sender);
    EXPECT_EQ(seen[0].userInfo["ChangeKind"], Value(3));
}

TEST(NotificationCenterTest, RemovalDuringAPostStopsLaterObserversAndAdditionsWaitForTheNextPost) {
    NotificationCenter center;
    std::vector<std::string> calls;
    // Declared before the first block because it captures both tokens by reference; second is
    // still null when that block is registered and is filled in before the post.
    std::shared_ptr<NotificationCenter::Observation> second;
    std::shared_ptr<NotificationCenter::Observation> added;
    const int owner = 0;
    auto first = center.addObserver("Tick", nullptr, nullptr, [&](const Notification&) {
        calls.push_back("first");
        // One later observer is removed by token and the other by key, so both kinds of removal
        // are tested inside a running post.
        center.remove(second);
        center.removeObserver(&owner);
        // The block runs in both posts. Without this check the second post would overwrite the
        // token, destroying the observation from the first post before its turn, and "added" would
        // be missing below.
        if (!added) {
            added =
                center.addObserver("Tick", nullptr, nullptr, [&](const Notification&) { calls.push_back("added"); });
        }
    });
    second = center.addObserver("Tick", nullptr, nullptr, [&](const Notification&) { calls.push_back("second"); });
    center.addObserver(&owner, "Tick", nullptr, [&](const Notification&) { calls.push_back("keyed"); });

    center.post("Tick");
    // This also depends on call order: were "second" or "keyed" called before "first", they would
    // be recorded before their removal.
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    calls.clear();
    center.post("Tick");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(NotificationCenterTest, AnObserverMayRemoveItselfDuringItsOwnCall) {
    NotificationCenter center;
    int calls = 0;
    std::shared_ptr<NotificationCenter::Observation> token;
    // The block must capture token by reference, since it is assigned only after addObserver has
    // returned.
    token = center.addObserver("Once", nullptr, nullptr, [&](const Notification&) {
        ++calls;
        token.reset(); // destroys the observation and the block's owner while the block runs
    });
    center.post("Once");
    center.post("Once");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenterTest, RemovalByTokenByObserverAndByName) {
    NotificationCenter center;
    const int owner = 0;
    const int other = 0;
    std::vector<std::string> calls;
    // The label is copied into the returned block because the parameter ends with this call; the
    // blocks share the one calls list.
    auto record = [&](std::string what) { return [&calls, what](const Notification&) { calls.push_back(what); }; };
    auto token = center.addObserver("A", nullptr, nullptr, record("token"));
    center.addObserver(&owner, "A", nullptr, record("owner A"));
    center.addObserver(&owner, "B", nullptr, record("owner B"));
    center.addObserver(&other, "A", nullptr, record("other A"));

    // Only the pair of owner and "A" goes. Posting "A" then reaches the token and the other
    // observer, and posting "B" still reaches owner.
    center.removeObserver(&owner, "A");
    center.post("A");
    center.post("B");
    EXPECT_EQ(calls, (std::vector<std::string>{"token", "other A", "owner B"}));

    calls.clear();
    center.removeObserver(&owner);
    token.reset();
    center.post("A");
    center.post("B");
    EXPECT_EQ(calls, std::vector<std::string>{"other A"});
}

TEST(NotificationCenterTest, ObserverWithAQueueIsCalledThere) {
    NotificationCenter center;
    bool onMain = false;
    int calls = 0;
    auto token = center.addObserver("Queued", nullptr, DispatchQueue::main(), [&](const Notification& n) {
        onMain = DispatchQueue::isMainThread();
        calls += n.userInfo["n"].intValue();
    });
    DispatchQueue::serial("poster")->sync([&] { center.post("Queued", nullptr, Value{{"n", 1}}); });
    // sync has waited for the post to finish, but the post only submitted the block to the main
    // queue. It runs when the run loop turns below, after the posted Value temporary is gone.
    EXPECT_EQ(calls, 0);
    RunLoop::main().runOnce();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
}

TEST(NotificationCenterTest, PostingAddingAndRemovingFromManyThreadsIsSafe) {
    NotificationCenter center;
    // Atomic because the block runs on whichever thread posts, so several threads may increment it
    // at once.
    std::atomic<int> calls{0};
    auto steady = center.addObserver("Busy", nullptr, nullptr, [&](const Notification&) { ++calls; });
    DispatchGroup group;
    for (int t = 0; t < 4; ++t) {
        group.async(DispatchQueue::global(), [&] {
            for (int i = 0; i < 200; ++i) {
                // Each pass registers a token and drops it at the end of the scope, so the list of
                // observers changes while other threads post.
                auto transient = center.addObserver("Busy", nullptr, nullptr, [](const Notification&) {});
                center.post("Busy");
            }
        });
    }
    ASSERT_TRUE(group.wait(10.0));
    // Four tasks of 200 posts each reach the steady observer once per post, giving 800; the
    // transient blocks count nothing.
    EXPECT_EQ(calls, 800);
}

TEST(NotificationCenterTest, DefaultAndWorkspaceCentersAreDistinctSingletons) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    // Were they one object, an observer of any name on the default center would also receive what
    // is posted to the workspace center.
    EXPECT_NE(&NotificationCenter::defaultCenter(), &NotificationCenter::workspaceCenter());
}

} // namespace
} // namespace fnd
