/*
 * Checks that loading the status interface fills and styles the handler's outlets, that the drop
 * target follows the enable flag, and that the handler keeps the views alive through its top-level
 * view alone. The tests load the registered interface itself, so its builder and the handler are
 * checked together.
 */
#include "app/browser/OVMusicLibraryStatusViewHandler.h"

#include "app/browser/OVBrowserStartup.h"
#include "app/controls/OVDragAndDropView.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

namespace {

using Handler = OVMusicLibraryStatusViewHandler;

TEST(MusicLibraryStatusViewHandler, TheInterfaceFillsTheOutletsAndStylesTheMessage) {
    // Checked before any loadView in this test, because loadView registers the nib itself and
    // would hide whether install() had done so.
    OVBrowserStartup::install();
    EXPECT_TRUE(ui::Nib::isRegistered(Handler::kNibName));

    Handler handler;
    ASSERT_TRUE(handler.loadView(Handler::kNibName));
    ASSERT_TRUE(handler.statusView());
    ASSERT_TRUE(handler.contentView());
    ASSERT_TRUE(handler.imageView());
    ASSERT_TRUE(handler.messageView());
    ASSERT_TRUE(handler.topConstraint());
    // One view fills both outlets: statusView holds it strongly and contentView weakly.
    EXPECT_EQ(handler.statusView(), std::static_pointer_cast<ui::View>(handler.contentView()));

    const ui::Color colour = handler.messageView()->textColor();
    EXPECT_DOUBLE_EQ(colour.redComponent(), 0.99609375);
    EXPECT_DOUBLE_EQ(colour.greenComponent(), 0.99609375);
    EXPECT_DOUBLE_EQ(colour.blueComponent(), 0.99609375);
    EXPECT_DOUBLE_EQ(colour.alphaComponent(), 0.7);
    EXPECT_DOUBLE_EQ(handler.messageView()->font().pointSize(), 14);

    handler.showDropHint();
    auto bundle = fnd::Bundle::main();
    // Mirrors the handler's own lookup, so the check holds with or without a main bundle and
    // whatever the language.
    EXPECT_EQ(handler.messageView()->stringValue(),
              bundle ? bundle->localizedString(Handler::kMessageKey, Handler::kMessageKey) : Handler::kMessageKey);
    EXPECT_FALSE(handler.messageView()->stringValue().empty());
    EXPECT_DOUBLE_EQ(handler.topConstraint()->constant(), 200);

    // A name without a registered nib makes loadView return false.
    EXPECT_FALSE(handler.loadView("NoSuchStatusView"));
}

// The flag may change before or after loading. "enabled first" passes because loadView applies the
// stored flag, and "enabled later" because the setter updates a loaded view at once.
TEST(MusicLibraryStatusViewHandler, TheDropTargetTakesFilesOnlyWhileEnabled) {
    struct Case {
        const char* name;
        bool enabledBeforeLoading;
        std::vector<bool> changes; // set after loading, in order
        bool registered;
    };
    const std::vector<Case> cases{
        {"never enabled", false, {}, false},
        {"enabled first", true, {}, true},
        {"enabled later", false, {true}, true},
        {"enabled then withdrawn", true, {false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handler handler;
        handler.setEnableDragAndDrop(c.enabledBeforeLoading);
        ASSERT_TRUE(handler.loadView(Handler::kNibName));
        for (bool change : c.changes) {
            handler.setEnableDragAndDrop(change);
        }
        // The whole list is compared, so switching the flag off must leave no type registered.
        const auto& types = handler.contentView()->registeredDraggedTypes();
        EXPECT_EQ(types, c.registered ? std::vector<std::string>{"NSFilenamesPboardType"} : std::vector<std::string>{});
    }
}

TEST(MusicLibraryStatusViewHandler, OutletsAreWeak) {
    Handler handler;
    ASSERT_TRUE(handler.loadView(Handler::kNibName));
    // Drops the one strong reference the handler has. Nothing else holds the content view here, so
    // it goes, and its subviews go with it.
    handler.setStatusView(nullptr);
    EXPECT_FALSE(handler.contentView()) << "the view hierarchy owns the views";
    EXPECT_FALSE(handler.messageView());
}

} // namespace
