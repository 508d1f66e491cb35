/*
 * Checks the two sort orders of the row list and the notices a row posts when clients join or
 * leave it. Count and index access work on the sorted result, which is empty until
 * sortedAudioClientList is first called, so the first test reads the count both before and after
 * that call. The second test follows one row's notices through the shared notification centre.
 */
#include "app/volume/OVAudioClientList.h"

#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

// The name doubles as the row's id, so rows with different names stay distinct.
std::shared_ptr<OVAudioClient> row(const char* name, uint64_t category, bool active = false) {
    auto client = std::make_shared<OVAudioClient>();
    client->setClientName(std::string(name));
    client->setClientID(std::string(name));
    client->setCategory(category);
    client->setIsActive(active);
    return client;
}

std::vector<std::string> names(const std::vector<std::shared_ptr<OVAudioClient>>& rows) {
    std::vector<std::string> result;
    for (const auto& client : rows) {
        result.push_back(*client->clientName());
    }
    return result;
}

TEST(OVAudioClientListTest, SortsGroupsFirstThenByActiveStateOrByName) {
    OVAudioClientList list;
    list.addAudioClient(row("zeta", OVAudioClient::Application, false));
    list.addAudioClient(row("Zgroup", OVAudioClient::Group));
    list.addAudioClient(row("banjo", OVAudioClient::Application, true));
    list.addAudioClient(row("Xylo", OVAudioClient::Application, false));
    list.addAudioClient(row("Agroup", OVAudioClient::Group));
    // A null row is dropped: six calls leave five rows.
    list.addAudioClient(nullptr);
    EXPECT_EQ(list.audioClientListCount(), 0) << "nothing is sorted yet";
    EXPECT_EQ(list.audioClientList().size(), 5u);

    // Groups are ordered by name, as Agroup precedes Zgroup although it was added later. Among the
    // applications the active banjo leads, then zeta and Xylo keep the order in which they were
    // added.
    EXPECT_EQ(names(list.sortedAudioClientList()),
              (std::vector<std::string>{"Agroup", "Zgroup", "banjo", "zeta", "Xylo"}))
        << "active before silent, each in discovery order";
    EXPECT_EQ(list.audioClientListCount(), 5);
    EXPECT_EQ(*list.audioClientAtIndex(2)->clientName(), "banjo");
    EXPECT_EQ(list.audioClientAtIndex(5), nullptr);

    // Type 0 sorts applications by name and ignores the active state; updateSort applies the new
    // type to rows that were already sorted. "X" comes before "b" and "z" because capitals have
    // lower code units.
    list.setSortType(0);
    list.updateSort();
    EXPECT_EQ(names(list.sortedAudioClientList()),
              (std::vector<std::string>{"Agroup", "Zgroup", "Xylo", "banjo", "zeta"}))
        << "code-unit order: capitals first";
}

TEST(OVAudioClientTest, EveryAddOrRemovalIsAnnouncedWithTheRowAsSender) {
    OVAudioClient client;
    EXPECT_TRUE(client.volumeState());
    EXPECT_EQ(client.volumeLevel(), 0.0);
    std::vector<std::string> seen;
    // Passing the row as sender limits the observer to this row's notices.
    const auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        OVAudioClient::kDidUpdateRelatedClientsNotification, &client, nullptr, [&](const auto& notification) {
            for (const char* key : {OVAudioClient::kRelatedClientsAddedKey, OVAudioClient::kRelatedClientsRemovedKey}) {
                if (const auto* clients = notification.userInfo.find(key)) {
                    seen.push_back(std::string(key) + ":" + std::to_string((*clients)[0]["cpid"].intValue()));
                }
            }
        });
    auto process = std::make_shared<OVAudioDeviceClient>();
    process->processId = 42;
    client.addRelatedClient(process);
    client.addRelatedClient(process);
    EXPECT_EQ(client.relatedClients().size(), 2u) << "the same client twice is listed twice";
    // One removal takes out both entries of the same client but posts a single notice, so three
    // notices are seen in all.
    client.removeRelatedClient(process);
    EXPECT_TRUE(client.relatedClients().empty());
    EXPECT_EQ(seen, (std::vector<std::string>{"OVAudioClientRelatedClientsAddedKey:42",
                                              "OVAudioClientRelatedClientsAddedKey:42",
                                              "OVAudioClientRelatedClientsRemovedKey:42"}));
}

} // namespace
