/*
 * Checks the bodies, content types and log lines that LTCommunicationRequest produces, without
 * sending anything. Most tests take the result of getRequestData through body() and compare it as
 * text, as parsed JSON or with a golden file; enciphered bodies pass through decipheredTrimmed
 * first. The fixture pins the default parameters, so expected values do not depend on the machine.
 * The encryption key and the log switch are process-wide, and tests that set them clear them again
 * before they end.
 */
#include "frameworks/communicator/LTCommunicationRequest.h"

#include "frameworks/communicator/LTCommunicationManager.h"
#include "frameworks/communicator/LTEncrypter.h"
#include "frameworks/communicator/testsupport/FixedDefaultParameters.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/security/Aes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const sec::SecretValue kKey("QwErTyUiOpAsDfGh");

std::filesystem::path goldenPath(const std::string& name) {
    std::filesystem::path source(__FILE__);
    // Builds with a ccache base folder name sources relative to the build folder.
    if (source.is_relative())
        source = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / source;
    return source.parent_path() / "testdata" / name;
}

// Compares with the file in testdata/; ORVO_UPDATE_GOLDEN=1 rewrites it instead.
void expectGolden(const std::string& name, const std::string& actual) {
    auto path = goldenPath(name);
    // Only the presence of the variable counts, so even a value of 0 rewrites the files. Such a
    // run compares nothing.
    if (std::getenv("ORVO_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    // Binary mode on both sides keeps line ends exactly as written, so the comparison is byte for
    // byte.
    std::ifstream in(path, std::ios::binary);
    // A fatal check in a helper leaves only the helper, so the caller's loop goes on to the
    // remaining golden files.
    ASSERT_TRUE(in) << "missing golden file " << path;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, expected.str()) << name;
}

fnd::Url url(const std::string& text) {
    return fnd::Url::parse(text).value();
}

// Covers text, integer, real, boolean, array and nested dictionary. The nested keys are given as
// "zone" before "age", so the sorting of keys shows at the inner level too.
fnd::Value sampleParameters() {
    return fnd::Value{{"email", "anna@example.com"},
                      {"count", 3},
                      {"ratio", 0.5},
                      {"subscribed", true},
                      {"devices", fnd::Value(fnd::Array{fnd::Value("one"), fnd::Value(2)})},
                      {"profile", fnd::Value{{"zone", "b"}, {"age", 30}}}};
}

// The caller's values for keys that the defaults overwrite or only fill.
fnd::Value parametersWithClashes() {
    return fnd::Value{{"OSName", "Linux"}, {"ApplicationVersion", "9.9"}, {"token", "abc"}};
}

std::string body(const LTCommunicationRequest& request) {
    auto data = request.getRequestData();
    // Not a fatal check, because those need a function returning void. The markers below keep a
    // missing body and a failed one apart from an empty string.
    EXPECT_TRUE(data.ok()) << (data.ok() ? "" : data.error().localizedDescription());
    return data.ok() ? data->value_or("<none>") : "<error>";
}

std::string decipheredTrimmed(const std::string& cipher) {
    auto plain = sec::Aes::decrypt128Ecb(fnd::Data(cipher.begin(), cipher.end()), kKey);
    EXPECT_TRUE(plain.ok());
    std::string text(plain->begin(), plain->end());
    // Leaves the JSON alone, without the blanks that fill the last 16-byte block. The text is an
    // object ending in "}", so trimming cannot take anything that belongs to it.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

class LTCommunicationRequestTest : public ::testing::Test {
protected:
    comm::test::FixedDefaultParameters facts_;
};

TEST_F(LTCommunicationRequestTest, NewRequestIsAnEncipheredEmptyObjectWithoutDefaults) {
    LTCommunicationRequest request(url("https://api.example.com/v1/token"));
    EXPECT_EQ(request.requestDataFormat(), 0u);
    EXPECT_FALSE(request.shouldAppendDefaultParameters());
    EXPECT_EQ(request.contentType(), "application/octet-stream");
    request.setEncryptionKey(kKey);
    std::string cipher = body(request);
    EXPECT_EQ(cipher.size() % 16, 0u);
    // The parameters were never set, and a null value is turned into an empty dictionary before it
    // is written as JSON.
    EXPECT_EQ(decipheredTrimmed(cipher), "{}");
}

TEST_F(LTCommunicationRequestTest, BodiesMatchTheGoldenFiles) {
    struct Case {
        const char* golden;
        uint64_t format;
        bool defaults;
        fnd::Value parameters;
    };
    // Formats 0 and 2 appear with the same two sets of parameters, so a difference between their
    // files points to the enciphering step.
    const Case cases[] = {
        {"format2_plain.json", LTRequestDataFormatJSON, false, sampleParameters()},
        {"format2_defaults.json", LTRequestDataFormatJSON, true, parametersWithClashes()},
        {"format0_plain.json", LTRequestDataFormatEncryptedJSON, false, sampleParameters()},
        {"format0_defaults.json", LTRequestDataFormatEncryptedJSON, true, parametersWithClashes()},
        // A form never carries the defaults.
        {"format1_defaults.txt", LTRequestDataFormatForm, true, parametersWithClashes()},
        {"format1_plain.txt", LTRequestDataFormatForm, false, sampleParameters()},
    };
    for (const auto& c : cases) {
        LTCommunicationRequest request(url("https://api.example.com/v1/endpoint"));
        request.setRequestDataFormat(c.format);
        request.setShouldAppendDefaultParameters(c.defaults);
        request.setRequestParameters(c.parameters);
        // Set in every case for simplicity; only format 0 reads it.
        request.setEncryptionKey(kKey);
        std::string sent = body(request);
        if (c.format == LTRequestDataFormatEncryptedJSON) {
            EXPECT_EQ(sent.size() % 16, 0u) << c.golden;
            // The golden files for format 0 hold the deciphered text, so a changed body shows up
            // as a readable difference.
            sent = decipheredTrimmed(sent);
        }
        expectGolden(c.golden, sent);
    }
}

TEST_F(LTCommunicationRequestTest, DefaultsOverwriteDeviceFactsAndOnlyFillApplicationFacts) {
    LTCommunicationRequest request(url("https://api.example.com/"));
    request.setRequestDataFormat(LTRequestDataFormatJSON);
    request.setShouldAppendDefaultParameters(true);
    // The first two keys are device facts, which the defaults overwrite. The third is an
    // application fact, where the caller's value stays.
    request.setRequestParameters(fnd::Value{{"OSName", "Linux"}, {"DeviceModel", "x"}, {"ApplicationId", "mine"}});
    auto sent = fnd::Json::parse(body(request)).value();
    EXPECT_EQ(sent["OSName"].stringValue(), "OSX");
    EXPECT_EQ(sent["DeviceModel"].stringValue(), "MacBookPro16,1");
    EXPECT_EQ(sent["ApplicationId"].stringValue(), "mine");
    EXPECT_EQ(sent["ApplicationVersion"].stringValue(), "3.0.0");
    EXPECT_EQ(sent["TimeZone"], fnd::Value(3600));
    // All three of the caller's keys are also names of defaults, so the total is just the ten
    // defaults. A key added twice or left out would change it.
    EXPECT_EQ(sent.size(), 10u);

    // A fact that has no answer is sent as "".
    comm::test::FixedDefaultParameters nothingKnown(LTDefaultParameters::Facts{});
    request.setRequestParameters({});
    // The same request is asked again and yields the new facts, because getRequestData fetches the
    // current defaults at each call.
    sent = fnd::Json::parse(body(request)).value();
    EXPECT_EQ(sent.size(), 10u);
    for (const char* key : {"MacSerialNumber", "TimeZone", "CountryCode", "ApplicationId", "ApplicationVersion"})
        EXPECT_EQ(sent[key], fnd::Value("")) << key;
}

TEST_F(LTCommunicationRequestTest, FormFieldsArriveAsWritten) {
    struct Case {
        fnd::Value value;
        const char* expected;
    };
    // A space becomes %20 and a literal plus becomes %2B, so the two cannot be confused on
    // arrival. Characters outside ASCII are escaped byte by byte in UTF-8: "ü" gives %C3%BC.
    const Case cases[] = {
        {"a&b=c", "v=a%26b%3Dc"},
        {"1+1", "v=1%2B1"},
        {"two words", "v=two%20words"},
        {"Grüße", "v=Gr%C3%BC%C3%9Fe"},
        {"x;y/z?", "v=x%3By/z?"},
        {42, "v=42"},
        {true, "v=1"},
        {false, "v=0"},
    };
    for (const auto& c : cases) {
        LTCommunicationRequest request(url("https://api.example.com/"));
        request.setRequestDataFormat(LTRequestDataFormatForm);
        request.setRequestParameters(fnd::Value{{"v", c.value}});
        EXPECT_EQ(body(request), c.expected) << c.value.description();
        EXPECT_EQ(request.contentType(), "application/x-www-form-urlencoded");
    }
    LTCommunicationRequest keyed(url("https://api.example.com/"));
    // This request is still in format 0: requestString builds the form text whatever the format.
    // The "=" inside the key is escaped, while the one that separates key and value stays plain.
    keyed.setRequestParameters(fnd::Value{{"a=b", "c"}});
    EXPECT_EQ(keyed.requestString(), "a%3Db=c");
}

TEST_F(LTCommunicationRequestTest, BodiesThatCannotBeMadeAreErrorsNotEmptyBodies) {
    // A key configured earlier in the process would make the request below succeed.
    LTEncrypter::setConfiguredKey(std::nullopt);
    LTCommunicationRequest unkeyed(url("https://api.example.com/"));
    EXPECT_FALSE(unkeyed.getRequestData().ok()) << "format 0 without a key";

    LTCommunicationRequest shortKey(url("https://api.example.com/"));
    // Five characters where the cipher needs sixteen. The error must come back instead of a body
    // made with some altered key.
    shortKey.setEncryptionKey(sec::SecretValue("short"));
    EXPECT_FALSE(shortKey.getRequestData().ok());

    // Both formats go through the same JSON step, so the error must be the same kind. The key is
    // set so that in format 0 NaN is the only cause of failure.
    for (uint64_t format : {LTRequestDataFormatEncryptedJSON, LTRequestDataFormatJSON}) {
        LTCommunicationRequest request(url("https://api.example.com/"));
        request.setRequestDataFormat(format);
        request.setEncryptionKey(kKey);
        request.setRequestParameters(fnd::Value{{"bad", std::nan("")}});
        auto data = request.getRequestData();
        ASSERT_FALSE(data.ok()) << format;
        EXPECT_EQ(data.error().domain(), "com.lumentide");
    }

    // The configured key serves every request that brings none of its own.
    LTEncrypter::setConfiguredKey(kKey);
    // The same object failed at the top of this test, so the configured key is looked up when the
    // body is built and not when the request is created.
    EXPECT_EQ(decipheredTrimmed(body(unkeyed)), "{}");
    LTEncrypter::setConfiguredKey(std::nullopt);
}

TEST_F(LTCommunicationRequestTest, OtherFormatsSendNoBody) {
    LTCommunicationRequest request(url("https://api.example.com/"));
    request.setRequestDataFormat(3);
    request.setRequestParameters(sampleParameters());
    auto data = request.getRequestData();
    ASSERT_TRUE(data.ok());
    // Two levels are told apart here: the call succeeded, yet the optional inside holds no body.
    EXPECT_FALSE(data->has_value());
    EXPECT_EQ(request.contentType(), "application/octet-stream");
}

TEST_F(LTCommunicationRequestTest, LogsShowTheAddressWithoutQueryAndOnlyParameterNames) {
    fnd::LogCapture capture;
    // The manager only serves to reach the process-wide log switch; no task is added to it.
    LTCommunicationManager manager;
    manager.enableLogs(true);
    LTCommunicationRequest request(url("https://user:pw@api.example.com/v1/login?token=s3cr3t#frag"));
    request.setRequestDataFormat(LTRequestDataFormatForm);
    request.setShouldAppendDefaultParameters(true);
    request.setRequestParameters(fnd::Value{{"password", "hunter2"}, {"email", "anna@example.com"}});
    // Called for its log lines alone, so the returned body is dropped.
    body(request);
    manager.enableLogs(false);

    EXPECT_TRUE(capture.contains("Request URL https://api.example.com/v1/login"));
    // The caller gave "password" first, so this also shows that names are listed in key order.
    EXPECT_TRUE(capture.contains("email, password"));
    // The defaults' names show in the log, though a form does not carry them.
    EXPECT_TRUE(capture.contains("MacSerialNumber"));
    // Takes in the query, the fragment and the user part of the address as well as parameter
    // values, since each reaches the log by a different route.
    for (const char* secret : {"s3cr3t", "hunter2", "anna@example.com", "pw@", "frag", "C02TEST0001"})
        EXPECT_FALSE(capture.contains(secret)) << secret;
}

} // namespace
