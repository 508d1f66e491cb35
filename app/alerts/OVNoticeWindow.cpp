/*
 * Passes the caller's content rectangle on with the borderless style, without changing it.
 */
#include "app/alerts/OVNoticeWindow.h"

OVNoticeWindow::OVNoticeWindow(const ui::Rect& contentRect) : ui::Window(contentRect, ui::Window::kBorderless) {}
