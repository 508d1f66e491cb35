#pragma once

#include "app/browser/OVMusicBrowser.h"
#include "app/browser/OVRadioLibraryVM.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class OVRadioBrowserRootColumn;

// The internet-radio source of the library browser: the radio view model, the radio section of the source outline
// (OVRadioBrowserRootColumn) and, to its right, a radio column for entries that lead to more choices (countries,
// categories, collections) or a station column for entries that list stations. The sign-in entry is never selected:
// asking for it posts "OVDidSelectUnsuppotedRadio", which the radio gate answers with the login window. Loading,
// paging and playing all go through the view model; the browser never talks to the radio store itself.
//
// Make it through OVMusicBrowser::make<OVRadioBrowser>(services); the controller replaces it whole after a sign-in
// or sign-out. Main thread only.
class OVRadioBrowser : public OVMusicBrowser {
public:
    static constexpr const char* kDidSelectUnsupportedRadioNotification = "OVDidSelectUnsuppotedRadio";
    static constexpr double kRootColumnWidth = 216;
    static constexpr double kRadioColumnWidth = 200;

    // The kind of column that lists an item's children.
    enum class ColumnKind { plain, station, radio };

    // What the browser works with; an empty member takes the program's own.
    struct Services {
        // Handed to the view model (none: the shared radio store).
        std::optional<OVRadioLibraryVM::Store> store;
        // Make the station and the radio column (empty: the real ones).
        std::function<Column()> makeStationColumn;
        std::function<Column()> makeRadioColumn;
    };

    explicit OVRadioBrowser(Services services = {});
    ~OVRadioBrowser() override;

    // The kind of column for the item's children: by type for a root entry (none but the sign-in entry), by what a
    // collection lists, stations for a country; plain for anything else.
    static ColumnKind columnKind(const OVLibraryItem& item);

    // The first column while it is the radio section, else nullptr.
    std::shared_ptr<OVRadioBrowserRootColumn> rootColumn() const;
    std::shared_ptr<OVRadioLibraryVM> radioLibraryVM() const;

    // ---- The browser's operations.
    OVMusicDataStoreType sourceType() const override { return OVMusicDataStoreType::OVMusicDataStoreTypeRadio; }
    std::shared_ptr<OVMusicLibraryVM> makeLibraryVM() override;
    Column makeRootColumn() override;
    Column makeColumn(const OVLibraryItem& item) override;
    // A root entry's or a store item's identifier; none for anything else.
    std::optional<std::string> columnKey(const OVLibraryItem& item) override;
    // False for the sign-in entry, which posts the notice instead; true for everything else.
    bool shouldSelectItem(const OVLibraryItem& item) override;
    // The column right of the selecting one stays when it is of the kind the item's children need.
    bool canReuseColumn(OVMusicLibraryColumn& column, const OVLibraryItem& item) override;
    // Selects the saved radio entry in the section (see OVRadioBrowserRootColumn::selectEntry).
    void selectRoot(const std::string& identifier, const OVLibraryItem& item) override;

private:
    Column makeColumnOfKind(ColumnKind kind);
    // The width left in the browser view right of the columns the browser holds now.
    double stationColumnWidth() const;

    Services services_;
};
