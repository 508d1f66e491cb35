#include "platform/audio/hal/desktop/AudioSession.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/DispatchQueue.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hal {

namespace {

constexpr const char* kDomain = "hal.session";

// The lock is the open file itself: it goes with the process however that ends, so a crashed host never blocks the
// next one.
fnd::Expected<int> takeHostLock(const std::string& folder) {
    if (folder.empty()) {
        return fnd::Error::make(kDomain, 1, "no runtime folder for the audio host lock");
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return fnd::Error::make(kDomain, 2, "cannot create " + folder + ": " + std::strerror(errno));
    }
    const std::string path = folder + "/" + AudioSession::kHostLockName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return fnd::Error::make(kDomain, 3, "cannot open " + path + ": " + std::strerror(errno));
    }
    // A file left by an older umask or another tool is narrowed to its owner too.
    ::fchmod(fd, 0600);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return fnd::Error::make(kDomain, AudioSession::kHostRunningError,
                                    "another process already hosts the virtual device");
        }
        return fnd::Error::make(kDomain, 4, "cannot lock " + path + ": " + std::strerror(error));
    }
    return fd;
}

} // namespace

fnd::Expected<std::unique_ptr<AudioSession>> AudioSession::startHost(System& system, Options options) {
    auto lock = takeHostLock(options.runtimeFolder);
    if (!lock) {
        return lock.error();
    }
    std::unique_ptr<AudioSession> session(new AudioSession());
    session->lockFile_ = lock.value();
    session->system_ = &system;
    session->systemOutput_ = std::make_unique<DesktopSystemOutput>(options.runtimeFolder);
    session->forgetReclaimedDevices(options);
    auto startup = DesktopAudioStartup::start(system, std::move(options.startup));
    if (!startup) {
        return startup.error();
    }
    session->startup_ = std::move(startup.value());
    session->backend_ = session->startup_->backend().shared_from_this();
    session->followSystemOutput();
    // The bridge already cleared the sinks of a previous host; this also covers taps and the shared choice.
    if (session->backend_->isReady()) {
        session->reclaimOrphans();
    }
    return session;
}

std::unique_ptr<AudioSession> AudioSession::startPeer(System& system, Options options) {
    std::unique_ptr<AudioSession> session(new AudioSession());
    session->system_ = &system;
    session->systemOutput_ = std::make_unique<DesktopSystemOutput>(options.runtimeFolder);
    session->forgetReclaimedDevices(options);
    session->backend_ = DesktopBackend::install(std::move(options.startup.backend), system);
    session->followSystemOutput();
    return session;
}

AudioSession::~AudioSession() {
    if (backend_) {
        backend_->setReclaimedDevicesHandler(nullptr);
    }
    if (startup_) {
        startup_.reset();
    } else if (backend_) {
        backend_->uninstall();
    }
    backend_.reset();
    // Released last: until the bridge's sinks are gone another host must not start loading its own.
    if (lockFile_ >= 0) {
        ::close(lockFile_);
    }
}

void AudioSession::followSystemOutput() {
    // Whichever program changes the choice, every process routes its event sounds by it.
    notices_ = fnd::DispatchQueue::serial("hal.session.system-output");
    std::weak_ptr<DesktopBackend> backend = backend_;
    systemOutput_->setListener(notices_, [backend](const std::string& uid) {
        if (auto b = backend.lock()) {
            b->setEventSoundOutput(uid);
        }
    });
    backend_->setEventSoundOutput(systemOutput_->uid());
}

void AudioSession::forgetReclaimedDevices(Options& options) {
    // However a dead host's virtual device goes (a reclaim, hiding it, the next host's start), a shared choice that
    // named it follows the default output again.
    DesktopSystemOutput* output = systemOutput_.get();
    options.startup.backend.reclaimedDevices = [output](const std::vector<std::string>& devices) {
        const std::string chosen = output->uid();
        if (!chosen.empty() && std::find(devices.begin(), devices.end(), chosen) != devices.end()) {
            output->setUID({});
        }
    };
}

PlugInHost* AudioSession::host() {
    return startup_ ? startup_->host() : nullptr;
}

fnd::Status AudioSession::reloadDriver() {
    if (!startup_) {
        return fnd::Error::make(kDomain, 5, "only the audio host loads the virtual device");
    }
    return startup_->reloadDriver(*system_);
}

std::string AudioSession::driverError() const {
    return startup_ ? startup_->driverError() : std::string();
}

OSStatus AudioSession::reclaimOrphans() {
    return backend_->reclaimOrphans();
}

std::string AudioSession::uidOfDevice(const System& system, ObjectID device) {
    std::string uid;
    if (system.getPropertyString(device, {kAudioDevicePropertyDeviceUID}, uid) != kAudioHardwareNoError) {
        return {};
    }
    return uid;
}

ObjectID AudioSession::deviceWithUID(const System& system, const std::string& uid) {
    ObjectID device = kAudioObjectUnknown;
    if (system.getProperty(kAudioObjectSystemObject, {kAudioHardwarePropertyTranslateUIDToDevice}, device,
                           fnd::Value(uid)) != kAudioHardwareNoError) {
        return kAudioObjectUnknown;
    }
    return device;
}

} // namespace hal
