#pragma once

namespace ui {
class MenuItem;
}

// What the up-next list's context menu asks of the list it serves; every call is about the list's selected row.
class OVLocalMusicMenuViewDelegate {
public:
    virtual ~OVLocalMusicMenuViewDelegate() = default;

    virtual void playSelectedFromMenu() = 0;
    virtual void showSelectedInFinder() = 0;
    virtual void removeSelectedItem() = 0;
    // The entry's represented object is the chosen playlist.
    virtual void addSelectedItemToPlaylist(ui::MenuItem& item) = 0;
};
