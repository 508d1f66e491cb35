/*
 * Runs queue writes and play recording against a fixture library and then compares what the store
 * file holds. The queue tests go through a helper that also checks when the completion runs, while
 * the play tests let the store queue settle before they look. Several play tests begin from a
 * record that was counted but linked to no media, which is the state the next play has to repair.
 */
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/OVMusicStoreModel.h"
#include "app/media/testsupport/MediaLibraryTest.h"
#include "app/media/testsupport/MediaStoreFixtureLibrary.h"
#include "app/media/testsupport/OVTestMedia.h"
#include "platform/foundation/Date.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

#include <gtest/gtest.h>

namespace {

using media::test::MediaStoreFixtureLibrary;
using media::test::MediaStoreContents;
using media::test::OVTestMedia;
using Fixture = MediaStoreFixtureLibrary;
using Model = OVMusicStoreModel;
using Coordinator = OVMusicLocalStoreCoordinator;

class QueueListTest : public media::test::MediaLibraryTest {
protected:
    // Stores the records synchronously; true once the completion has run on the main queue.
    bool storeRecords(const std::string& identifier, const std::vector<OVMixedSourceRecord>& records) {
        bool completed = false;
        // The flag turns true when the main queue runs the completion. It must still be false
        // straight after the call, and waitFor then gives the main queue its chance.
        home_.coordinator()->addMediaItemsToQueueCollection(collection(identifier), records, [&] { completed = true; });
        EXPECT_FALSE(completed) << "completions never run on the caller's stack";
        return home_.waitFor([&] { return completed; });
    }
};

// Each case writes one queue list and compares the whole stored record list, so order, positions
// and repeated records all count. The first case holds the same record twice, and both copies must
// come back.
TEST_F(QueueListTest, TheRecordsReplaceTheStoredListBeforeTheCallReturns) {
    struct Case {
        const char* list;
        std::vector<OVMixedSourceRecord> records;
    };
    const Case cases[] = {
        {Coordinator::kUpNextQueue, {{Fixture::kWhat, 0}, {"1234567", 4}, {Fixture::kWhat, 0}}},
        // An empty list is stored as an empty record list, not as no list.
        {Coordinator::kPreviousItemsQueue, {}},
        // A list that held an empty archive gets its first records.
        {Coordinator::kUserUpNextQueue, {{"station", 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        ASSERT_TRUE(storeRecords(c.list, c.records));
        EXPECT_EQ(file().records(c.list), c.records);
    }
}

// The method looks the collection up but does not create it, so the count for the unknown name
// stays 0 while the completion still arrives.
TEST_F(QueueListTest, AListThatIsNotStoredStoresNothingAndStillCompletes) {
    ASSERT_TRUE(storeRecords("NoSuchQueue", {{Fixture::kWhat, 0}}));
    EXPECT_EQ(file().count(Model::kCollectionEntity, "NoSuchQueue"), 0u);
}

class RecordPlayTest : public QueueListTest {
protected:
    void play(const std::string& identifier) {
        // recordPlay only queues its work, so the store has to settle before a test reads the
        // result.
        home_.coordinator()->recordPlay(OVTestMedia::make(identifier));
        home_.settle();
    }

    // A play record written the way an earlier version left it: counted, but linked from no media.
    void storeUnlinkedRecord(const std::string& identifier, int64_t count) {
        auto coordinator = home_.coordinator();
        auto context = coordinator->privateObjectContext();
        context->performBlockAndWait([&] {
            auto record = context->insertNewObject(Model::kPlayDateEntity);
            record->setValue(Model::kIdentifier, fnd::Value(identifier));
            record->setValue(Model::kPlayCount, fnd::Value(count));
            record->setValue(Model::kPlayDate, fnd::Value(Fixture::day(1)));
        });
        // The record has to be in the file before the test goes on; no error from the save is the
        // proof of that.
        ASSERT_EQ(coordinator->saveContext(), std::nullopt);
    }
};

// The second play must find the record of the first. One record with a count of 2 shows this,
// where two records of 1 would mean that the lookup had missed.
TEST_F(RecordPlayTest, TwoPlaysAreOneRecordOfTwoThatAnotherCoordinatorSeesLinked) {
    play(Fixture::kUnderscore);
    play(Fixture::kUnderscore);

    // A coordinator of its own reads the file: the link came with the record's own save.
    MediaStoreContents onFile = file();
    EXPECT_EQ(onFile.count(Model::kPlayDateEntity, Fixture::kUnderscore), 1u);
    EXPECT_EQ(onFile.linkedPlayCount(Fixture::kUnderscore), 2);
    const fnd::Value played = onFile.value(Model::kPlayDateEntity, Fixture::kUnderscore, Model::kPlayDate);
    // Checked first because the next line reads the value as a date.
    ASSERT_TRUE(played.isDate());
    // The stamp is the current time, so it is compared with a fixture day that lies well before it
    // rather than with an exact value.
    EXPECT_GT(played.dateValue().timeIntervalSinceReferenceDate(), Fixture::day(100).timeIntervalSinceReferenceDate());
}

TEST_F(RecordPlayTest, AFirstPlayIsLinkedAtOnce) {
    play(Fixture::kQuote);
    EXPECT_EQ(file().linkedPlayCount(Fixture::kQuote), 1);
}

// The record starts at 3 with no link. The next play must reuse it, giving one record, a count of
// 4 and a link from the media.
TEST_F(RecordPlayTest, ARecordLeftUnlinkedIsLinkedByTheNextPlay) {
    storeUnlinkedRecord("song-unlinked", 3);
    Fixture::addSong(*home_.coordinator(), "song-unlinked", "Unlinked", 2);
    // Confirms the starting state: adding the song does not link the existing record by itself, so
    // the link seen later comes from the play.
    ASSERT_EQ(file().linkedPlayCount("song-unlinked"), std::nullopt);

    play("song-unlinked");

    MediaStoreContents onFile = file();
    EXPECT_EQ(onFile.count(Model::kPlayDateEntity, "song-unlinked"), 1u);
    EXPECT_EQ(onFile.linkedPlayCount("song-unlinked"), 4);
}

TEST_F(RecordPlayTest, TheCountStopsAtTheLargestStoredValue) {
    // 32767 is the largest signed 16-bit value; one more play would make 32768, which the clamp
    // brings back to 32767.
    storeUnlinkedRecord(Fixture::kBlue + std::string("-max"), 32767);
    play(Fixture::kBlue + std::string("-max"));

    EXPECT_EQ(file().value(Model::kPlayDateEntity, Fixture::kBlue + std::string("-max"), Model::kPlayCount),
              fnd::Value(32767));
}

// The play record is created from the identifier alone. Two plays reach a count of 2, and no media
// object appears as a side effect.
TEST_F(RecordPlayTest, APlayOfAnItemThatIsNotStoredIsCountedUnderItsIdentifier) {
    play(Fixture::kRadioStation);
    play(Fixture::kRadioStation);

    MediaStoreContents onFile = file();
    EXPECT_EQ(onFile.value(Model::kPlayDateEntity, Fixture::kRadioStation, Model::kPlayCount), fnd::Value(2));
    EXPECT_EQ(onFile.count(Model::kMediaEntity, Fixture::kRadioStation), 0u);
}

} // namespace
