/*
 * Checks how a transfer's body and error become a response. A table runs each pairing through the
 * constructor and compares the error's domain and code and the type of the value; a second test
 * looks inside a nested answer. No network is needed, since the constructor takes just the two
 * optionals.
 */
#include "frameworks/communicator/LTCommunicationResponse.h"

#include "platform/foundation/Json.h"
#include "platform/net/UrlError.h"

#include <gtest/gtest.h>

namespace {

TEST(LTCommunicationResponseTest, WhatTheCompletionReceives) {
    const fnd::Error offline(net::kUrlErrorDomain, net::kUrlErrorNotConnectedToInternet);
    struct Case {
        const char* name;
        std::optional<std::string> data;
        std::optional<fnd::Error> error;
        // Expected error; none means the data parsed.
        std::optional<std::pair<std::string, int64_t>> expectedError;
        // Null in the rows that expect an error, because the value is then never assigned.
        fnd::Value::Type expectedType;
    };
    // Shared by the texts that are no JSON and by the bare string and number, so both kinds must
    // report the same domain and code.
    const std::pair<std::string, int64_t> jsonError{fnd::Json::kErrorDomain, fnd::Json::kReadCorruptError};
    // The URL error rows spell out the domain and the codes, so a changed constant fails here.
    const Case cases[] = {
        {"object", R"({"status":1,"token":"t"})", {}, {}, fnd::Value::Type::Dictionary},
        {"array", "[1,2]", {}, {}, fnd::Value::Type::Array},
        {"error wins over a body", R"({"status":1})", offline,
         std::pair<std::string, int64_t>{"NSURLErrorDomain", -1009}, fnd::Value::Type::Null},
        {"neither", {}, {}, std::pair<std::string, int64_t>{"NSURLErrorDomain", -2000}, fnd::Value::Type::Null},
        {"bare string", R"("text")", {}, jsonError, fnd::Value::Type::Null},
        {"bare number", "42", {}, jsonError, fnd::Value::Type::Null},
        {"empty body", "", {}, jsonError, fnd::Value::Type::Null},
        {"html error page", "<html><body>502</body></html>", {}, jsonError, fnd::Value::Type::Null},
    };
    for (const auto& c : cases) {
        LTCommunicationResponse response(c.data, c.error);
        EXPECT_FALSE(response.statusCode().has_value()) << c.name;
        EXPECT_EQ(response.responseData().type(), c.expectedType) << c.name;
        if (c.expectedError) {
            // Ends the test before the lines below would read an empty optional; the remaining
            // rows then do not run.
            ASSERT_TRUE(response.responseError().has_value()) << c.name;
            EXPECT_EQ(response.responseError()->domain(), c.expectedError->first) << c.name;
            EXPECT_EQ(response.responseError()->code(), c.expectedError->second) << c.name;
        } else {
            EXPECT_FALSE(response.responseError().has_value()) << c.name;
        }
    }
}

TEST(LTCommunicationResponseTest, ParsedAnswerKeepsNumbersAndNesting) {
    LTCommunicationResponse response(R"({"status":1,"data":{"id":"u1","n":2.5,"list":[true]}})", std::nullopt);
    const auto& data = response.responseData();
    EXPECT_EQ(data["status"], fnd::Value(1));
    EXPECT_EQ(data["data"]["id"].stringValue(), "u1");
    EXPECT_DOUBLE_EQ(data["data"]["n"].doubleValue(), 2.5);
    EXPECT_EQ(data["data"]["list"][0], fnd::Value(true));
}

} // namespace
