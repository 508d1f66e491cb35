#pragma once

#include "app/devices/OVMacDevice.h"

#include <memory>
#include <string>
#include <vector>

// The fixed table of computer families the product tells apart, and the rules that map a machine name or a model
// identifier onto it. The records are shared: detection names this computer's record in place.
class OVSupportedMacsList {
public:
    static constexpr const char* kModelIdentifierForiMac = "iMac";
    static constexpr const char* kModelIdentifierForMacBookProNonRetina = "MacBookPro";
    static constexpr const char* kModelIdentifierForMacBookAir = "MacBookAir";

    OVSupportedMacsList();

    // The record of the family whose name equals the machine name, else the first whose name contains it or is
    // contained in it, else MacBook Pro.
    std::shared_ptr<OVMacDevice> deviceForModelName(const std::string& machineName) const;
    // The first family name the text contains; "MacBook Pro" when none.
    std::string deviceNameForModel(const std::string& model) const;
    // The first customization identifier the model contains; "MacBookPro" when none.
    std::string customizationDeviceNameForModel(const std::string& model) const;

    const std::vector<std::string>& supportedModelNameList() const { return supportedModelNameList_; }
    const std::vector<std::string>& customizationModelNameList() const { return customizationModelNameList_; }
    const std::vector<std::shared_ptr<OVMacDevice>>& supportedDeviceList() const { return supportedDeviceList_; }

    // The list the program shares.
    static const std::shared_ptr<OVSupportedMacsList>& shared();

private:
    std::vector<std::string> supportedModelNameList_;
    std::vector<std::string> customizationModelNameList_;
    std::vector<std::shared_ptr<OVMacDevice>> supportedDeviceList_;
};
