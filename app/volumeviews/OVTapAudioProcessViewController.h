#pragma once

#include "platform/audio/hal/Types.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ActionTarget.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {
class Button;
class TableView;
class View;
} // namespace ui

// The list of the audio processes a process tap captures, shown in place of the per-application volume list while
// tap playthrough is on: one checkbox row per process, checked while its sound is processed. A click sends exactly
// one {"<pid>": record with the new "AddState"} to the director, which hands it to the capture. The rows are a
// snapshot of the last reloadProcesses; a click re-reads the records so the row shows what the capture kept. A plain
// object that owns the nib "OVTapAudioProcessListView". Main thread only.
class OVTapAudioProcessViewController : public ui::ActionTarget,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
public:
    static constexpr const char* kNibName = "OVTapAudioProcessListView";
    static constexpr const char* kProcessNameKey = "ProcessName";
    static constexpr const char* kAddStateKey = "AddState";
    static constexpr double kRowHeight = 40;
    static constexpr double kWidth = 300;
    static constexpr double kHeight = 320;
    static constexpr double kTitleFontSize = 14;

    // Where the processes come from and where a change goes; the director's capture unless a test gives its own.
    struct Source {
        std::function<std::optional<std::vector<hal::ObjectID>>()> processList;
        std::function<std::optional<fnd::Value>()> processInfo;
        std::function<void(const fnd::Value& change)> updateProcessInfo;
        // OrvoDirector::director()'s.
        static Source director();
    };

    explicit OVTapAudioProcessViewController(Source source = Source::director());
    ~OVTapAudioProcessViewController() override;
    OVTapAudioProcessViewController(const OVTapAudioProcessViewController&) = delete;
    OVTapAudioProcessViewController& operator=(const OVTapAudioProcessViewController&) = delete;

    // Registers the nib "OVTapAudioProcessListView"; safe to call more than once.
    static void registerNib();

    // Outlets, set by the nib.
    std::shared_ptr<ui::View> view;
    std::shared_ptr<ui::TableView> applistView;

    // The rows' process ids, in order.
    const std::vector<hal::ObjectID>& orderedAudioProcesses() const { return orderedAudioProcesses_; }
    // Keyed by the process id in decimal.
    const fnd::Dictionary& audioProcesses() const { return audioProcesses_; }

    void awakeFromNib();
    void reloadProcesses();
    void didTapAudioProcess(ui::Button* sender);

    // ---- Table.
    int numberOfRowsInTableView(ui::TableView& table) override;
    std::optional<double> tableViewHeightOfRow(ui::TableView& table, int row) override;
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn* column,
                                                          int row) override;

private:
    void readProcessInfo();

    Source source_;
    std::vector<hal::ObjectID> orderedAudioProcesses_;
    fnd::Dictionary audioProcesses_;
};
