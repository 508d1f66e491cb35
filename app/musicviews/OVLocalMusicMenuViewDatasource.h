#pragma once

// Marks the list a context menu may fill its playlist submenu for: while none is set, the submenu stays empty and
// the store is not asked.
class OVLocalMusicMenuViewDatasource {
public:
    virtual ~OVLocalMusicMenuViewDatasource() = default;
};
