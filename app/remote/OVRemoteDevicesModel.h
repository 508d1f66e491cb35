#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class LTDeviceSession;
class LTDeviceStore;

// The paired phones as the Remote tab lists them: one row per phone of the remote service's store, in the store's
// order. Rows past the store answer empty and forget nothing, since the store may change between a count and a
// later request. Main thread only.
class OVRemoteDevicesModel {
public:
    // What the Remote tab reaches of the remote service. An empty entry answers null or does nothing.
    struct Service {
        std::function<std::shared_ptr<LTDeviceStore>()> deviceStore;
        // Null while the service is stopped.
        std::function<std::shared_ptr<LTDeviceSession>()> deviceSession;
        std::function<void()> startRemoteService;
        std::function<void()> stopRemoteService;

        std::shared_ptr<LTDeviceStore> store() const { return deviceStore ? deviceStore() : nullptr; }
        std::shared_ptr<LTDeviceSession> session() const { return deviceSession ? deviceSession() : nullptr; }
    };

    // How long a forgotten phone that is connected has to leave on its own before the session drops it.
    static constexpr double kForgottenPhoneGrace = 2.0;

    // Over the program's remote service, as the start-up installed it (an empty one before).
    OVRemoteDevicesModel();
    explicit OVRemoteDevicesModel(Service service) : remoteService_(std::move(service)) {}
    virtual ~OVRemoteDevicesModel() = default;

    // How models made without a service reach the program's one; start-up installs it once.
    static void setSharedService(std::function<Service()> source);

    const Service& remoteService() const { return remoteService_; }

    size_t count() const;
    // The stored phone's name as the phone gave it; empty for a row with no stored phone.
    std::string displayName(int index) const;
    // Whether the row is the phone connected now. Peer IDs are compared, and when an old store holds one peer twice
    // only its first row is marked, so at most one row ever shows the mark.
    bool isConnectedDevice(int index) const;
    // Removes the stored phone at the row, first telling it to leave when it is the connected one (and dropping it
    // after kForgottenPhoneGrace when it stays).
    virtual void forgetDevice(int index);

private:
    Service remoteService_;
};
