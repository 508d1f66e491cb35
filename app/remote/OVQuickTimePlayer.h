#pragma once

#include "app/remote/OVPlayerBase.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// QuickTime Player. It has no build for this desktop, so without scripting it answers not installed, not running
// and not playing and its commands reach nothing; the scripting below is what it drives where QuickTime can be
// scripted (and what tests script). Fast forward and rewind step the front document's rate through 2, 5, 10, 15,
// 30 and 60 (negative when rewinding); releasing the button puts back the rate the document had before the first
// press of the run.
class OVQuickTimePlayer : public OVPlayerBase {
public:
    static constexpr const char* kDisplayName = "QuickTime";
    static constexpr float kAvailableRates[] = {2.0f, 5.0f, 10.0f, 15.0f, 30.0f, 60.0f};

    // A QuickTime document as its scripting answers.
    class Document {
    public:
        virtual ~Document() = default;
        virtual bool playing() const = 0;
        virtual std::string name() const = 0;
        virtual float rate() const = 0;
        virtual void setRate(float rate) = 0;
        virtual void play() = 0;
        virtual void pause() = 0;
    };

    // QuickTime itself as its scripting answers. Asking it never starts it.
    class Scripting {
    public:
        virtual ~Scripting() = default;
        virtual bool isInstalled() const = 0;
        virtual bool isRunning() const = 0;
        virtual void activate() = 0;
        // Front first.
        virtual std::vector<std::shared_ptr<Document>> documents() const = 0;
    };

    // `scripting` null: QuickTime is not here.
    explicit OVQuickTimePlayer(std::string identifier, std::shared_ptr<Scripting> scripting = nullptr);

    bool isActive() const override;
    void activate() override;
    std::string trackTitle() const override;
    bool isPlaying() const override;
    bool isInstalled() const override;

    bool hasOperation(Operation operation) const override;
    // Pauses a playing front document; otherwise brings QuickTime forward and plays it.
    void togglePlayer() override;
    void fastforward() override;
    void rewind() override;
    void endRateChange() override;

    // Only where QuickTime can be scripted.
    std::optional<AutomationTarget> automationTarget() const override;

    // The rate that the end of the current run puts back; none outside a run.
    std::optional<float> previousRate() const { return previousRate_; }

private:
    // The first document while QuickTime runs.
    std::shared_ptr<Document> frontMostDocument() const;
    // The rate after `current` in the list; the first when `current` is not in it or is the last.
    static float nextRate(float current);
    void stepRate(bool forward);

    std::shared_ptr<Scripting> scripting_;
    std::optional<float> previousRate_;
};
