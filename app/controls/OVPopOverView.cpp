/*
 * Starts the pop-over with a theme colour that owners may replace.
 */
#include "app/controls/OVPopOverView.h"

#include "app/controls/OVSharedColors.h"

OVPopOverView::OVPopOverView(ui::Rect frame) : ui::View(frame), backgroundColor_(themeColor242629()) {}
