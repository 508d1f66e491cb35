#pragma once

#include "app/musicviews/OVMusicListTableCell.h"

#include <memory>
#include <string>

// Where a song row's parts sit. The library's song list and the search pop-over draw the same row at two sizes.
struct OVMusicRowCellLayout {
    double height = 0;
    double leading = 0;       // the artwork's left edge
    double artwork = 0;       // the square artwork's side
    double artworkGap = 0;    // between the artwork and the texts
    double button = 0;        // the square play/pause and more buttons' side
    double buttonGap = 0;     // between and before the buttons
    double trailing = 0;      // after the last button
    double durationSpace = 0; // the duration's place before the buttons
    double textGap = 0;       // between the texts and the duration
    double titleY = 0, titleHeight = 0;
    double descriptionY = 0, descriptionHeight = 0;
    double durationY = 0, durationWidth = 0, durationHeight = 0, durationFontSize = 0;
};

// One song row: artwork, title over the album and artist line, the duration, then play/pause and more.
std::shared_ptr<OVMusicListTableCell> makeMusicRowCell(double width, const std::string& identifier,
                                                       const OVMusicRowCellLayout& layout);
