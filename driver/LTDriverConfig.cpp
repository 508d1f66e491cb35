/*
 * Holds the driver's format in one shared instance. Load() finds the bundle from the address of
 * the driver's own code, takes the channel count from a property list in it and publishes the rate
 * list. Until Load() has run, the list is empty, so both rate checks answer false, and the channel
 * count is six.
 */
#include "driver/LTDriverConfig.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <filesystem>

#include <dlfcn.h>

std::string LTDriverConfig::BundlePath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&LTDriverConfig::BundlePath), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::string library = info.dli_fname;
    // A library that replaced one loaded before is opened through a descriptor the host keeps: the file it names is
    // the one in the bundle.
    if (library.rfind("/proc/self/fd/", 0) == 0) {
        // Without the link's target, the folder would come out as /proc/self/fd.
        std::error_code error;
        library = std::filesystem::read_symlink(library, error).string();
        if (error) {
            return {};
        }
    }
    return fnd::Paths::deletingLastComponent(library);
}

LTDriverConfig& LTDriverConfig::GetInstance() {
    static LTDriverConfig instance;
    return instance;
}

void LTDriverConfig::Load() {
    auto rates = std::make_shared<const std::vector<double>>(std::vector<double>{
        8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000});
    const std::string bundle = BundlePath();
    channels_.store(bundle.empty() ? kMultiChannelCount : ChannelCountOfBundle(bundle), std::memory_order_relaxed);
    // The list is built before the lock is taken, so readers wait just for the pointer move.
    std::lock_guard lock(mutex_);
    rates_ = std::move(rates);
}

uint32_t LTDriverConfig::ChannelCountOfBundle(const std::string& bundlePath) {
    auto plist = fnd::PropertyList::readFile(bundlePath + "/" + kChannelsFile);
    if (!plist || !plist->isDictionary()) {
        return kMultiChannelCount;
    }
    const fnd::Value* count = plist->find(kChannelCountKey);
    if (count == nullptr || !count->isInteger()) {
        return kMultiChannelCount;
    }
    // A count of 2 gives stereo; 4, like a missing key, gives 6.
    return count->intValue() == kStereoChannelCount ? kStereoChannelCount : kMultiChannelCount;
}

std::shared_ptr<const std::vector<double>> LTDriverConfig::SupportedSampleRates() const {
    // The lock covers the pointer copy alone; the caller's share keeps its list alive if Load()
    // swaps in another.
    std::lock_guard lock(mutex_);
    return rates_;
}

bool LTDriverConfig::IsSampleRateSupported(double rate) const {
    const auto rates = SupportedSampleRates();
    return std::find(rates->begin(), rates->end(), rate) != rates->end();
}

bool LTDriverConfig::IsAbsoluteSampleRateSupported(uint64_t rate) const {
    const auto rates = SupportedSampleRates();
    return std::any_of(rates->begin(), rates->end(), [&](double r) { return static_cast<uint64_t>(r) == rate; });
}
