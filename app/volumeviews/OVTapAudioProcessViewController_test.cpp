// The tap-process list over a capture of the test's own: its rows, what a row shows of its record and the one
// record each click sends.

#include "app/volumeviews/OVTapAudioProcessViewController.h"

#include "app/director/OrvoDirector.h"
#include "app/volumeviews/OVTapAudioProcessTableCellView.h"

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A capture that keeps its records and, like the tap, takes each change into its own record.
struct FakeCapture {
    // Stays empty until a test sets it, which the list treats as no rows.
    std::optional<std::vector<hal::ObjectID>> processes;
    fnd::Value info = fnd::Value::dictionary();
    std::vector<fnd::Value> sent;

    // The functions capture `this`, so the capture has to outlive every list made from its source.
    OVTapAudioProcessViewController::Source source() {
        OVTapAudioProcessViewController::Source source;
        source.processList = [this] { return processes; };
        source.processInfo = [this]() -> std::optional<fnd::Value> { return info; };
        source.updateProcessInfo = [this](const fnd::Value& change) {
            sent.push_back(change);
            // Takes over only AddState, and only for processes it already has; other keys in a
            // change are ignored. The 1 or 0 that was sent is stored as a boolean.
            for (const auto& [key, record] : *change.asDictionary()) {
                if (info.contains(key)) {
                    fnd::Value kept = info[key];
                    kept.set("AddState", record["AddState"].boolValue());
                    info.set(key, kept);
                }
            }
        };
        return source;
    }
};

// Null when the view is not a tap-process cell. Ask again after each click, since the click
// reloads the table and an earlier cell may no longer be the one shown.
OVTapAudioProcessTableCellView* row(OVTapAudioProcessViewController& list, int index) {
    return dynamic_cast<OVTapAudioProcessTableCellView*>(list.applistView->viewAtColumn(0, index, true));
}

class TapListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The four processes cover the cases of a row: 301 has a name and is on, 302 has no state,
        // 303 has no record at all and 304 has no name.
        capture.processes = std::vector<hal::ObjectID>{301, 302, 303, 304};
        capture.info.set("301", fnd::Value{{"ProcessName", "Player"}, {"AddState", true}});
        capture.info.set("302", fnd::Value{{"ProcessName", "Browser"}});
        capture.info.set("304", fnd::Value{{"AddState", false}});
        list = std::make_unique<OVTapAudioProcessViewController>(capture.source());
        list->reloadProcesses();
    }
    // Declared before the list so that it is destroyed after it; the list's source points into the
    // capture.
    FakeCapture capture;
    std::unique_ptr<OVTapAudioProcessViewController> list;
};

TEST_F(TapListTest, OneRowPerListedProcessFilledFromItsRecord) {
    // Process 303 counts as a row too, because the rows come from the process list and not from
    // the records.
    ASSERT_EQ(list->applistView->numberOfRows(), 4);
    EXPECT_EQ(list->applistView->rectOfRow(0).height(), 40);
    struct Case {
        int row;
        std::string title;
        int state;
        int tag;
    };
    for (const Case& c : std::vector<Case>{{0, "  Player", ui::kControlStateValueOn, 0},
                                           {1, "  Browser", ui::kControlStateValueOff, 1},
                                           // No record: the row is left as it was made.
                                           {2, "", ui::kControlStateValueOff, 0},
                                           // No name: the process id stands for it.
                                           {3, "  304", ui::kControlStateValueOff, 3}}) {
        OVTapAudioProcessTableCellView* cell = row(*list, c.row);
        ASSERT_TRUE(cell && cell->appNameField) << c.row;
        EXPECT_EQ(cell->appNameField->attributedTitle().string(), c.title) << c.row;
        EXPECT_EQ(cell->appNameField->state(), c.state) << c.row;
        EXPECT_EQ(cell->appNameField->tag(), c.tag) << c.row;
    }
    // Index 0 is the first leading space, which has the same attributes as the rest of the title.
    const auto attributes = row(*list, 0)->appNameField->attributedTitle().attributesAtIndex(0);
    ASSERT_TRUE(attributes.paragraphStyle);
    EXPECT_EQ(attributes.paragraphStyle->lineBreakMode(), ui::LineBreakMode::ByTruncatingTail);
}

TEST_F(TapListTest, EachClickSendsOneRecordWithTheNewState) {
    ui::Button* box = row(*list, 0)->appNameField.get();
    // The test sets the new state itself before calling the action, as the action only reads it.
    box->setState(ui::kControlStateValueOff);
    list->didTapAudioProcess(box);
    ASSERT_EQ(capture.sent.size(), 1u);
    // The name must come along unchanged, and the state must be the integer 0 although the record
    // held `true`.
    EXPECT_EQ(capture.sent[0], (fnd::Value{{"301", fnd::Value{{"ProcessName", "Player"}, {"AddState", 0}}}}));
    EXPECT_EQ(row(*list, 0)->appNameField->state(), ui::kControlStateValueOff) << "the capture's record is shown";

    // Fetched again because the first click reloaded the table.
    box = row(*list, 0)->appNameField.get();
    box->setState(ui::kControlStateValueOn);
    list->didTapAudioProcess(box);
    ASSERT_EQ(capture.sent.size(), 2u);
    EXPECT_EQ(capture.sent[1]["301"]["AddState"], fnd::Value(1));
    // The second change again holds one process and does not carry the first one along.
    EXPECT_EQ(capture.sent[1].size(), 1u);

    // A row without a record sends nothing.
    ui::Button stray;
    // Tag 2 is a valid row, process 303, so the call gets past the range check and stops at the
    // missing record.
    stray.setTag(2);
    list->didTapAudioProcess(&stray);
    EXPECT_EQ(capture.sent.size(), 2u);
}

TEST_F(TapListTest, ARefusedChangeShowsTheOldStateAgain) {
    OVTapAudioProcessViewController::Source source = capture.source();
    // Drops the change, so the capture still has 301 switched on when the list reads the records
    // back.
    source.updateProcessInfo = [](const fnd::Value&) {};
    OVTapAudioProcessViewController refusing(source);
    refusing.reloadProcesses();
    ui::Button* box = row(refusing, 0)->appNameField.get();
    box->setState(ui::kControlStateValueOff);
    refusing.didTapAudioProcess(box);
    // The box was set to off by hand; only the reload after the click can have turned it on again.
    EXPECT_EQ(row(refusing, 0)->appNameField->state(), ui::kControlStateValueOn);
}

TEST(TapList, TheDirectorWithoutASystemPlayerGivesNoRows) {
    // This list uses the default source, the shared director, so the reset keeps state from other
    // tests out of the result.
    OrvoDirector::director().reset();
    OVTapAudioProcessViewController list;
    list.reloadProcesses();
    EXPECT_EQ(list.applistView->numberOfRows(), 0);
    EXPECT_TRUE(list.orderedAudioProcesses().empty());
}

} // namespace
