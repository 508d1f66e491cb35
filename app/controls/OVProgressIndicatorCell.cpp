/*
 * Adds nothing to the base cell; the spinner is connected later.
 */
#include "app/controls/OVProgressIndicatorCell.h"

OVProgressIndicatorCell::OVProgressIndicatorCell(ui::Rect frame) : ui::TableCellView(frame) {}
