#include "platform/foundation/Url.h"

#include <gtest/gtest.h>

namespace fnd {
namespace {

using Allowed = Url::AllowedCharacters;

// The printable ASCII characters that a set leaves unencoded.
std::string unencodedCharacters(const Allowed& set) {
    std::string kept;
    for (char c = 0x20; c < 0x7F; ++c) {
        if (*Url::addingPercentEncoding(std::string(1, c), set) == std::string(1, c)) {
            kept += c;
        }
    }
    return kept;
}

TEST(Url, AllowedSetsMatchThePlatformSets) {
    const std::string alnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    auto with = [&](std::string symbols) {
        std::string all = symbols + alnum;
        std::sort(all.begin(), all.end());
        return all;
    };
    struct Case {
        const char* name;
        Allowed set;
        std::string expected;
    };
    const Case cases[] = {
        {"query", Allowed::query(), with("!$&'()*+,-./:;=?@_~")},
        {"fragment", Allowed::fragment(), with("!$&'()*+,-./:;=?@_~")},
        {"path", Allowed::path(), with("!$&'()*+,-./:=@_~")},
        {"host", Allowed::host(), with("!$&'()*+,-.:;=[]_~")},
        {"user", Allowed::user(), with("!$&'()*+,-.;=_~")},
        {"password", Allowed::password(), with("!$&'()*+,-.;=_~")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unencodedCharacters(c.set), c.expected);
        // Space, percent, quote and non-ASCII bytes are encoded by every set, one escape per UTF-8 byte.
        EXPECT_EQ(*Url::addingPercentEncoding(" %\"\xC3\xA9", c.set), "%20%25%22%C3%A9");
    }
}

TEST(Url, PercentEncodingExamples) {
    struct Case {
        const char* text;
        Allowed set;
        const char* expected;
    };
    const Case cases[] = {
        {"&SUBJECT=Orvo3D: Privacy", Allowed::host(), "&SUBJECT=Orvo3D:%20Privacy"},
        {"a+b c&d=e?/#", Allowed::query(), "a+b%20c&d=e?/%23"},
        {"/My Music/track;1?.mp3", Allowed::path(), "/My%20Music/track%3B1%3F.mp3"},
        {"user@mail:x", Allowed::user(), "user%40mail%3Ax"},
        {"\xE2\x82\xAC", Allowed::fragment(), "%E2%82%AC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Url::addingPercentEncoding(c.text, c.set), c.expected);
    }
    EXPECT_EQ(Url::addingPercentEncoding("\xFF", Allowed::query()), std::nullopt) << "not UTF-8";
    EXPECT_EQ(Url::addingPercentEncoding("a;b", Allowed::query().removing(";")), "a%3Bb");
}

TEST(Url, PercentDecoding) {
    EXPECT_EQ(Url::removingPercentEncoding("a%20b"), "a b");
    EXPECT_EQ(Url::removingPercentEncoding("a+b%2b%C3%A9"), "a+b+\xC3\xA9");
    for (const char* bad : {"%", "%2", "a%zzb", "%FF", "%C3"}) {
        EXPECT_EQ(Url::removingPercentEncoding(bad), std::nullopt) << bad;
    }
}

TEST(Url, ParsesEveryComponent) {
    std::optional<Url> url =
        Url::parse("https://me:s%40cret@api.example.com:8443/v1/My%20Track.flac?q=a%20b&flag&x=1=2#top%21");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->user(), "me");
    EXPECT_EQ(url->password(), "s@cret");
    EXPECT_EQ(url->host(), "api.example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/v1/My Track.flac");
    EXPECT_EQ(url->percentEncodedPath(), "/v1/My%20Track.flac");
    EXPECT_EQ(url->lastPathComponent(), "My Track.flac");
    EXPECT_EQ(url->pathExtension(), "flac");
    EXPECT_EQ(url->percentEncodedQuery(), "q=a%20b&flag&x=1=2");
    EXPECT_EQ(url->query(), "q=a b&flag&x=1=2");
    EXPECT_EQ(url->fragment(), "top!");
    EXPECT_EQ(url->queryItems(), (std::vector<UrlQueryItem>{{"q", "a b"}, {"flag", std::nullopt}, {"x", "1=2"}}));
    EXPECT_EQ(url->absoluteString(),
              "https://me:s%40cret@api.example.com:8443/v1/My%20Track.flac?q=a%20b&flag&x=1=2#top%21");

    std::optional<Url> v6 = Url::parse("http://[::1]:80");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host(), "::1");
    EXPECT_EQ(v6->port(), 80);
    EXPECT_EQ(v6->path(), "");

    std::optional<Url> mail = Url::parse("mailto:?to=privacy@example.com&SUBJECT=Orvo3D:%20Privacy");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->scheme(), "mailto");
    EXPECT_EQ(mail->host(), std::nullopt);
    EXPECT_EQ(mail->queryItems().at(1).value, "Orvo3D: Privacy");

    std::optional<Url> scheme = Url::parse("ltOrvo3D://login?token=abc");
    ASSERT_TRUE(scheme);
    EXPECT_EQ(scheme->host(), "login");
}

TEST(Url, RefusesInvalidText) {
    for (const char* bad :
         {"http://a b.com/", "http://host/%zz", "http://host:99999/", "http://host:8a/", "http://[::1/",
          "http://host/a#b#c", "http://host/\xC3\xA9", "http://host/{x}", "http://host/a\"b", "http://host/[x]"}) {
        EXPECT_EQ(Url::parse(bad), std::nullopt) << bad;
    }
}

TEST(Url, FileUrls) {
    const Url file = Url::fileURLWithPath("/Users/Me/My Music/Café;1.mp3");
    EXPECT_TRUE(file.isFileURL());
    EXPECT_EQ(file.absoluteString(), "file:///Users/Me/My%20Music/Caf%C3%A9%3B1.mp3");
    EXPECT_EQ(file.path(), "/Users/Me/My Music/Café;1.mp3");
    EXPECT_EQ(file.pathExtension(), "mp3");
    EXPECT_EQ(Url::parse(file.absoluteString())->path(), file.path());

    const Url folder = Url::fileURLWithPath("/tmp/dir", true);
    EXPECT_EQ(folder.absoluteString(), "file:///tmp/dir/");
    EXPECT_EQ(folder.path(), "/tmp/dir");
    EXPECT_EQ(folder.lastPathComponent(), "dir");
    EXPECT_EQ(folder.appendingPathComponent("a b.wav").absoluteString(), "file:///tmp/dir/a%20b.wav");
    EXPECT_EQ(Url::fileURLWithPath("/tmp/take.wav").deletingPathExtension().path(), "/tmp/take");
    EXPECT_EQ(Url::fileURLWithPath("/tmp/a/take.wav").deletingLastPathComponent().absoluteString(), "file:///tmp/a/");
}

TEST(Url, FileUrlsKeepEveryByteOfNamesThatAreNotUtf8) {
    const Url file = Url::fileURLWithPath("/music/caf\xe9.mp3");
    EXPECT_EQ(file.absoluteString(), "file:///music/caf%E9.mp3");
    EXPECT_EQ(file.path(), "/music/caf\xe9.mp3");
    EXPECT_EQ(file.lastPathComponent(), "caf\xe9.mp3");
    const Url appended = Url::fileURLWithPath("/music", true).appendingPathComponent("\xff\xfe take");
    EXPECT_EQ(appended.absoluteString(), "file:///music/%FF%FE%20take");
    EXPECT_EQ(appended.path(), "/music/\xff\xfe take");
    EXPECT_EQ(Url::parse("file:///music/caf%E9.mp3")->path(), "/music/caf\xe9.mp3");
}

TEST(Url, PathsWithANulByteNameNoFile) {
    EXPECT_FALSE(Url::fileURLWithPath(std::string_view("/etc/passwd\0.mp3", 16)).isFileURL());
    const std::optional<Url> parsed = Url::parse("file:///etc/passwd%00.mp3");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->path(), "");
    EXPECT_EQ(Url::fileURLWithPath("/tmp").appendingPathComponent(std::string_view("a\0.mp3", 6)).path(), "");
}

TEST(Url, BuildsFromComponents) {
    Url url;
    url.setScheme("https");
    url.setHost("example.com");
    url.setPath("/orvo/app/whats new.php");
    url.setQueryItems({{"lang", "en"}, {"email", "me+test@x.com"}, {"q", "a&b=c d"}, {"empty", ""}});
    url.setFragment("section 2");
    EXPECT_EQ(url.absoluteString(),
              "https://example.com/orvo/app/whats%20new.php?lang=en&email=me+test@x.com&q=a%26b%3Dc%20d&empty="
              "#section%202");
    EXPECT_EQ(url.queryItems().at(2).value, "a&b=c d");

    url.setPort(8080);
    url.setQuery(std::nullopt);
    url.setFragment(std::nullopt);
    EXPECT_EQ(url.absoluteString(), "https://example.com:8080/orvo/app/whats%20new.php");

    EXPECT_TRUE(url.setPercentEncodedQuery("a=%2B"));
    EXPECT_EQ(url.queryItems().at(0).value, "+");
    EXPECT_FALSE(url.setPercentEncodedQuery("a b"));
    EXPECT_FALSE(url.setPercentEncodedPath("/a?b"));

    Url bare;
    bare.setScheme("http");
    bare.setHost("h");
    EXPECT_EQ(bare.appendingPathComponent("api").appendingPathComponent("v1", true).absoluteString(),
              "http://h/api/v1/");
}

} // namespace
} // namespace fnd
