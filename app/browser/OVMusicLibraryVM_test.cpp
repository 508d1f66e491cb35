/*
 * Drives the library view model base through its loading steps and compares the exact sequence of
 * calls its delegate receives. TokenVM replaces the two load-request operations with recorders, so
 * a test can follow one token from loadChildren through beginLoad and reset to finishLoad. The
 * fixture gives each test a new view model and a recording delegate. Lines are plain text such as
 * "didEndLoading(P)", with "-" standing for no item, and are compared as a whole, so both a
 * missing and an extra call fail a test.
 */
#include "app/browser/OVLibraryRootItem.h"
#include "app/browser/OVMusicLibraryVM.h"
#include "app/browser/testsupport/RecordingLibraryDelegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using browser::test::RecordingLibraryDelegate;
using Lines = std::vector<std::string>;

// Makes a new object on each call, so two calls with the same identifier give different pointers.
// Tests pass separate "P" items to loadChildren and finishLoad, which shows that finishing does
// not depend on getting the same object back.
OVLibraryItem item(const std::string& identifier) {
    auto entry = std::make_shared<OVLibraryRootItem>();
    entry->setIdentifier(identifier);
    return entry;
}

// The base with its token operations recorded: makeLoadRequest hands out a fresh token each time.
class TokenVM : public OVMusicLibraryVM {
public:
    LoadRequest makeLoadRequest(const OVLibraryItem& parent) override {
        made.push_back(parent ? parent->identifier() : "-");
        // The number is the count of requests so far, 1 for the first, but tests compare the
        // shared pointers themselves. A new allocation per call is what lets a replaced token
        // differ from the first one.
        return std::make_shared<int>(static_cast<int>(made.size()));
    }
    void cancelLoadRequest(const LoadRequest& token) override { cancelled.push_back(token); }

    std::vector<std::string> made;
    std::vector<LoadRequest> cancelled;
};

class MusicLibraryVMTest : public testing::Test {
protected:
    void SetUp() override { vm->setDelegate(delegate); }

    std::shared_ptr<TokenVM> vm = std::make_shared<TokenVM>();
    std::shared_ptr<RecordingLibraryDelegate> delegate = std::make_shared<RecordingLibraryDelegate>();
};

TEST_F(MusicLibraryVMTest, ResetItemStateTellsTheDelegateInItsOrder) {
    vm->resetItemState(item("A"));
    EXPECT_EQ(delegate->calls(), (Lines{"hideEmptyPlaceholder(A)", "hideError(A)", "clearColumn(A)",
                                        "setColumnHeaderHidden(1,A)", "didEndLoading(A)"}));
}

TEST_F(MusicLibraryVMTest, FinishLoadEndsProgressThenShowsOneOutcome) {
    // One row per outcome. Items given along with a cancelled URL error are not shown, and neither
    // is an error view. The domain counts too: -999 from another domain is reported as a failure.
    struct Case {
        const char* name;
        std::optional<OVLibraryItems> items;
        std::optional<fnd::Error> error;
        Lines after; // what follows didEndLoading(P), reloadItem(P)
    };
    const std::vector<Case> cases{
        {"items", OVLibraryItems{item("a"), item("b")}, std::nullopt, {"didLoadItems([a,b],P)"}},
        {"empty list", OVLibraryItems{}, std::nullopt, {"showEmptyPlaceholder(P)"}},
        {"no list", std::nullopt, std::nullopt, {"showEmptyPlaceholder(P)"}},
        {"cancelled URL request", OVLibraryItems{item("a")}, fnd::Error("NSURLErrorDomain", -999), {}},
        {"same code elsewhere",
         std::nullopt,
         fnd::Error("OVNetworkFailure", -999),
         {"didFailLoading(OVNetworkFailure -999,P)"}},
        {"other URL error",
         std::nullopt,
         fnd::Error("NSURLErrorDomain", -1001),
         {"didFailLoading(NSURLErrorDomain -1001,P)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->clear();
        // Starting a load sends nothing to the delegate, so the recording cleared above holds only
        // what finishLoad sends.
        vm->loadChildren(item("P"));
        ASSERT_TRUE(vm->loadRequest());
        vm->finishLoad(c.items, item("P"), c.error);
        Lines expected{"didEndLoading(P)", "reloadItem(P)"};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(delegate->calls(), expected);
        EXPECT_FALSE(vm->loadRequest());
    }
}

// A root load differs from finishLoad in two ways: it sends no reloadItem, and it reports -999
// like other errors. In the first call the error wins over the list [a] given with it.
TEST_F(MusicLibraryVMTest, FinishRootLoadShowsEvenACancellation) {
    vm->finishRootLoad(OVLibraryItems{item("a")}, fnd::Error("NSURLErrorDomain", -999));
    vm->finishRootLoad(OVLibraryItems{}, std::nullopt);
    vm->finishRootLoad(OVLibraryItems{item("a")}, std::nullopt);
    EXPECT_EQ(delegate->calls(),
              (Lines{"didEndLoading(-)", "didFailLoading(NSURLErrorDomain -999,-)", "didEndLoading(-)",
                     "showEmptyPlaceholder(-)", "didEndLoading(-)", "didLoadItems([a],-)"}));
}

TEST_F(MusicLibraryVMTest, TokensAreReplacedByLoadsCancelledByBeginAndReset) {
    vm->loadChildren(nullptr);
    EXPECT_FALSE(vm->loadRequest()) << "no parent, no load";
    EXPECT_TRUE(vm->made.empty());

    vm->loadChildren(item("A"));
    const auto first = vm->loadRequest();
    ASSERT_TRUE(first);
    vm->loadChildren(nullptr);
    EXPECT_EQ(vm->loadRequest(), first) << "a missing parent leaves the token";

    vm->beginLoad(item("A"));
    ASSERT_EQ(vm->cancelled.size(), 1u);
    EXPECT_EQ(vm->cancelled[0], first);
    EXPECT_EQ(vm->loadRequest(), first) << "beginLoad cancels but keeps the token";
    EXPECT_EQ(delegate->calls(), (Lines{"didBeginLoading(A)"}));

    vm->reset();
    ASSERT_EQ(vm->cancelled.size(), 2u);
    EXPECT_EQ(vm->cancelled[1], first);
    EXPECT_EQ(vm->loadRequest(), first);

    vm->loadChildren(item("B"));
    EXPECT_NE(vm->loadRequest(), first);
    EXPECT_EQ(vm->made, (std::vector<std::string>{"A", "B"}));
}

TEST_F(MusicLibraryVMTest, BaseDefaultsAndSelection) {
    vm->selectItem(item("A"));
    EXPECT_EQ(delegate->calls(), (Lines{"showChildren(A)"}));
    EXPECT_FALSE(vm->canLoadMore(item("A")));
    EXPECT_FALSE(vm->showsEmptyPlaceholder());
    EXPECT_FALSE(vm->sourceType());
}

// A browser that goes away in the middle of a call: only the calls after it are lost, the view model's own steps
// still happen.
class LeavingDelegate : public RecordingLibraryDelegate {
public:
    // The line is logged before owner is released, as that release may destroy this object. The
    // log is shared with the test and so outlives it.
    void didEndLoading(const OVLibraryItem& item) override {
        log->push_back("didEndLoading(" + describe(item) + ")");
        owner.reset();
    }
    void reloadItem(const OVLibraryItem& item) override { log->push_back("reloadItem(" + describe(item) + ")"); }
    std::shared_ptr<LeavingDelegate> owner;
    std::shared_ptr<Lines> log = std::make_shared<Lines>();
};

TEST_F(MusicLibraryVMTest, AGoneDelegateSkipsOnlyItsCalls) {
    auto leaving = std::make_shared<LeavingDelegate>();
    auto log = leaving->log;
    leaving->owner = leaving;
    vm->setDelegate(leaving);
    vm->loadChildren(item("P"));
    // From here owner, the delegate's pointer to itself, is the last one the test set up, so the
    // reset inside didEndLoading lets it go. reloadItem and didLoadItems then have no receiver,
    // yet the token is still dropped.
    leaving.reset();
    vm->finishLoad(OVLibraryItems{item("a")}, item("P"), std::nullopt);
    EXPECT_EQ(*log, (Lines{"didEndLoading(P)"}));
    EXPECT_FALSE(vm->loadRequest());
    EXPECT_FALSE(vm->delegate());

    // With no delegate at all every operation runs without effect.
    auto alone = std::make_shared<TokenVM>();
    alone->resetItemState(item("A"));
    alone->selectItem(item("A"));
    alone->loadChildren(item("A"));
    alone->beginLoad(item("A"));
    alone->finishRootLoad(std::nullopt, fnd::Error("x", 1));
    alone->finishLoad(std::nullopt, item("A"), fnd::Error("x", 1));
    EXPECT_FALSE(alone->loadRequest());
}

} // namespace
