/*
 * Checks that a payload survives the trip through its user info, and that values without a string
 * id are refused.
 */
#include "frameworks/pushkit/LTPushNotificationPayload.h"

#include <gtest/gtest.h>

namespace {

TEST(LTPushNotificationPayloadTest, UserInfoRoundTripsAndRefusesWhatIsNotANotification) {
    // The second payload has empty texts and no link, which must come back as empty and nullopt.
    for (const auto& payload : {LTPushNotificationPayload{"7", "T", "B", "https://example.com/"},
                                LTPushNotificationPayload{"8", "", "", std::nullopt}}) {
        fnd::Value info = payload.userInfo();
        EXPECT_TRUE(info[LTPushNotificationPayload::kRemoteKey].boolValue());
        EXPECT_EQ(LTPushNotificationPayload::fromUserInfo(info), payload);
    }
    EXPECT_EQ(LTPushNotificationPayload::fromUserInfo(fnd::Value("7")), std::nullopt);
    EXPECT_EQ(LTPushNotificationPayload::fromUserInfo(fnd::Value{{"title", "no id"}}), std::nullopt);
    // Numeric ids are refused here, although the transport accepts them from the server.
    EXPECT_EQ(LTPushNotificationPayload::fromUserInfo(fnd::Value{{"id", 7}}), std::nullopt);
}

} // namespace
