/*
 * Runs the browser's gallery program through the shared gallery check and passes along the names
 * of the looks expected from it. The program comes in through a build macro, so the test compiles
 * with or without it: with the macro the check runs, without it the test reports itself as
 * skipped.
 */
#include "platform/ui/testsupport/GalleryRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BrowserGalleryProgramTest, TheGalleryWritesEveryLook) {
#ifndef ORVO_BROWSER_GALLERY
    // The condition sits inside the test body, so a build without the program still registers the
    // test and shows it as skipped, not as passed or absent.
    GTEST_SKIP() << "the browser's gallery program is not part of this build";
#else
    // These 21 names are plain strings that the compiler can't tie to the program's looks, so a
    // look renamed there has to be renamed here by hand.
    ui::test::expectGalleryDrawsEveryLook(ORVO_BROWSER_GALLERY, {"RootRowStates",
                                                                 "RootRowSelectedFocused",
                                                                 "RootRowDropTarget",
                                                                 "Placeholder",
                                                                 "NetworkError",
                                                                 "Progress",
                                                                 "SongListHeaderEmpty",
                                                                 "SongListHeaderPlaylist",
                                                                 "SongListHeaderSmartList",
                                                                 "SortMenuOpen",
                                                                 "SongRowsPlaying",
                                                                 "SongRowsPaused",
                                                                 "SongMenuSingleSelection",
                                                                 "SongMenuMultipleSelection",
                                                                 "BrowserRadioSignedIn",
                                                                 "BrowserRadioSignedOut",
                                                                 "BrowserRadioExploreOpen",
                                                                 "RadioColumnCountries",
                                                                 "RadioColumnTags",
                                                                 "StationRows",
                                                                 "MusicLibraryAlbums"});
#endif
}

} // namespace
