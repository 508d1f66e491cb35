#pragma once

#include "engine/units/OrvoEffect.h"
#include "engine/units/testsupport/TestUnits.h"

#include <memory>
#include <string>
#include <vector>

namespace enginetest {

// An effect built on OrvoEffect the way the product's effects are: its user value (parameter 0) is pushed to its
// platform unit's parameter in the change hook. The kind of unit and the answers the chain asks for are chosen by
// the test.
class TestEffect : public OrvoEffect {
public:
    explicit TestEffect(const au::ComponentDescription& description = kTestGainDescription, int64_t unitType = 0);
    static std::shared_ptr<TestEffect> gain(float value);
    static std::shared_ptr<TestEffect> filter();

    bool supports3D() const override { return supports3D_; }
    bool shouldConnectAlways() const override { return connectAlways_; }
    bool shouldEnableOutputFormatOptimizationFor5_1() const override { return optimizes5_1_; }
    void setSupports3D(bool value) { supports3D_ = value; }
    void setConnectAlways(bool value) { connectAlways_ = value; }
    void setOptimizes5_1(bool value) { optimizes5_1_ = value; }

    // Pushes the stored values to the new node, as effects do once loaded.
    au::OSStatus applySettings() override;
    void lt_didChangeParameter(uint32_t parameterId) override;
    void applyInitialValues() override { ++initialValuesApplied; }
    void startFading() override { ++fadesStarted; }
    void didChangeSystemProfile() override { ++profileNotices; }
    void didChangeOutputDeviceProfile() override { ++profileNotices; }
    void didChangeStateFor3DCorrection() override { ++profileNotices; }

    // The engine steps and life-cycle calls, as "<name> <call>" lines, when a log is given.
    au::OSStatus connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) override;
    au::OSStatus removeConnectionfromGraph(LTAudioEngine& engine) override;
    au::OSStatus unloadAudioNodesFromEngine(LTAudioEngine& engine) override;
    void pause() override;
    void resume() override;
    void setLog(std::shared_ptr<std::vector<std::string>> log, std::string name) {
        log_ = std::move(log);
        name_ = std::move(name);
    }

    // What the hooks saw.
    std::vector<uint32_t> changedParameters;
    int initialValuesApplied = 0;
    int fadesStarted = 0;
    int profileNotices = 0;

private:
    void note(const char* call);

    std::shared_ptr<std::vector<std::string>> log_;
    std::string name_;
    bool supports3D_ = false;
    bool connectAlways_ = false;
    bool optimizes5_1_ = false;
};

} // namespace enginetest
