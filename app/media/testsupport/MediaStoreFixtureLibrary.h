#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVMusicLocalStoreCoordinator;

namespace media::test {

// A small library written straight into a coordinator's store, without the store's own writers, so that reads,
// searches and writes can be tested over the same known content:
//
//   songs (added in this order)   name             added (day)  plays  last played (day)
//   kBlue                         "Blue in Green"  3            1      40
//   kWhat                         "So What"        5            5      30
//   kPercent                      "100% Natural"   1            3      20
//   kUnderscore                   "Track_Two"      4            -      -
//   kQuote                        "Don't Stop"     2            -      -
//
//   "RootPlaylist" ("Root")        order [kJazz, kRoad], both linked as its children
//   kJazz ("Jazz Nights")          members kBlue, kWhat, kPercent; order [kWhat, kPercent, kBlue]
//   kRoad ("Road Trip")            members kUnderscore, kQuote; an archived empty order
//   "UpNextQueue"                  member kQuote; records [{kQuote, 0}, {"radio-station", 3}]
//   "UserUpNextQueue"              no members; an archived empty record list
//   "PreviousItemsQueue"           member kBlue; records [{kBlue, 0}]
//
// No sort type is stored; every day counts from kDayZero. The queue lists are never linked under the root.
class MediaStoreFixtureLibrary {
public:
    struct Song {
        const char* identifier;
        const char* name;
        const char* artist;
        const char* album;
        int addedDay;
        // 0: never played.
        int playCount;
        int playedDay;
    };

    static constexpr const char* kBlue = "fixture-blue-in-green";
    static constexpr const char* kWhat = "fixture-so-what";
    static constexpr const char* kPercent = "fixture-100-percent";
    static constexpr const char* kUnderscore = "fixture-track-two";
    static constexpr const char* kQuote = "fixture-dont-stop";
    static constexpr const char* kJazz = "fixture-playlist-jazz";
    static constexpr const char* kRoad = "fixture-playlist-road";
    static constexpr const char* kJazzName = "Jazz Nights";
    static constexpr const char* kRoadName = "Road Trip";
    static constexpr const char* kRadioStation = "radio-station";
    static constexpr fnd::Date kDayZero = fnd::Date(700000000.0);

    static const std::array<Song, 5>& songs();
    static fnd::Date day(int number) { return kDayZero.addingTimeInterval(number * 86400.0); }

    // Writes the library into the coordinator's (empty) store and saves it; the save's error, if any.
    static std::optional<fnd::Error> write(OVMusicLocalStoreCoordinator& coordinator);

    // Stores one more playlist under the root (appended to the root's order) with these members, linked both ways;
    // its order list is the archive of `orderList`, or left unset when none. Saves.
    static std::optional<fnd::Error> addPlaylist(OVMusicLocalStoreCoordinator& coordinator,
                                                 const std::string& identifier, const std::string& name,
                                                 const std::vector<std::string>& members,
                                                 const std::optional<std::vector<std::string>>& orderList);

    // Stores a song (unlinked, never played) added on `addedDay`. Saves.
    static std::optional<fnd::Error> addSong(OVMusicLocalStoreCoordinator& coordinator, const std::string& identifier,
                                             const std::string& name, int addedDay);

    // Links a stored song into a stored collection, both ways, as the writers do. Saves.
    static std::optional<fnd::Error> link(OVMusicLocalStoreCoordinator& coordinator, const std::string& media,
                                          const std::string& collection);
};

} // namespace media::test
