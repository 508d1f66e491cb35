/*
 * Gives columns a default clear that unhides the focus view, if there is one.
 */
#include "app/browser/OVMusicLibraryColumn.h"

#include "platform/ui/View.h"

void OVMusicLibraryColumn::clear() {
    if (ui::View* view = focusView()) {
        view->setHidden(false);
    }
}
