#pragma once

#include "platform/audio/units/AudioFileReader.h"
#include "platform/audio/units/EngineNode.h"

#include <functional>
#include <memory>
#include <optional>

namespace au {

// A node that plays scheduled segments of files, one after another, through its single output. Files are read
// in their processing format and converted to the output format's sample rate when theirs differs, so a file keeps
// its pitch whatever the output runs at (segment frames count at the file's rate, the player time at the output's);
// extra file channels are dropped and missing ones are silent. Segments are read
// ahead on the node's own reader thread, so the render thread only copies; in the engine's offline mode the render
// reads them itself.
class PlayerNode : public EngineNode {
public:
    using CompletionHandler = std::function<void()>;

    static std::shared_ptr<PlayerNode> make();
    ~PlayerNode() override;

    // Queues `frameCount` frames of the file from `startFrame` (fewer when the file ends first), played after what
    // is already queued. The handler runs once the segment has been played (on the reader thread, or on the
    // rendering thread in offline mode), or when stop() or reset() drops it (on the thread calling them).
    OSStatus scheduleSegment(std::shared_ptr<AudioFileReader> file, int64_t startFrame, uint32_t frameCount,
                             CompletionHandler completion);
    // Waits (on an event, not a clock) until every scheduled segment is read ahead or the read-ahead is full; for
    // tests and callers that must not render ahead of the reader.
    void waitUntilBuffered();
    void play();
    void pause();
    // Stops and drops every scheduled segment; the player time starts again at 0.
    void stop();
    // Same as stop(), and clears the unit's processing state.
    void reset();
    bool isPlaying() const;
    // A NaN or infinite volume is ignored; the previous one stays.
    void setVolume(float volume);
    float volume() const;

    // The player's own time for a node time: the frames it has played since play() (the sample time counts only
    // while playing). Null when the node has not rendered or the time has no sample time.
    std::optional<TimeStamp> playerTime(const TimeStamp& nodeTime) const;

protected:
    explicit PlayerNode(std::unique_ptr<AudioUnit> unit);

private:
    friend class Engine;
    class Unit;
    Unit& player() const;
    // In the engine's offline mode the render reads the files itself instead of waiting for the reader thread.
    void setManualRendering(bool on);
};

} // namespace au
