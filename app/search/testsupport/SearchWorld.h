#pragma once

#include "app/media/OVMediaItem.h"
#include "app/search/OVSearchServices.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVStoreFetchRequest;
class Radio;

namespace search::test {

// A song for the search's tests: every value set by the test, requests answered at once on the calling thread.
class FakeSong : public OVMediaItem {
public:
    FakeSong(std::string identifier, std::string name,
             OVMusicDataStoreType source = OVMusicDataStoreType::OVMusicDataStoreTypeLocal);
    static std::shared_ptr<FakeSong>
    make(std::string identifier, std::string name,
         OVMusicDataStoreType source = OVMusicDataStoreType::OVMusicDataStoreTypeLocal);

    std::string identifier() const override { return identifier_; }
    std::string name() const override { return name_; }
    OVMediaContentType mediaType() const override { return OVMediaContentType::audio; }
    OVMusicDataStoreType mediaSource() const override { return source_; }
    std::optional<std::string> albumName() const override { return album; }
    std::optional<std::string> artistName() const override { return artist; }
    void requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) override;
    void requestAvailability(std::function<void(bool)> completion) override { completion(available); }
    void requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) override;
    void requestDuration(std::function<void(double)> completion) override { completion(duration); }

    std::optional<std::string> album;
    std::optional<std::string> artist;
    bool available = true;
    double duration = 65;
    // Held back until the test answers them, when set.
    bool holdArtwork = false;
    std::vector<std::function<void(std::shared_ptr<ui::Image>)>> artworkRequests;

private:
    std::string identifier_;
    std::string name_;
    OVMusicDataStoreType source_;
};

// A station as the catalogue sends it: the permalink is its identifier.
std::shared_ptr<Radio> makeStation(const std::string& permalink, const std::string& name, const std::string& logo = {},
                                   const std::string& description = {});

// The stores, the catalogue, the player and the router as the search's tests see them: answers the test gives (at
// once where the fields say, else held until the test answers), and a log of what the search asked.
struct SearchWorld {
    using Items = OVSearchServices::Items;
    using Collections = OVSearchServices::Collections;

    struct Pending {
        std::string text;
        OVSearchServices::ItemsCompletion completion;
        std::shared_ptr<void> handle;
        std::shared_ptr<OVStoreFetchRequest> request;
    };
    struct LogoRequest {
        std::string address;
        OVSearchServices::ImageCompletion completion;
    };

    bool signedIn = true;
    bool hasLibrary = true;
    // When set, the catalogue answers before returning (offline): none, and no handle.
    bool offline = false;
    int16_t sourceType = 0;
    std::shared_ptr<OVMediaItem> activeItem;
    std::shared_ptr<OVMediaItem> currentItem;
    bool playing = false;
    int64_t osVersion = 2600;
    std::shared_ptr<ui::Window> mainWindow;
    Collections userPlaylists;
    std::map<std::string, Collections> storeContaining;
    std::map<std::string, Collections> libraryContaining;

    // Held requests, oldest first.
    std::vector<Pending> radioSearches;
    std::vector<std::shared_ptr<void>> cancelledRadio;
    std::vector<Pending> librarySearches;
    std::vector<Pending> storeSearches;
    std::vector<LogoRequest> logoRequests;
    std::vector<std::function<void()>> logins;

    // What else the search did, in order ("playSong 7", "insertUserUpNext 7", "alert", ...).
    std::vector<std::string> calls;

    OVSearchServices services();
    // Answers the oldest held request of the list with the items.
    static void answer(std::vector<Pending>& list, size_t index, std::optional<Items> items);
    // The calls that begin with `prefix`.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;
};

} // namespace search::test
