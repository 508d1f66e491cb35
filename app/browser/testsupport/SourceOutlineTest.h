#pragma once

#include "app/browser/OVBrowserSourceColumn.h"
#include "app/browser/testsupport/FakeBrowser.h"

#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <memory>
#include <string>
#include <vector>

namespace browser::test {

// The source column in a headless window with one section per fake browser, attached as the controller attaches
// them (outline shared, every node expanded). Rows are 30 points high.
class SourceOutlineTest : public ui::test::UiTest {
protected:
    struct Section {
        OVMusicDataStoreType type;
        std::string name;
        std::vector<int> childCounts;
    };

    void SetUp() override;
    void TearDown() override;
    // Replaces the sections.
    void build(const std::vector<Section>& sections);
    OVOutlineView& outline() { return *source->outlineView.lock(); }
    // The node shown at a row, and its name.
    OVBrowserRootNodeRef nodeAt(int row);
    std::string nameAt(int row);
    // A point inside the row, in window coordinates.
    ui::Point pointInRow(int row);

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OVBrowserSourceColumn> source;
    std::vector<std::shared_ptr<FakeBrowser>> browsers;
};

} // namespace browser::test
