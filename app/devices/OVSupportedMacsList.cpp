/*
 * Maps machine names and model identifiers onto a fixed table of computer families. The
 * constructor builds one record per family name, so a position in the name list is also the
 * record's index and device id. Lookups scan in list order, which makes that order part of the
 * result.
 */
#include "app/devices/OVSupportedMacsList.h"

namespace {

// Position of "MacBook Pro" in supportedModelNameList_; the two must change together.
constexpr size_t kMacBookProIndex = 1;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

OVSupportedMacsList::OVSupportedMacsList()
    : supportedModelNameList_{"iMac", "MacBook Pro", "MacBook Air", "Mac mini", "Mac Pro", "MacBook", "Mac Studio"},
      customizationModelNameList_{"iMac", "MacBookPro11,3", "MacBookPro", "MacBookAir", "Macmini"} {
    for (size_t i = 0; i < supportedModelNameList_.size(); ++i) {
        supportedDeviceList_.push_back(std::make_shared<OVMacDevice>(static_cast<int64_t>(i)));
    }
}

const std::shared_ptr<OVSupportedMacsList>& OVSupportedMacsList::shared() {
    static const auto list = std::make_shared<OVSupportedMacsList>();
    return list;
}

std::shared_ptr<OVMacDevice> OVSupportedMacsList::deviceForModelName(const std::string& machineName) const {
    // Exact names go first: "MacBook" is contained in "MacBook Pro" at index 1 and would otherwise
    // never reach its own entry at 5.
    for (size_t i = 0; i < supportedModelNameList_.size(); ++i) {
        if (supportedModelNameList_[i] == machineName) {
            return supportedDeviceList_[i];
        }
    }
    for (size_t i = 0; i < supportedModelNameList_.size(); ++i) {
        const std::string& family = supportedModelNameList_[i];
        if (contains(machineName, family) || contains(family, machineName)) {
            return supportedDeviceList_[i];
        }
    }
    return supportedDeviceList_[kMacBookProIndex];
}

std::string OVSupportedMacsList::deviceNameForModel(const std::string& model) const {
    for (const std::string& family : supportedModelNameList_) {
        if (contains(model, family)) {
            return family;
        }
    }
    return supportedModelNameList_[kMacBookProIndex];
}

std::string OVSupportedMacsList::customizationDeviceNameForModel(const std::string& model) const {
    // "MacBookPro11,3" stands before "MacBookPro" in the list, as the shorter text would match it
    // first.
    for (const std::string& identifier : customizationModelNameList_) {
        if (contains(model, identifier)) {
            return identifier;
        }
    }
    return kModelIdentifierForMacBookProNonRetina;
}
