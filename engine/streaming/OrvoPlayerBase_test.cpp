/*
 * Runs one shared set of player rules over the stream, file and media item players. rows()
 * describes how to create, prepare and wait for each kind, and the single test hands the rows one
 * by one to runPlayerRow. The fixture owns the server and the tone folder that the rows' addresses
 * point to, so the rows are usable only while it lives.
 */
#include "engine/chain/OrvoPlayerBase.h"

#include "engine/chain/testsupport/PlayerRuleTable.h"
#include "engine/players/OrvoAVPlayer.h"
#include "engine/players/OrvoFilePlayer.h"
#include "engine/players/testsupport/PlayerTestRig.h"
#include "engine/streaming/OrvoStreamPlayer.h"
#include "engine/units/testsupport/TestEffects.h"
#include "platform/media/testsupport/MediaFixtures.h"
#include "platform/net/testsupport/LoopbackServer.h"

#include <gtest/gtest.h>

namespace {

using net::test::LoopbackServer;
using playerrule::PlayerRow;
using playertest::PlayerTestRig;

// The engine's players that this folder can build, each on its real chain: the stream on a loopback station,
// the file and the media item on tone files, all playing to the rig's simulated device.
class OrvoPlayerBaseTest : public ::testing::Test {
protected:
    // The station sends its header and then no sound, holding the connection until the client
    // closes it. The stream player thus has to get through its preparation on the header alone.
    void SetUp() override {
        server_.route("/radio", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
            exchange.write("ICY 200 OK\r\ncontent-type:audio/aacp\r\n\r\n");
            exchange.waitForClientClose();
        });
    }

    std::string tone(const std::string& name, const std::string& container) const {
        media::test::ToneRecipe recipe;
        recipe.container = container;
        recipe.seconds = 1;
        return rig_.folder.tone(name, recipe);
    }

    // True only if the completion arrived in time and carried status 0. The wait comes first in
    // the condition, so an empty result is never dereferenced.
    static bool prepared(OrvoPlayer& player) {
        std::optional<int32_t> result;
        player.prepareWithEffects({enginetest::TestEffect::gain(0.5f)}, [&](int32_t status) { result = status; });
        return PlayerTestRig::waitFor([&] { return result.has_value(); }) && *result == 0;
    }

    // The factories capture their addresses by value, because they are called after this function
    // has returned. The casts in the prepare steps rely on the factory in the same row having made
    // that type.
    std::vector<PlayerRow> rows() {
        const auto url = server_.url("/radio");
        const auto wav = fnd::Url::fileURLWithPath(tone("tone.wav", "wav"));
        const auto m4a = fnd::Url::fileURLWithPath(tone("tone.m4a", "ipod"));
        const auto stop = [](OrvoPlayer& player) { player.stop(); };
        return {
            {"OrvoStreamPlayer", [url] { return OrvoStreamPlayer::initWithPlayerItemURL(fnd::Url::parse(url)); },
             [](OrvoPlayer& player) {
                 // The stream player's completion passes 0 when its preparation finishes, so the
                 // chain is checked separately.
                 return prepared(player) && static_cast<OrvoStreamPlayer&>(player).musicSystem() != nullptr;
             },
             PlayerTestRig::waitFor, true, true, stop},
            {"OrvoFilePlayer",
             [wav] { return OrvoFilePlayer::initWithPlayerItemURL(wav); },
             prepared,
             PlayerTestRig::waitFor,
             true,
             true,
             {}},
            // The item's readiness attaches the processor, whose tap holds the chain.
            {"OrvoAVPlayer",
             [m4a] { return OrvoAVPlayer::initWithPlayerItemURL(m4a); },
             [](OrvoPlayer& player) {
                 auto& av = static_cast<OrvoAVPlayer&>(player);
                 return prepared(player) && PlayerTestRig::waitFor([&] { return av.audioProcessor() != nullptr; });
             },
             PlayerTestRig::waitFor,
             true,
             true,
             {}},
        };
    }

    PlayerTestRig rig_{2, 44100};
    LoopbackServer server_;
};

TEST_F(OrvoPlayerBaseTest, EveryPlayerAnswersTheSameBeforeAndAfterItsChain) {
    for (const auto& row : rows()) {
        playerrule::runPlayerRow(row);
    }
}

} // namespace
