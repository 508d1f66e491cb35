/*
 * Stands in for the real router in tests by appending the requests it overrides to lists, so a
 * test can check what was asked and with which arguments. Order is kept within a list but not
 * between the four lists.
 */
#pragma once

#include "app/core/OVRouterBase.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace core::test {

// A router that records what the core asked of it.
class FakeRouter : public OVRouterBase {
public:
    // The one override that also runs the base class's version, so launch preparation really takes
    // place, after it was recorded.
    void prepareLaunch() override {
        calls.push_back("prepareLaunch");
        OVRouterBase::prepareLaunch();
    }
    void showMainWindow() override { calls.push_back("showMainWindow"); }
    void showSetting(int tab, int section) override {
        calls.push_back("showSetting:" + std::to_string(tab) + "," + std::to_string(section));
    }
    void openMediaFiles(const std::vector<std::string>& paths) override { openedFiles.push_back(paths); }
    void showDeviceUpdateNotice() override { calls.push_back("showDeviceUpdateNotice"); }
    void focusPresetNameField() override { calls.push_back("focusPresetNameField"); }
    void mediaKeyPressed(const OVMediaKey& key) override { mediaKeys.push_back(key); }
    void showSurroundExtensionCommunicationWindowAt(ui::Point point, int64_t appearanceMode) override {
        surroundNotices.emplace_back(point, appearanceMode);
    }

    std::vector<std::string> calls;
    std::vector<std::vector<std::string>> openedFiles;
    std::vector<OVMediaKey> mediaKeys;
    std::vector<std::pair<ui::Point, int64_t>> surroundNotices;
};

} // namespace core::test
