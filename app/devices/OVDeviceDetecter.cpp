/*
 * Turns the system's model identifier and machine name into a record from the list of supported
 * computers. Both detection routes go through deviceFor; detectDevice reads the facts again on
 * each call, while currentDevice keeps its first result for the process.
 */
#include "app/devices/OVDeviceDetecter.h"

#include "app/devices/OVSupportedMacsList.h"
#include "platform/system/MachineFacts.h"

#include <mutex>

namespace {

constexpr const char* kLaptopModelMark = "MacBook";

} // namespace

OVDeviceDetecter::OVDeviceDetecter(std::shared_ptr<OVSupportedMacsList> list)
    : list_(list ? std::move(list) : OVSupportedMacsList::shared()) {}

std::shared_ptr<OVMacDevice> OVDeviceDetecter::deviceFor(const std::string& modelIdentifier,
                                                         const std::string& machineName) const {
    // The list is searched by the machine name. The identifier is stored as the record's model
    // name, which is the text the laptop check reads.
    auto device = list_->deviceForModelName(machineName);
    device->setDeviceName(machineName);
    device->setModelName(modelIdentifier);
    return device;
}

void OVDeviceDetecter::detectDevice(const std::function<void(std::shared_ptr<OVMacDevice>)>& completion) {
    detectionInProgress_ = true;
    const sys::MachineFacts facts = sys::MachineFacts::current();
    auto device = deviceFor(facts.modelIdentifier(), facts.machineName());
    if (detectionInProgress_ && completion) {
        completion(device);
    }
}

std::shared_ptr<OVMacDevice> OVDeviceDetecter::currentDevice() const {
    // The record is shared by all detecters: the list of the instance that asks first decides it,
    // and call_once makes simultaneous first callers wait for that one lookup.
    static std::once_flag once;
    static std::shared_ptr<OVMacDevice> current;
    std::call_once(once, [this] {
        const sys::MachineFacts facts = sys::MachineFacts::current();
        current = deviceFor(facts.modelIdentifier(), facts.machineName());
    });
    return current;
}

bool OVDeviceDetecter::isLaptopModel(const std::string& modelName) {
    // The mark may stand anywhere and case counts: "MacBookPro16,1" is a laptop, "Macmini9,1" and
    // an empty name are not.
    return modelName.find(kLaptopModelMark) != std::string::npos;
}
