#pragma once

#include <cstdint>
#include <string>

namespace ui {
class Event;
class TextView;
} // namespace ui

// What the user types for a new playlist's name before its row is there to take it. The store may make the playlist
// on its own queue (the first one of a library does), and someone who types straight after Ctrl+N would otherwise
// lose the first letters to the outline, or have Delete ask to delete the playlist selected meanwhile. Typed text,
// Delete and Return are held while a playlist is on its way and replayed into the name's editor when it opens.
// Main thread only.
class OVPendingPlaylistName {
public:
    // A new playlist was asked for.
    void expect() { ++expected_; }
    // An asked-for playlist will not come (the store refused it): nothing is held for it.
    void cancel();
    bool isExpecting() const { return expected_ > 0; }

    // Holds the key press when it belongs to the awaited name; false leaves it to whoever would have had it.
    bool take(const ui::Event& event);
    // The awaited playlist's name is in edit: what was held goes into it (ending the edit when Return was held).
    void replayInto(ui::TextView& editor);

    const std::string& text() const { return text_; }

private:
    int expected_ = 0;
    std::string text_;
    bool returned_ = false;
};
