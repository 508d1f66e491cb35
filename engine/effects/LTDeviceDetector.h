#pragma once

#include <cstdint>
#include <string>

namespace sys {
class MachineFacts;
}

// Which kind of Mac the engine runs on, so speaker tuning can follow the machine. On Linux the firmware's DMI data
// stands in for the kernel's model variable and the hardware report: the product family gives the machine name and
// the product name the model identifier (such as "MacBookPro15,1"). Answers are computed once per process, so tests
// of machine-dependent tuning name the machine through setOverride instead.
class LTDeviceDetector {
public:
    // Model family numbers; kNoMatch is internal and reported as kMacBookPro.
    enum Family : int64_t {
        kIMac = 0,
        kMacBookPro = 1,
        kMacBookAir = 2,
        kMacMini = 3,
        kMacPro = 4,
        kMacStudio = 5,
        kMacBook = 6,
        kIMacPro = 7,
        kNoMatch = 9,
    };

    // What one reading of the machine's DMI data yields.
    struct Machine {
        std::string machineName;
        std::string modelIdentifier;
    };

    static int64_t currentDeviceModel();
    static int64_t modelVersion();
    static void getModelVersion(int64_t& major, int64_t& minor);
    static bool hasT2SecurityChip();

    // Until clearOverride, currentDeviceModel and modelVersion answer these instead of the machine's.
    static void setOverride(int64_t family, int64_t modelVersion);
    static void clearOverride();

    // The pieces behind the cached answers, usable on any facts (a fixture tree in tests) and identifier.
    static Machine readMachine(const sys::MachineFacts& facts);
    static int64_t familyForMachineName(const std::string& machineName);
    static int64_t modelVersionOf(const std::string& identifier);
    static void majorMinorOf(const std::string& identifier, int64_t& major, int64_t& minor);
    static bool hasT2SecurityChip(int64_t family, int64_t major, int64_t minor);

    static constexpr const char* kFallbackMachineName = "Mac";
};
