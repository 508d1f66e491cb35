#pragma once

#include "app/presets/OVEQPreset.h"
#include "app/settings/OVSettingsStoreDelegate.h"

#include <memory>

namespace store {
class ManagedObject;
}

// A view of one stored "OVPresets" record: reads come from the record, changes go into it and are saved at once
// through the settings store (held weakly: once it is gone, changes stay unsaved). Views are short-lived; two views
// of one record see the same data.
class OVStoredEQPreset : public OVEQPreset {
public:
    OVStoredEQPreset(std::shared_ptr<store::ManagedObject> record, std::weak_ptr<OVSettingsStoreDelegate> delegate);

    const std::shared_ptr<store::ManagedObject>& coreDataPreset() const { return record_; }

    bool isfavorite() const override;
    void setIsfavorite(bool favorite) override;
    std::string presetIdentifier() const override;
    std::string presetName() const override;
    fnd::Value presetGainlist() const override;
    // Keeps, per gain-list key, the gains from before the first replacement, so a reset can bring them back. The
    // key is the current output kind's, unless the preset plays nothing there: then the common one.
    void replaceWithPresetInfo(const fnd::Value& bandGains) override;

    // The stored type, whichever view shows the record; none for a value outside the enumeration.
    std::optional<OVEQPresetType> recordType() const;

protected:
    // The key replacements and resets work on.
    std::string editedKey() const;
    fnd::Value storedDictionary(const char* attribute) const;
    void save() const;
    fnd::Value saveInfo(const fnd::Value& displayName) const;

    std::shared_ptr<store::ManagedObject> record_;
    std::weak_ptr<OVSettingsStoreDelegate> delegate_;
};
