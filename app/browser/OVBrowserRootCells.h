#pragma once

#include "app/browser/OVBrowserRootNode.h"
#include "app/controls/OVRowViewState.h"

#include "platform/ui/Color.h"

#include <memory>
#include <string>

namespace ui {
class TableView;
}
class OVBrowserRootCellView;

// The cells of the source outline, one maker for each kind. The sources' sections share one outline and its pools
// of cells by identifier, so a cell one section gives back may come out for another: every kind has one shape here,
// and a section sets every part of a cell it hands out (the steps below).
//
//   "RootNode"          a picture and a name: a source's title row
//   "My PlayList"       a picture, a name and a "+" (OVBrowserPlayListCellView): a playlists header
//   "ChildNode"         a name that can be edited in place: an entry or a playlist
//   "ExploreNode"       a name and an arrow; a click anywhere opens or closes it: a row with rows under it
//   "ExploreChildNode"  a name: a row under such a row
//
// Main thread only.
class OVBrowserRootCells {
public:
    static constexpr const char* kRootIdentifier = "RootNode";
    static constexpr const char* kHeaderIdentifier = "My PlayList";
    static constexpr const char* kChildIdentifier = "ChildNode";
    static constexpr const char* kFolderIdentifier = "ExploreNode";
    static constexpr const char* kFolderChildIdentifier = "ExploreChildNode";
    // The identifier of the name field that is edited in place.
    static constexpr const char* kEditedFieldIdentifier = "Custom";
    static constexpr double kWidth = 216;
    static constexpr double kHeaderRowHeight = 48;
    static constexpr ui::Color kTitleTextColor = ui::Color::rgb(0.44140625, 0.44140625, 0.4453125);
    static constexpr ui::Color kEntryTextColor = ui::Color::rgb(0.80859375, 0.80859375, 0.80859375);
    static constexpr ui::Color kSelectedTextColor = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);

    // A cell of the kind from the outline's pool, or a new one; nullptr for a kind not listed above.
    static std::shared_ptr<OVBrowserRootCellView> cell(ui::TableView& outline, const std::string& identifier);

    // ---- The steps a section takes on a cell it hands out.
    // The name, neither editable nor selectable, its field holding no node.
    static void showName(OVBrowserRootCellView& cell, const std::string& name);
    // The picture (nullptr: none); the name starts after a picture, or at the inset without one.
    static void showPicture(OVBrowserRootCellView& cell, const char* image);
    // A title's look: the grey at 12 points, never marked selected.
    static void applyTitleLook(OVBrowserRootCellView& cell);
    // An entry's look at 14 points in the state.
    static void applyEntryLook(OVBrowserRootCellView& cell, OVRowViewState state);
    // A row that opens: its buttons carry the node and the arrow shows whether it is open.
    static void showFolder(OVBrowserRootCellView& cell, const OVBrowserRootNodeRef& node, bool open,
                           const char* openImage, const char* closedImage);
    // The state of a selected row: active while the outline has the keyboard, else deactivated.
    static OVRowViewState selectedState(const ui::TableView& outline);

private:
    static void registerMakers(ui::TableView& outline);
};
