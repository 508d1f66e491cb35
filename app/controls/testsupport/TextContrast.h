#pragma once

// The readability check belongs to the UI's test support, where the layout audit uses it too; the product's tests
// and galleries keep calling it by these names.

#include "platform/ui/testsupport/TextContrast.h"

namespace controls::test {

using ui::test::composite;
using ui::test::contrastRatio;
using ui::test::describe;
using ui::test::hexColor;
using ui::test::relativeLuminance;
using ui::test::TextContrast;
using ui::test::textContrasts;
using ui::test::unreadableTextReport;
using ui::test::unreadableTexts;

} // namespace controls::test
