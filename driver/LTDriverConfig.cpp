#include "driver/LTDriverConfig.h"

#include <algorithm>

LTDriverConfig& LTDriverConfig::GetInstance() {
    static LTDriverConfig instance;
    return instance;
}

void LTDriverConfig::Load() {
    auto rates = std::make_shared<const std::vector<double>>(std::vector<double>{
        8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000});
    std::lock_guard lock(mutex_);
    rates_ = std::move(rates);
}

std::shared_ptr<const std::vector<double>> LTDriverConfig::SupportedSampleRates() const {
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
