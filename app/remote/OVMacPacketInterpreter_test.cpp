/*
 * Feeds JSON text to a real interpreter and compares the delegate calls that come out with the
 * expected text. RecordingDelegate turns each call into a string such as "bands(31)", and the
 * fixture's callsFor clears the record, sends one type-17 packet and returns what was recorded.
 * The tables cover the valid codes, absent keys and dropped requests; two further tests cover the
 * packet type and a delegate that is gone.
 */
#include "app/remote/OVMacPacketInterpreter.h"

#include "app/remote/OVMacPacketInterpreterDelegate.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Writes each call as text, so a table can name the one call it expects.
class RecordingDelegate : public OVMacPacketInterpreterDelegate {
public:
    // In the order of arrival, one string per call. It grows until callsFor clears it, so a test
    // that sends packets directly sees the calls of all of them.
    std::vector<std::string> calls;

    // The recorded names are the test's own and differ from the method names, so a table row has
    // to use the spelling given here, such as "booster" for changeOrvoVolumeStateTo.
    void changeEqualizerStateTo(bool active) override { record("equalizer", active); }
    void changeOrvoVolumeStateTo(bool active) override { record("booster", active); }
    void changeNumberOfEqualizerBandsTo(int64_t bands) override { record("bands", bands); }
    void changeEqualizerActivePresetTo(const fnd::Value& preset) override {
        // A preset is recorded by its identifier alone. "none" shows a dictionary without that
        // key, which is what an absent ActivePreset gives, while "not a dictionary" would show
        // that a value of another type had slipped through.
        record("preset", preset.isDictionary() ? preset["PresetIdentifier"].stringValue("none") : "not a dictionary");
    }
    void changeOrvoVolumeTo(float volume) override { record("boostLevel", volume); }
    void changeMacVolumeTo(float volume) override { record("macVolume", volume); }
    void togglePlayer() override { record("toggle"); }
    void playNextTrack() override { record("next"); }
    void playPreviousTrack() override { record("previous"); }
    void fastForward() override { record("forward"); }
    void rewind() override { record("rewind"); }
    void rateChangeDidEnded() override { record("rateEnded"); }
    void changeActivePlayerTo(const std::string& player) override { record("player", player); }
    void displayOrvoWindow() override { record("window"); }
    void changeAudioEffectStateTo(bool active, const std::string& name) override {
        record("effectState", active, name);
    }
    void changeAudioEffectValueTo(float value, const std::string& name, const std::string& parameter) override {
        record("effectValue", value, name, parameter);
    }
    // Mute and unmute are recorded under separate names without arguments, so a row for code 36
    // shows which of the two calls the flag selected.
    void mute() override { record("mute"); }
    void unmute() override { record("unmute"); }
    void orvoVolumeChangeEndedTo(float volume) override { record("boostLevelEnded", volume); }
    void changeMacVolumeDidEnd() override { record("macVolumeEnded"); }
    void changeFeedbackDisplayStateTo(bool shown) override { record("feedback", shown); }
    void changeOrvoPowerStateTo(bool on) override { record("power", on); }

private:
    // Joins the arguments with commas after the name: "effectValue" with -3, "BandAdjustment" and
    // "12" becomes "effectValue(-3,BandAdjustment,12)". An empty string still takes its place, so
    // a missing third argument shows as a trailing comma, and a lone empty argument looks the same
    // as none: "player()".
    template <typename... Args> void record(const char* name, const Args&... args) {
        std::vector<std::string> parts;
        (parts.push_back(text(args)), ...);
        std::string call = std::string(name) + "(";
        for (size_t i = 0; i < parts.size(); ++i) {
            // The comma goes before every part but the first, so no trailing one has to be
            // removed.
            call += (i ? "," : "") + parts[i];
        }
        calls.push_back(call + ")");
    }
    template <typename T> static std::string text(const T& value) {
        std::ostringstream out;
        // boolalpha writes true and false instead of 1 and 0, which keeps a boolean apart from a
        // number in the record. Floats use the stream's default format, so 2.0f is written as "2"
        // and 1.5f as "1.5"; the tables depend on that.
        out << std::boolalpha << value;
        return out.str();
    }
};

// The text goes in byte for byte, without a terminator or any check, so broken JSON and invalid
// UTF-8 reach the parser unchanged.
OVRemotePacket packet(int64_t type, const std::string& json) {
    return OVRemotePacket{type, fnd::Data(json.begin(), json.end())};
}

class OVMacPacketInterpreterTest : public ::testing::Test {
protected:
    // The interpreter takes only a weak reference, so the fixture's own pointer is what keeps the
    // delegate alive during a test.
    OVMacPacketInterpreterTest() { interpreter.setDelegate(delegate); }

    // The calls one type-17 packet made.
    std::vector<std::string> callsFor(const std::string& json) {
        // Without the clearing, a dropped request would seem to have made the calls of the row
        // before it.
        delegate->calls.clear();
        interpreter.interpretPacket(packet(17, json));
        return delegate->calls;
    }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    OVMacPacketInterpreter interpreter;
};

// The row for code 38 carries a volume that must not show up in the call, and code 36 has two rows
// because its flag chooses between two methods. Codes 24 and 37 read the same key but must be
// recorded under different names.
TEST_F(OVMacPacketInterpreterTest, EachRequestCodeMakesItsOneCall) {
    struct Case {
        const char* json;
        const char* call;
    };
    const Case cases[] = {
        {R"({"RemoteRequestType": 20, "EquivalizerActive": true})", "equalizer(true)"},
        {R"({"RemoteRequestType": 21, "OrvoActive": false})", "booster(false)"},
        {R"({"RemoteRequestType": 22, "NumberOfEqualizerBands": 31})", "bands(31)"},
        {R"({"RemoteRequestType": 23, "ActivePreset": {"PresetIdentifier": "rock"}})", "preset(rock)"},
        {R"({"RemoteRequestType": 24, "CurrentOrvoVolume": 1.5})", "boostLevel(1.5)"},
        {R"({"RemoteRequestType": 25, "CurrentMacVolume": 0.25})", "macVolume(0.25)"},
        {R"({"RemoteRequestType": 26})", "toggle()"},
        {R"({"RemoteRequestType": 27})", "next()"},
        {R"({"RemoteRequestType": 28})", "previous()"},
        {R"({"RemoteRequestType": 29})", "forward()"},
        {R"({"RemoteRequestType": 30})", "rewind()"},
        {R"({"RemoteRequestType": 31})", "rateEnded()"},
        {R"({"RemoteRequestType": 32, "ActivePlayer": "org.videolan.vlc"})", "player(org.videolan.vlc)"},
        {R"({"RemoteRequestType": 33})", "window()"},
        {R"({"RemoteRequestType": 34, "AudioEffectState": true, "AudioEffectIdentifier": "Pitch"})",
         "effectState(true,Pitch)"},
        {R"({"RemoteRequestType": 35, "AudioEffectParamValue": -3, "AudioEffectIdentifier": "BandAdjustment",
             "AudioEffectParameterId": "12"})",
         "effectValue(-3,BandAdjustment,12)"},
        {R"({"RemoteRequestType": 36, "MacVolumeMuteState": true})", "mute()"},
        {R"({"RemoteRequestType": 36, "MacVolumeMuteState": false})", "unmute()"},
        {R"({"RemoteRequestType": 37, "CurrentOrvoVolume": 2})", "boostLevelEnded(2)"},
        {R"({"RemoteRequestType": 38, "CurrentMacVolume": 0.5})", "macVolumeEnded()"},
        {R"({"RemoteRequestType": 39, "eedbackDisplayState": true})", "feedback(true)"},
        {R"({"RemoteRequestType": 40, "OrvoPowerState": true})", "power(true)"},
    };
    for (const Case& c : cases) {
        // The whole list is compared, so a second call fails the row just as a missing or wrong
        // one does. The JSON is printed to identify the row.
        EXPECT_EQ(callsFor(c.json), std::vector<std::string>{c.call}) << c.json;
    }
}

// An absent key is no error: the call is still made, with the neutral value of its type. This is
// the counterpart to the next test, where a present key of the wrong type makes no call.
TEST_F(OVMacPacketInterpreterTest, AbsentKeysReadAsFalseZeroOrNothing) {
    struct Case {
        const char* json;
        const char* call;
    };
    const Case cases[] = {
        {R"({"RemoteRequestType": 36})", "unmute()"},
        {R"({"RemoteRequestType": 20})", "equalizer(false)"},
        {R"({"RemoteRequestType": 22})", "bands(0)"},
        {R"({"RemoteRequestType": 23})", "preset(none)"},
        {R"({"RemoteRequestType": 24})", "boostLevel(0)"},
        {R"({"RemoteRequestType": 32})", "player()"},
        {R"({"RemoteRequestType": 35, "AudioEffectParamValue": 0.5, "AudioEffectIdentifier": "DRC"})",
         "effectValue(0.5,DRC,)"},
        // The phone's key lacks its first letter; the whole word is another key, so the flag reads as absent.
        {R"({"RemoteRequestType": 39, "FeedbackDisplayState": true})", "feedback(false)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(callsFor(c.json), std::vector<std::string>{c.call}) << c.json;
    }
}

// Many rows are one step away from a valid request, so that a single rule accounts for the drop:
// 26.0 instead of 26, 1 instead of true, or 1e39, which a double can hold and a float cannot.
TEST_F(OVMacPacketInterpreterTest, MalformedOrMistypedRequestsAreDropped) {
    const char* dropped[] = {
        // Codes outside the table, absent or not an integer.
        R"({"RemoteRequestType": 19})",
        R"({"RemoteRequestType": 41})",
        R"({"RemoteRequestType": -26})",
        R"({"CurrentOrvoVolume": 1.5})",
        R"({"RemoteRequestType": "26"})",
        R"({"RemoteRequestType": 26.0})",
        R"({"RemoteRequestType": true})",
        // A boolean is no number, and a number no boolean.
        R"({"RemoteRequestType": 24, "CurrentOrvoVolume": true})",
        R"({"RemoteRequestType": 20, "EquivalizerActive": 1})",
        R"({"RemoteRequestType": 36, "MacVolumeMuteState": "false"})",
        R"({"RemoteRequestType": 21, "OrvoActive": null})",
        // Integers stay integers; floats stay within single precision.
        R"({"RemoteRequestType": 22, "NumberOfEqualizerBands": 31.5})",
        R"({"RemoteRequestType": 25, "CurrentMacVolume": 1e39})",
        R"({"RemoteRequestType": 24, "CurrentOrvoVolume": "2"})",
        // Strings and dictionaries by their types.
        R"({"RemoteRequestType": 23, "ActivePreset": "rock"})",
        R"({"RemoteRequestType": 32, "ActivePlayer": 7})",
        R"({"RemoteRequestType": 34, "AudioEffectState": true, "AudioEffectIdentifier": ["Pitch"]})",
        R"({"RemoteRequestType": 35, "AudioEffectParamValue": 0.5, "AudioEffectIdentifier": "BandAdjustment",
            "AudioEffectParameterId": 11})",
        // Not a request dictionary at all.
        R"([{"RemoteRequestType": 26}])",
        R"(26)",
        R"({"RemoteRequestType": 26)",
        "",
        "\xff\xfe{}",
    };
    for (const char* json : dropped) {
        // Only the absence of a call can be checked here, since interpretPacket returns nothing.
        EXPECT_TRUE(callsFor(json).empty()) << json;
    }
}

// The payload is a valid request throughout, so the packet type alone decides.
TEST_F(OVMacPacketInterpreterTest, OnlyRequestPacketsAreActedOn) {
    const std::string request = R"({"RemoteRequestType": 26})";
    // 16 and 18 are the direct neighbours of the accepted type. Packets are sent without callsFor,
    // which would use type 17 and clear the record between them.
    for (int64_t type : {0, 15, 16, 18, 19, 20}) {
        interpreter.interpretPacket(packet(type, request));
    }
    EXPECT_TRUE(delegate->calls.empty());
    // The same request under type 17 does get through, which shows that the silence before it was
    // not due to the payload.
    interpreter.interpretPacket(packet(17, request));
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"toggle()"});
}

TEST_F(OVMacPacketInterpreterTest, AGoneDelegateIsNotCalled) {
    std::weak_ptr<RecordingDelegate> watched = delegate;
    // The fixture held the only strong reference. Were the interpreter to keep one as well, the
    // expiry check below would fail.
    delegate.reset();
    EXPECT_TRUE(watched.expired());
    // Called directly, because this method reports whether a call was made and interpretPacket
    // does not.
    EXPECT_FALSE(interpreter.ov_sendRequestWithInfo(fnd::Value{{"RemoteRequestType", 26}}));
}

} // namespace
