// Clients doing I/O on the driver's devices.

#include "platform/audio/hal/host/PlugInHost.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/PropertyCopy.h"
#include "platform/audio/hal/StreamConfiguration.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/PlugInDeviceIO.h"
#include "platform/audio/hal/host/PlugInHostDevice.h"
#include "platform/audio/hal/host/PlugInHostSupport.h"
#include "platform/audio/hal/host/PlugInHostTable.h"
#include "platform/audio/hal/host/PlugInStorage.h"
#include "platform/audio/units/StreamDescription.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

namespace hal {

using namespace pluginhost;

// ---- Clients.

uint32_t PlugInHost::addClient(ObjectID deviceID, int32_t processID, const std::string& applicationID) {
    // A zero return means no client was added; real IDs come from nextClientID_. A thread on which
    // PlugInDeviceIO::current() is set is refused here, as in removeClient and
    // createClientIOProcID.
    auto device = deviceFor(deviceID);
    if (!device || PlugInDeviceIO::current() != nullptr) {
        return 0;
    }
    std::lock_guard lock(mutex_);
    // Only read here and advanced once the driver has accepted the client, so a failed join uses
    // up no ID: if 7 is refused, the next attempt gets 7 again.
    const uint32_t id = nextClientID_;
    // The info borrows the string's characters, so the pointer is good only while applicationID
    // lives; an empty ID is passed as null.
    PlugInClientInfo info{id, processID, true, applicationID.empty() ? nullptr : applicationID.c_str()};
    if (!device->io->addClient(id)) {
        return 0;
    }
    // The I/O side already knows the client at this point, so a refusal by the driver has to undo
    // that registration before returning.
    if ((*plugIn_.driver)->AddDeviceClient(plugIn_.driver, device->plugInID, &info) != kAudioHardwareNoError) {
        device->io->removeClient(id);
        return 0;
    }
    ++nextClientID_;
    clients_[id] = {id, processID, applicationID, deviceID, false};
    return id;
}

void PlugInHost::removeClient(uint32_t clientID) {
    if (PlugInDeviceIO::current() != nullptr) {
        return;
    }
    ClientRecord client;
    {
        std::lock_guard lock(mutex_);
        auto it = clients_.find(clientID);
        if (it == clients_.end()) {
            return;
        }
        // A copy, because the lock is dropped before the device is looked up and the driver is
        // told.
        client = it->second;
    }
    auto device = deviceFor(client.device);
    if (!device) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Leaving runs joining backwards: off the I/O side first, then the clock if no procedure
        // is left running, then StopIO, and RemoveDeviceClient last.
        device->io->removeClient(clientID);
        if (!device->io->anyProcStarted()) {
            device->io->stopClock();
        }
        const PlugInDriverInterface& d = **plugIn_.driver;
        // Read from the live record rather than the copy, since I/O may have been started or
        // stopped between the two locks.
        if (clients_[clientID].ioStarted) {
            d.StopIO(plugIn_.driver, device->plugInID, clientID);
        }
        PlugInClientInfo info{clientID, client.processID, true,
                              client.applicationID.empty() ? nullptr : client.applicationID.c_str()};
        d.RemoveDeviceClient(plugIn_.driver, device->plugInID, &info);
        clients_.erase(clientID);
        if (device->ownClient == clientID) {
            // Zero means no own client, so the next ownClient() call adds a fresh one.
            device->ownClient = 0;
        }
    }
    // Outside the lock: a procedure finishing its cycle may need it.
    device->io->waitForCycle();
}

uint32_t PlugInHost::ownClient(Device& device) {
    {
        std::lock_guard lock(mutex_);
        if (device.ownClient != 0) {
            return device.ownClient;
        }
    }
    // Called with mutex_ released because addClient takes it itself. If it fails, the stored ID
    // stays 0 and a later call tries again.
    const uint32_t id = addClient(device.id, ownProcessID(),
                                  options_.applicationID.empty() ? defaultApplicationID() : options_.applicationID);
    std::lock_guard lock(mutex_);
    device.ownClient = id;
    device.io->setOwnClient(id);
    return id;
}

OSStatus PlugInHost::createClientIOProcID(uint32_t clientID, IOProc proc, void* clientData, IOProcID& outID) {
    outID = 0;
    if (proc == nullptr || PlugInDeviceIO::current() != nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    std::shared_ptr<Device> device;
    {
        std::lock_guard lock(mutex_);
        auto it = clients_.find(clientID);
        if (it == clients_.end()) {
            return kAudioHardwareBadObjectError;
        }
        auto found = devices_.find(it->second.device);
        if (found == devices_.end()) {
            return kAudioHardwareBadObjectError;
        }
        // The shared pointer keeps the device alive after the lock is released, even if it leaves
        // devices_ meanwhile.
        device = found->second;
    }
    std::lock_guard lock(mutex_);
    outID = device->io->addProc(clientID, proc, clientData);
    // addProc signals failure with ID 0, which is also what outID holds on the earlier error
    // returns.
    return outID != 0 ? kAudioHardwareNoError : kAudioHardwareIllegalOperationError;
}

} // namespace hal
