#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

struct UrlQueryItem {
    std::string name;
    std::optional<std::string> value;
    bool operator==(const UrlQueryItem&) const = default;
};

// A URL kept as its percent-encoded components (RFC 3986). It parses, answers its parts decoded or encoded, and
// is built or changed part by part, encoding what each part does not allow.
class Url {
public:
    // The ASCII characters a part may hold unencoded; everything else (and every non-ASCII byte) is encoded.
    class AllowedCharacters {
    public:
        static AllowedCharacters query();    // !$&'()*+,-./0-9:;=?@A-Z_a-z~
        static AllowedCharacters path();     // !$&'()*+,-./0-9:=@A-Z_a-z~  (no ";")
        static AllowedCharacters host();     // !$&'()*+,-.0-9:;=A-Z[]_a-z~
        static AllowedCharacters fragment(); // same as query
        static AllowedCharacters user();     // !$&'()*+,-.0-9;=A-Z_a-z~
        static AllowedCharacters password(); // same as user
        static AllowedCharacters of(std::string_view characters);

        AllowedCharacters removing(std::string_view characters) const;
        AllowedCharacters adding(std::string_view characters) const;
        bool contains(unsigned char c) const { return c < 128 && bits_[c]; }

    private:
        std::bitset<128> bits_;
    };

    // Every byte outside the set becomes %XX (upper-case hex). nullopt when the text is not valid UTF-8.
    static std::optional<std::string> addingPercentEncoding(std::string_view text, const AllowedCharacters& allowed);
    // nullopt when an escape is malformed or the decoded bytes are not valid UTF-8.
    static std::optional<std::string> removingPercentEncoding(std::string_view text);

    Url() = default;
    // nullopt for text that is not a URL (illegal characters, bad escapes, a bad port).
    static std::optional<Url> parse(std::string_view text);
    // A file URL for an absolute path ("file:///..."); a relative path is taken from the working folder. Bytes of
    // names that are not UTF-8 are percent-encoded as they are. A path with a NUL byte names no file: it gives an
    // empty URL.
    static Url fileURLWithPath(std::string_view path, bool isDirectory = false);

    std::string absoluteString() const;
    bool isFileURL() const;

    // Decoded parts; nullopt where the URL has no such part.
    const std::string& scheme() const { return scheme_; }
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    std::optional<std::string> host() const;
    std::optional<int> port() const { return port_; }
    // The path's bytes (names need not be UTF-8); "" when it holds an encoded NUL byte.
    std::string path() const;
    std::optional<std::string> query() const;
    std::optional<std::string> fragment() const;
    std::vector<UrlQueryItem> queryItems() const;
    std::string lastPathComponent() const;
    std::string pathExtension() const;

    // The parts as they stand in the URL.
    const std::string& percentEncodedPath() const { return path_; }
    const std::optional<std::string>& percentEncodedQuery() const { return query_; }
    const std::optional<std::string>& percentEncodedFragment() const { return fragment_; }
    const std::optional<std::string>& percentEncodedHost() const { return host_; }

    // Setters take decoded text and encode it with the part's allowed set. Query items encode "&" and "=" as well,
    // but leave "+" as it is. An empty optional removes the part.
    void setScheme(std::string scheme);
    void setUser(std::optional<std::string_view> user);
    void setPassword(std::optional<std::string_view> password);
    void setHost(std::optional<std::string_view> host);
    void setPort(std::optional<int> port) { port_ = port; }
    void setPath(std::string_view path);
    void setQuery(std::optional<std::string_view> query);
    void setQueryItems(const std::vector<UrlQueryItem>& items);
    void setFragment(std::optional<std::string_view> fragment);
    // False (and no change) when the text holds characters the part never allows or a bad escape.
    bool setPercentEncodedPath(std::string_view path);
    bool setPercentEncodedQuery(std::optional<std::string_view> query);

    // A copy with a path component added, separated by exactly one "/".
    Url appendingPathComponent(std::string_view component, bool isDirectory = false) const;
    Url deletingLastPathComponent() const;
    Url deletingPathExtension() const;

    bool operator==(const Url&) const = default;

private:
    std::string scheme_;
    std::optional<std::string> user_;
    std::optional<std::string> password_;
    std::optional<std::string> host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

} // namespace fnd
