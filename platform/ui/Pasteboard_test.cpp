/*
 * Checks that content put on a pasteboard in one form, as items, strings, property lists or raw
 * data, can be read back in the others. The tests that write use distinct board names, so none
 * depends on what another left behind.
 */
#include "platform/ui/Pasteboard.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(PasteboardTest, ItemsOfferTheirContentInEachType) {
    Pasteboard board("test.items");
    // Only growth of the count is checked, so neither its starting value nor the size of the step
    // matters.
    int64_t before = board.changeCount();
    auto a = std::make_shared<PasteboardItem>();
    a->setString("3", "private.table-row");
    auto b = std::make_shared<PasteboardItem>();
    b->setString("7", "private.table-row");
    b->setString("seven", Pasteboard::kTypeString);
    board.writeObjects({a, b});
    EXPECT_GT(board.changeCount(), before);
    EXPECT_EQ(board.pasteboardItems().size(), 2u);
    // Both items offer the private type, yet it is listed once, where it first appears.
    EXPECT_EQ(board.types(), (std::vector<std::string>{"private.table-row", Pasteboard::kTypeString}));
    // No item offers "none", so the answer is the second type asked for.
    EXPECT_EQ(board.availableTypeFromArray({"none", Pasteboard::kTypeString}), Pasteboard::kTypeString);
    EXPECT_EQ(board.stringForType("private.table-row"), "3"); // the first item that has it
    EXPECT_EQ(board.stringForType(Pasteboard::kTypeString), "seven");
    board.clearContents();
    EXPECT_TRUE(board.types().empty());
    EXPECT_FALSE(board.availableTypeFromArray({Pasteboard::kTypeString}).has_value());
}

TEST(PasteboardTest, FileNamesArePropertyListsOfPaths) {
    Pasteboard board("test.files");
    board.setFilenames({"/music/a.mp3", "/music/b c.flac"});
    fnd::Value list = board.propertyListForType(Pasteboard::kFilenamesType);
    // Stops here on failure, because the next line indexes into the list.
    ASSERT_TRUE(list.isArray());
    EXPECT_EQ(list[1].stringValue(), "/music/b c.flac");
    EXPECT_EQ(board.filenames(), (std::vector<std::string>{"/music/a.mp3", "/music/b c.flac"}));
    // The same list read back as data is an XML property list, and decodes again.
    auto data = board.dataForType(Pasteboard::kFilenamesType);
    ASSERT_TRUE(data.has_value());
    Pasteboard copy("test.files.copy");
    copy.setData(*data, Pasteboard::kFilenamesType);
    EXPECT_EQ(copy.filenames(), board.filenames());
    // Anything but a list of strings is no file list.
    copy.setPropertyList(fnd::Value(fnd::Array{fnd::Value(1)}), Pasteboard::kFilenamesType);
    EXPECT_TRUE(copy.filenames().empty());
    // Text that cannot be decoded gives an empty list too, rather than being taken as one path.
    copy.setString("not a plist", Pasteboard::kFilenamesType);
    EXPECT_TRUE(copy.filenames().empty());
}

TEST(PasteboardTest, NamedPasteboardsAreShared) {
    EXPECT_EQ(Pasteboard::pasteboardWithName("test.shared"), Pasteboard::pasteboardWithName("test.shared"));
    EXPECT_EQ(Pasteboard::generalPasteboard()->name(), Pasteboard::kGeneralName);
}

} // namespace
} // namespace ui
