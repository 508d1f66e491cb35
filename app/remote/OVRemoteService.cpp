/*
 * Ties the phone connection to the app's audio controls. startRemoteService makes an advertiser
 * over the lasting session and store; an unpaired phone's invitation goes through a modal question
 * to acceptInvite or rejectInvite, and didConnectDevice then builds the objects that serve that
 * connection. Incoming packets pass from didReceivePacket through the interpreter to the action
 * handler, while sendPacketToRemote hands outgoing ones to the session. The state belongs to the
 * main thread, except disconnectInfo_, through which the sender thread reports a written goodbye
 * to a waiting stopRemoteService.
 */
#include "app/remote/OVRemoteService.h"

#include "app/core/OVServiceEnvironment.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVMacPacketGenerator.h"
#include "app/effects/OVRemotePacketSendAction.h"
#include "app/remote/OVAutomationPermissionPrompt.h"
#include "app/remote/OVMacPacketInterpreter.h"
#include "app/remote/OVPlayerEventsListener.h"
#include "app/remote/OVPlayerFactory.h"
#include "app/remote/OVRemoteActionHandler.h"
#include "app/remote/OVRemoteActionSender.h"
#include "app/volume/OVVolumeEnvironment.h"
#include "frameworks/nearbykit/LTDevice.h"
#include "frameworks/nearbykit/LTDeviceAdvertiser.h"
#include "frameworks/nearbykit/LTDeviceSession.h"
#include "frameworks/nearbykit/LTDeviceStore.h"
#include "frameworks/nearbykit/LTPacket.h"
#include "frameworks/nearbykit/LTRemoteDevice.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/system/AutomationPermission.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

constexpr const char* kLogComponent = "OVRemoteService";
constexpr const char* kNewDeviceMarkKey = "RemoteDeviceNewDeviceMark";
constexpr const char* kNewDeviceMark = "(new device)";
constexpr const char* kAudioPowerLevelKey = "AudioPowerLevel";
// How long stopping waits for the phone's goodbye to leave, so that a phone that reads nothing cannot hold the
// program.
constexpr auto kDisconnectInfoWait = std::chrono::milliseconds(500);

} // namespace

std::shared_ptr<OVRemoteService> OVRemoteService::shared() {
    static const std::shared_ptr<OVRemoteService> service = make();
    return service;
}

std::shared_ptr<OVRemoteService> OVRemoteService::make(OVRemoteServices services) {
    return std::make_shared<OVRemoteService>(std::move(services));
}

// The entries call shared() only when they are used, so installing them does not yet make the
// service.
void OVRemoteService::installEnvironment() {
    OVEffectsEnvironment::setHasActiveRemoteConnection([] { return shared()->hasActiveRemoteConnection(); });
    OVEffectsEnvironment::setSendRemotePacket([](const OVRemotePacket& packet) {
        shared()->sendPacketToRemote(LTPacket{packet.packetType, packet.packetInformation});
    });
    OVVolumeEnvironment::setHasActiveRemoteConnection([] { return shared()->hasActiveRemoteConnection(); });
    OVVolumeEnvironment::setSendAudioPowerLevel([](float level) {
        if (auto packet = OVMacPacketGenerator::packetForNotifyingEventOfType(
                OVMacPacketGenerator::kStateNoticeType, fnd::Value{{kAudioPowerLevelKey, level}})) {
            OVRemotePacketSendAction(*packet).execute();
        }
    });
    OVServiceEnvironment::setRemoteService([] { return shared(); });
    OVAutomationPermissionPrompt::install(sys::AutomationPermission::shared());
}

// Has to mirror installEnvironment: an entry left behind would go on calling shared().
void OVRemoteService::removeEnvironment() {
    OVEffectsEnvironment::setHasActiveRemoteConnection({});
    OVEffectsEnvironment::setSendRemotePacket({});
    OVVolumeEnvironment::setHasActiveRemoteConnection({});
    OVVolumeEnvironment::setSendAudioPowerLevel({});
    OVServiceEnvironment::setRemoteService({});
    OVAutomationPermissionPrompt::remove(sys::AutomationPermission::shared());
}

struct OVRemoteService::DisconnectInfoWait {
    std::mutex mutex;
    std::condition_variable sent;
    // Guarded by mutex; cleared before each goodbye and set by the sender thread.
    bool done = false;
};

OVRemoteService::OVRemoteService(OVRemoteServices services)
    : services_(std::move(services)), disconnectInfo_(std::make_shared<DisconnectInfoWait>()) {}

OVRemoteService::~OVRemoteService() {
    if (playerEventsListener_) {
        playerEventsListener_->stopListening();
    }
    // deviceAdvertiser() hands the pointer out, so another owner may keep the advertiser alive: it
    // is stopped here rather than left to its own end.
    if (deviceAdvertiser_) {
        deviceAdvertiser_->setDelegate({});
        deviceAdvertiser_->stopAdvertising();
    }
}

// Restarting swaps the advertiser but keeps the session, this computer's record and the store, so
// the same paired phones are known to the new one.
void OVRemoteService::startRemoteService() {
    if (deviceAdvertiser_) {
        stopLTMultipeer();
    }
    startLTMultipeer();
}

void OVRemoteService::stopRemoteService() {
    if (deviceSession_ && deviceSession_->isConnected()) {
        // The goodbye must leave before the connection closes; the sender reports it from its own thread.
        DisconnectInfoWait& wait = *disconnectInfo_;
        {
            std::lock_guard lock(wait.mutex);
            // Cleared before the send, or a report from an earlier goodbye would end the wait at
            // once.
            wait.done = false;
        }
        deviceSession_->sendDisconnectInfo();
        std::unique_lock lock(wait.mutex);
        // Checking done covers a report that came before the wait began as well as a wake-up
        // without one. The result is not looked at: after 500 ms the stop goes on with or without
        // the goodbye.
        wait.sent.wait_for(lock, kDisconnectInfoWait, [&wait] { return wait.done; });
    }
    stopLTMultipeer();
    if (playerEventsListener_) {
        playerEventsListener_->stopListening();
    }
    playerEventsListener_.reset();
    packetInterpreter_.reset();
    actionSender_.reset();
    actionHandler_.reset();
    // startLTMultipeer installs default sources only when createPlayer is empty, so a service with
    // its own players leaves them alone here too.
    if (!services_.createPlayer) {
        OVPlayerFactory::setDefaultSources({});
    }
}

bool OVRemoteService::isRemoteServiceRunning() const {
    return deviceAdvertiser_ != nullptr;
}

bool OVRemoteService::hasActiveRemoteConnection() const {
    return deviceSession_ && deviceSession_->isConnected();
}

void OVRemoteService::sendPacketToRemote(const LTPacket& packet) {
    if (deviceSession_) {
        deviceSession_->sendPacket(packet);
    }
}

const std::shared_ptr<LTDeviceStore>& OVRemoteService::deviceStore() {
    if (!deviceStore_) {
        deviceStore_ = std::make_shared<LTDeviceStore>();
    }
    return deviceStore_;
}

const std::shared_ptr<LTDevice>& OVRemoteService::currentDevice() {
    // Name, version and bundle identifier are read once; a computer renamed later keeps its first
    // name for the life of this service.
    if (!device_) {
        device_ =
            LTDevice::deviceWithDisplayName(services_.currentComputerName(), services_.currentApplicationVersion());
        device_->setAppBundleId(services_.currentBundleIdentifier());
    }
    return device_;
}

const std::shared_ptr<LTDeviceSession>& OVRemoteService::deviceSession() {
    if (!deviceSession_) {
        deviceSession_ = LTDeviceSession::make(currentDevice(), kSessionType);
        if (services_.secretStore) {
            deviceSession_->setSecretStore(services_.secretStore);
        }
        deviceSession_->setDeviceStore(deviceStore());
        // weak_from_this() is empty unless a shared_ptr owns the service, so the callbacks depend
        // on creating it through make() and on not building the session in the constructor.
        deviceSession_->setDelegate(weak_from_this());
    }
    return deviceSession_;
}

void OVRemoteService::startLTMultipeer() {
    const auto& session = deviceSession();
    deviceAdvertiser_ = std::make_shared<LTDeviceAdvertiser>(currentDevice(), kServiceType, session);
    if (services_.secretStore) {
        deviceAdvertiser_->setSecretStore(services_.secretStore);
    }
    deviceAdvertiser_->setSupportedVersion(std::string(kSupportedVersion));
    // Lets a second phone be asked about while the first stays connected.
    deviceAdvertiser_->setShouldAcceptInviteWhileConnected(true);
    deviceAdvertiser_->setDeviceStore(deviceStore());
    deviceAdvertiser_->setShouldAutoAccept(true);
    deviceAdvertiser_->setDelegate(weak_from_this());
    // A restart without a full stop finds the media players still set and keeps them.
    if (!services_.createPlayer && !OVPlayerFactory::defaultSources().mediaPlayers) {
        OVPlayerFactory::setDefaultSources({OVPlayerFactory::startDesktopPlayers(), {}});
    }
    // Comes last, because an invitation may arrive once advertising runs and needs the stores and
    // the delegate in place.
    deviceAdvertiser_->startAdvertising();
}

void OVRemoteService::stopLTMultipeer() {
    // The session is disconnected but not released; the next start uses it again.
    if (deviceSession_) {
        deviceSession_->disconnect();
    }
    if (deviceAdvertiser_) {
        // This copy keeps the advertiser alive through both calls, even if the member were to
        // change on the way.
        const auto advertiser = deviceAdvertiser_;
        advertiser->stopAdvertising();
        advertiser->setDelegate({});
        deviceAdvertiser_.reset();
    }
}

void OVRemoteService::didRecieveInviteFromDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    ov_showInviteAlertForDevice(device);
}

void OVRemoteService::didLoseInviteFromDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    if (inviteAlertShown_ && invitingDevice_ && invitingDevice_ == device) {
        // Emptied before the question closes, so that ov_showInviteAlertForDevice, resuming from
        // the modal session, finds no match and drops the answer.
        invitingDevice_.reset();
        services_.closeInviteQuestion();
    }
}

std::string OVRemoteService::nameInQuestion(const LTDevice& device) {
    // A phone is asked about only when it has proven no pairing, whatever name it gives: the mark keeps a
    // stranger from passing as a paired phone by taking its name.
    const auto bundle = fnd::Bundle::main();
    return device.displayName() + " " +
           (bundle ? bundle->localizedString(kNewDeviceMarkKey, kNewDeviceMark) : std::string(kNewDeviceMark));
}

void OVRemoteService::ov_showInviteAlertForDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    services_.clearFeedback();
    // An invitation that arrives while a question is open gets here from within the modal session
    // and is left unasked.
    if (inviteAlertShown_ || !device) {
        return;
    }
    // The question runs a modal session: the service must outlive it whatever its owner does meanwhile.
    const auto keep = shared_from_this();
    inviteAlertShown_ = true;
    invitingDevice_ = device;
    const int64_t answer = services_.askToAcceptPhone(nameInQuestion(*device));
    inviteAlertShown_ = false;
    // didLoseInviteFromDevice may have emptied invitingDevice_ while the question was open, so it
    // is compared before the reset.
    const bool stillWaiting = invitingDevice_ == device;
    invitingDevice_.reset();
    // An answer about a phone that went away, or to an advertiser stopped meanwhile, is nobody's.
    if (!stillWaiting || !deviceAdvertiser_ || deviceAdvertiser_->pendingDevice() != device) {
        return;
    }
    // 0 accepts and 1 refuses; another value calls neither.
    if (answer == 0) {
        deviceAdvertiser_->acceptInvite();
    } else if (answer == 1) {
        deviceAdvertiser_->rejectInvite();
    }
}

void OVRemoteService::didConnectDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    // One phone can replace another, so the old listener is stopped before its pointer is
    // overwritten.
    if (playerEventsListener_) {
        playerEventsListener_->stopListening();
    }
    playerEventsListener_ = std::make_shared<OVPlayerEventsListener>(services_);
    playerEventsListener_->startListenining();

    actionHandler_ = std::make_shared<OVRemoteActionHandler>(device, services_);
    actionHandler_->setPlayerEventListener(playerEventsListener_);

    actionSender_ = std::make_shared<OVRemoteActionSender>(device, services_);
    actionHandler_->setActionSender(actionSender_);

    packetInterpreter_ = std::make_shared<OVMacPacketInterpreter>();
    packetInterpreter_->setDelegate(actionHandler_);

    // The phone reads the whole state first; every later notice changes it.
    actionHandler_->sendAudioEngineState();
    services_.feedback(kFeedbackRemoteConnected);
    fnd::Log::info(kLogComponent, "phone connected");
}

void OVRemoteService::didDisconnectDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    if (device) {
        services_.feedback(kFeedbackRemoteDisconnected);
    }
    if (playerEventsListener_) {
        playerEventsListener_->stopListening();
    }
    // The handler, the sender and the interpreter stay until the next connection replaces them or
    // a full stop releases them.
    playerEventsListener_.reset();
}

void OVRemoteService::didReceivePacket(const LTPacket& packet) {
    // Before the first connection and after a full stop there is no interpreter, and the packet is
    // dropped.
    if (packetInterpreter_) {
        packetInterpreter_->interpretPacket(OVRemotePacket{packet.packetType, packet.packetInformation});
    }
}

void OVRemoteService::didFinishedSendingDiconnectInfo() {
    // Sender thread.
    {
        // Setting done under the lock keeps the report from slipping between the waiter's check
        // and its sleep.
        std::lock_guard lock(disconnectInfo_->mutex);
        disconnectInfo_->done = true;
    }
    disconnectInfo_->sent.notify_all();
}
