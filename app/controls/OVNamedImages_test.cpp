#include "platform/ui/Image.h"

#include <gtest/gtest.h>

namespace {

// The pictures the controls ask for by name are in the resources and load.
TEST(OVNamedImagesTest, EveryPictureTheControlsNameLoads) {
    const char* const names[] = {
        "hotkey_on",         "hotkey_off", "Advance_BT_Normal", "Advance_BT_active", "delete",
        "delete_hover",      "close",      "close_hover",       "SortPopUp_Normal",  "SortPopUp_Normal_Hover",
        "SortPopUp_Disable", "heart",      "heart.fill",        "progress_spinner",
    };
    for (const char* name : names) {
        auto image = ui::Image::named(name);
        ASSERT_NE(image, nullptr) << name;
        EXPECT_GT(image->size().width, 0) << name;
        EXPECT_GT(image->size().height, 0) << name;
    }
}

} // namespace
