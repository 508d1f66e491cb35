/*
 * Splits a URL into its parts, lets callers read and change them, and joins them again. The parts
 * are stored percent-encoded: parse() and the setPercentEncoded functions take encoded text and
 * check it, the plain setters encode, and the getters decode. Splitting is done on the stored
 * form, before decoding, so an escaped delimiter never cuts a part. An optional part that is
 * absent differs from one that is empty, and absoluteString() writes the delimiter for the empty
 * one. Paths are treated as bytes, while the other decoded parts must be UTF-8 or are answered as
 * stored.
 */
#include "platform/foundation/Url.h"

#include <charconv>
#include <cstdint>
#include <limits.h>
#include <unistd.h>

namespace fnd {

namespace {

constexpr std::string_view kAlphanumerics = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr const char* kHex = "0123456789ABCDEF";

// Both letter cases are accepted; -1 marks a character that is no hex digit, which the callers
// test with "< 0".
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The lead byte gives the length of a sequence, the following bytes add six bits each, and the
// finished code point is then checked for its range. Empty text is valid.
bool isValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // The sequence is cut off by the end of the text; without this check the loop below would
        // read past it.
        if (i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            // For the bytes C3 A9, the lead byte leaves 0x03, and (0x03 << 6) | 0x29 gives 0xE9.
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by sequence length: the smallest code point that needs that many bytes. C0 80
        // would decode to 0, which is below 0x80, and is refused as an overlong form.
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // D800 to DFFF are UTF-16 surrogates and no characters of their own, and Unicode ends at
        // 10FFFF.
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Characters that may stand in a URL at all: the unreserved and reserved ones of RFC 3986, plus "%" for escapes.
const Url::AllowedCharacters& urlCharacters() {
    static const Url::AllowedCharacters set =
        Url::AllowedCharacters::of(kAlphanumerics).adding("-._~:/?#[]@!$&'()*+,;=%");
    return set;
}

// Every character is legal in a URL, every "%" starts a well-formed escape, and none of `forbidden` occurs.
bool isEncodedPart(std::string_view text, std::string_view forbidden = {}) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!urlCharacters().contains(c) || forbidden.find(static_cast<char>(c)) != std::string_view::npos) {
            return false;
        }
        // Both digits have to lie inside the text: "%4" has size 2 and fails at i + 2 >= 2, "%41"
        // has size 3 and passes.
        if (c == '%' && (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0)) {
            return false;
        }
    }
    return true;
}

// Text that is not UTF-8 encodes to an empty string here, so a setter using this stores an empty
// part, not an absent one.
std::string encode(std::string_view text, const Url::AllowedCharacters& allowed) {
    return Url::addingPercentEncoding(text, allowed).value_or(std::string());
}

// Every byte outside the allowed set becomes %XX.
std::string encodeBytes(std::string_view bytes, const Url::AllowedCharacters& allowed) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (allowed.contains(c)) {
            out += ch;
        } else {
            // The high four bits come first: the byte E9 becomes "%E9". Letters are written in
            // upper case.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// Paths are bytes, not text: a file name need not be UTF-8, and every byte must survive the trip through the URL.
std::string encodePathBytes(std::string_view bytes) {
    return encodeBytes(bytes, Url::AllowedCharacters::path());
}

// The bytes behind the escapes; nullopt when an escape is malformed.
std::optional<std::string> decodeBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) {
            return std::nullopt;
        }
        // "%2F" gives 2 * 16 + 15 = 47, the slash.
        out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        // Skips the two digits; the loop's own step moves past the "%".
        i += 2;
    }
    return out;
}

// The bytes a path stands for. A NUL byte ends a path at the system's interface, so a path holding one would name
// a different file than it shows ("/etc/passwd%00.mp3"): such a path decodes to nothing.
std::string decodePathBytes(std::string_view text) {
    // The search for NUL has to look at the decoded bytes, since the escape "%00" holds none. A
    // path with a malformed escape is answered as it stands.
    std::optional<std::string> bytes = decodeBytes(text);
    if (!bytes) {
        return std::string(text);
    }
    return bytes->find('\0') == std::string::npos ? *bytes : std::string();
}

// Decoded text, or the text as it stands when it does not decode.
std::string decodeOrKeep(std::string_view text) {
    return Url::removingPercentEncoding(text).value_or(std::string(text));
}

// Trailing slashes do not count: "/a/b/" gives "b". A path of slashes alone gives "/", and one
// without a slash is its own last component.
std::string_view lastComponentOf(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path == "/") {
        return path;
    }
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

Url::AllowedCharacters Url::AllowedCharacters::of(std::string_view characters) {
    AllowedCharacters set;
    for (char c : characters) {
        // Bytes from 128 up are dropped, so no set built here allows them and encodeBytes()
        // escapes every byte of a non-ASCII character.
        if (static_cast<unsigned char>(c) < 128) {
            set.bits_.set(static_cast<unsigned char>(c));
        }
    }
    return set;
}

Url::AllowedCharacters Url::AllowedCharacters::adding(std::string_view characters) const {
    AllowedCharacters set = *this;
    set.bits_ |= of(characters).bits_;
    return set;
}

Url::AllowedCharacters Url::AllowedCharacters::removing(std::string_view characters) const {
    AllowedCharacters set = *this;
    // of() turns the characters into a set first; its complement clears just those bits and leaves
    // the rest.
    set.bits_ &= ~of(characters).bits_;
    return set;
}

// The sets are the unreserved characters plus those delimiters that cannot end the part they are used for.
Url::AllowedCharacters Url::AllowedCharacters::query() {
    return of(kAlphanumerics).adding("!$&'()*+,-./:;=?@_~");
}
// "?" and "#" are left out because they would end the path; in a file name they become "%3F" and
// "%23".
Url::AllowedCharacters Url::AllowedCharacters::path() {
    return of(kAlphanumerics).adding("!$&'()*+,-./:=@_~");
}
// The brackets and the colon stay as they are so that an IPv6 literal such as "[::1]" passes
// unescaped.
Url::AllowedCharacters Url::AllowedCharacters::host() {
    return of(kAlphanumerics).adding("!$&'()*+,-.:;=[]_~");
}
Url::AllowedCharacters Url::AllowedCharacters::fragment() {
    return query();
}
// ":" is left out because parse() splits user and password at it, "@" and "/" because they end the
// user info and the authority.
Url::AllowedCharacters Url::AllowedCharacters::user() {
    return of(kAlphanumerics).adding("!$&'()*+,-.;=_~");
}
Url::AllowedCharacters Url::AllowedCharacters::password() {
    return user();
}

std::optional<std::string> Url::addingPercentEncoding(std::string_view text, const AllowedCharacters& allowed) {
    if (!isValidUtf8(text)) {
        return std::nullopt;
    }
    return encodeBytes(text, allowed);
}

// The UTF-8 check comes after decoding: "%FF" is a well-formed escape, but the byte behind it is
// not valid text.
std::optional<std::string> Url::removingPercentEncoding(std::string_view text) {
    std::optional<std::string> out = decodeBytes(text);
    if (!out || !isValidUtf8(*out)) {
        return std::nullopt;
    }
    return out;
}

// Parts are cut off text one after the other: scheme, fragment, query, authority, and what remains
// is the path. The fragment goes before the query because a "?" after the "#" belongs to the
// fragment. The parts keep their escapes as written.
std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty() || !isEncodedPart(text)) {
        return std::nullopt;
    }
    Url url;
    // scheme ":" — a scheme starts with a letter and holds letters, digits, "+", "-" and ".".
    const size_t colon = text.find(':');
    // A colon counts as the end of a scheme only before the first of these delimiters, so "a/b:c"
    // is a plain path.
    const size_t firstDelimiter = text.find_first_of("/?#");
    if (colon != std::string_view::npos && colon > 0 && colon < firstDelimiter) {
        const std::string_view scheme = text.substr(0, colon);
        // The first 52 of the alphanumerics are the letters, so this limits the first character to
        // a letter.
        const bool valid = kAlphanumerics.substr(0, 52).find(scheme.front()) != std::string_view::npos &&
                           scheme.find_first_not_of(std::string(kAlphanumerics) + "+-.") == std::string_view::npos;
        // An unfit scheme is no error: the text stays whole, and "1a:b" becomes a path.
        if (valid) {
            url.scheme_ = std::string(scheme);
            text.remove_prefix(colon + 1);
        }
    }
    if (const size_t hash = text.find('#'); hash != std::string_view::npos) {
        const std::string_view fragment = text.substr(hash + 1);
        if (fragment.find('#') != std::string_view::npos) {
            return std::nullopt;
        }
        url.fragment_ = std::string(fragment);
        text = text.substr(0, hash);
    }
    // Only the first "?" divides; "a?b?c" has the query "b?c".
    if (const size_t question = text.find('?'); question != std::string_view::npos) {
        url.query_ = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    if (text.substr(0, 2) == "//") {
        text.remove_prefix(2);
        // Without a slash the whole rest is the authority and the path is empty.
        const size_t slash = text.find('/');
        std::string_view authority = text.substr(0, slash);
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
        if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
            const std::string_view userInfo = authority.substr(0, at);
            authority.remove_prefix(at + 1);
            // The first colon divides, so in "u:p:q@h" the user is "u" and the password "p:q".
            const size_t separator = userInfo.find(':');
            url.user_ = std::string(userInfo.substr(0, separator));
            if (separator != std::string_view::npos) {
                url.password_ = std::string(userInfo.substr(separator + 1));
            }
        }
        std::string_view host = authority;
        std::string_view port;
        // A bracketed host holds colons of its own, so the port is looked for only after the
        // closing bracket: "[::1]:80" gives host "[::1]" and port "80".
        if (!authority.empty() && authority.front() == '[') {
            const size_t close = authority.find(']');
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            host = authority.substr(0, close + 1);
            const std::string_view rest = authority.substr(close + 1);
            if (!rest.empty()) {
                if (rest.front() != ':') {
                    return std::nullopt;
                }
                port = rest.substr(1);
            }
        } else if (const size_t portColon = authority.rfind(':'); portColon != std::string_view::npos) {
            host = authority.substr(0, portColon);
            port = authority.substr(portColon + 1);
        }
        // A bracket was found, so the host is not empty and front() and back() are valid.
        if (host.find_first_of("[]") != std::string_view::npos && (host.front() != '[' || host.back() != ']')) {
            return std::nullopt;
        }
        // "host:" with nothing after the colon is accepted and leaves the port unset.
        if (!port.empty()) {
            // At most five digits fit an int, so from_chars cannot overflow; the limit below then
            // refuses 65536.
            if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) {
                return std::nullopt;
            }
            int number = 0;
            std::from_chars(port.data(), port.data() + port.size(), number);
            if (number > 65535) {
                return std::nullopt;
            }
            url.port_ = number;
        }
        url.host_ = std::string(host);
    }
    // Query, fragment and authority are gone from text by now, so this refuses brackets in the
    // path alone.
    if (text.find_first_of("[]") != std::string_view::npos) {
        return std::nullopt;
    }
    url.path_ = std::string(text);
    return url;
}

// A relative path is put under the working directory, or under "/" when that cannot be read. A
// path with a NUL byte gives an empty Url.
Url Url::fileURLWithPath(std::string_view path, bool isDirectory) {
    if (path.find('\0') != std::string_view::npos) {
        return Url();
    }
    std::string absolute(path);
    if (absolute.empty() || absolute.front() != '/') {
        char cwd[PATH_MAX];
        const std::string base = getcwd(cwd, sizeof cwd) ? cwd : "/";
        // The slash is added only if the base lacks one, so a working directory of "/" does not
        // lead to "//name".
        absolute = base + (base.back() == '/' ? "" : "/") + absolute;
    }
    if (isDirectory && absolute.back() != '/') {
        absolute += '/';
    }
    Url url;
    url.scheme_ = "file";
    url.host_ = "";
    url.path_ = encodePathBytes(absolute);
    return url;
}

// User, password and port are written only along with a host, and the password only along with a
// user, as they have no place in the text otherwise.
std::string Url::absoluteString() const {
    std::string out;
    if (!scheme_.empty()) {
        out += scheme_ + ":";
    }
    if (host_) {
        out += "//";
        if (user_) {
            out += *user_;
            if (password_) {
                out += ':';
                out += *password_;
            }
            out += "@";
        }
        out += *host_;
        if (port_) {
            out += ':';
            out += std::to_string(*port_);
        }
        // Without this slash, host "h" and path "a" would run together as "//ha".
        if (!path_.empty() && path_.front() != '/') {
            out += '/';
        }
    }
    out += path_;
    if (query_) {
        out += '?';
        out += *query_;
    }
    if (fragment_) {
        out += '#';
        out += *fragment_;
    }
    return out;
}

// Schemes ignore case. The folding covers A to Z only and so does not depend on the locale.
bool Url::isFileURL() const {
    std::string lower = scheme_;
    for (char& c : lower) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return lower == "file";
}

std::optional<std::string> Url::user() const {
    return user_ ? std::optional(decodeOrKeep(*user_)) : std::nullopt;
}

std::optional<std::string> Url::password() const {
    return password_ ? std::optional(decodeOrKeep(*password_)) : std::nullopt;
}

std::optional<std::string> Url::host() const {
    if (!host_) {
        return std::nullopt;
    }
    std::string_view host = *host_;
    // "[::1]" is answered as "::1"; the stored host keeps its brackets for absoluteString().
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return decodeOrKeep(host);
}

std::string Url::path() const {
    std::string_view path = path_;
    // A trailing slash only marks a folder; the path itself does not keep it.
    if (path.size() > 1 && path.back() == '/') {
        // One slash is taken off, and before decoding, so a path ending in "%2F" keeps the slash
        // that the escape stands for. "/" alone stays.
        path.remove_suffix(1);
    }
    return decodePathBytes(path);
}

std::optional<std::string> Url::query() const {
    return query_ ? std::optional(decodeOrKeep(*query_)) : std::nullopt;
}

std::optional<std::string> Url::fragment() const {
    return fragment_ ? std::optional(decodeOrKeep(*fragment_)) : std::nullopt;
}

// "a=1&b&c=" gives a with "1", b without a value and c with an empty value. An empty piece, as
// between two "&", still makes an item with an empty name.
std::vector<UrlQueryItem> Url::queryItems() const {
    std::vector<UrlQueryItem> items;
    if (!query_ || query_->empty()) {
        return items;
    }
    const std::string_view query = *query_;
    size_t start = 0;
    for (;;) {
        size_t end = query.find('&', start);
        const std::string_view piece = query.substr(start, end == std::string_view::npos ? end : end - start);
        // The first "=" divides, so "a=b=c" has the value "b=c". Without one, substr(0, npos)
        // takes the whole piece as the name.
        const size_t equals = piece.find('=');
        UrlQueryItem item{decodeOrKeep(piece.substr(0, equals)), std::nullopt};
        if (equals != std::string_view::npos) {
            item.value = decodeOrKeep(piece.substr(equals + 1));
        }
        items.push_back(std::move(item));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return items;
}

std::string Url::lastPathComponent() const {
    // The component is picked from the encoded path, so "/a%2Fb" has the single component "a/b".
    return decodePathBytes(lastComponentOf(path_));
}

std::string Url::pathExtension() const {
    const std::string name = lastPathComponent();
    const size_t dot = name.rfind('.');
    // A dot in front starts a hidden file's name, not an extension: ".bashrc" has none, "a.tar.gz"
    // has "gz".
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

void Url::setScheme(std::string scheme) {
    scheme_ = std::move(scheme);
}

void Url::setUser(std::optional<std::string_view> user) {
    user_ = user ? std::optional(encode(*user, AllowedCharacters::user())) : std::nullopt;
}

void Url::setPassword(std::optional<std::string_view> password) {
    password_ = password ? std::optional(encode(*password, AllowedCharacters::password())) : std::nullopt;
}

void Url::setHost(std::optional<std::string_view> host) {
    host_ = host ? std::optional(encode(*host, AllowedCharacters::host())) : std::nullopt;
}

void Url::setPath(std::string_view path) {
    // The argument is taken as plain bytes, so a "%" in it is escaped too: "50%" is stored as
    // "50%25". Text that is encoded already belongs in setPercentEncodedPath().
    path_ = encodePathBytes(path);
}

void Url::setQuery(std::optional<std::string_view> query) {
    query_ = query ? std::optional(encode(*query, AllowedCharacters::query())) : std::nullopt;
}

void Url::setQueryItems(const std::vector<UrlQueryItem>& items) {
    // "&" and "=" would split an item; "+" stays, as receivers that read it as a space expect it encoded by hand.
    static const AllowedCharacters allowed = AllowedCharacters::query().removing("&=");
    std::string query;
    for (size_t i = 0; i < items.size(); ++i) {
        const UrlQueryItem& item = items[i];
        if (i > 0) {
            query += '&';
        }
        query += encode(item.name, allowed);
        // An item without a value gets no "=", which lets queryItems() tell "b" from "b=" again.
        if (item.value) {
            query += '=';
            query += encode(*item.value, allowed);
        }
    }
    // An empty list leaves an empty query, not an absent one, so the URL then ends its path with
    // "?".
    query_ = std::move(query);
}

void Url::setFragment(std::optional<std::string_view> fragment) {
    fragment_ = fragment ? std::optional(encode(*fragment, AllowedCharacters::fragment())) : std::nullopt;
}

bool Url::setPercentEncodedPath(std::string_view path) {
    // "?" and "#" would end the path when the URL is read again, and parse() refuses brackets in a
    // path. On failure the old path stays.
    if (!isEncodedPart(path, "?#[]")) {
        return false;
    }
    path_ = std::string(path);
    return true;
}

bool Url::setPercentEncodedQuery(std::optional<std::string_view> query) {
    // "?" may occur inside a query, "#" would end it. An absent argument removes the query and
    // succeeds.
    if (query && !isEncodedPart(*query, "#")) {
        return false;
    }
    query_ = query ? std::optional(std::string(*query)) : std::nullopt;
    return true;
}

Url Url::appendingPathComponent(std::string_view component, bool isDirectory) const {
    Url url = *this;
    std::string encoded = encodePathBytes(component);
    // Leading slashes are dropped so that one slash joins the two: "/a" and "/b" give "/a/b".
    // Slashes inside the component stay and add further levels.
    while (!encoded.empty() && encoded.front() == '/') {
        encoded.erase(0, 1);
    }
    if (url.path_.empty() || url.path_.back() != '/') {
        // An empty path gets a slash only if there is a host to part it from; otherwise it stays
        // relative. Query and fragment are carried over with the copy.
        if (!url.path_.empty() || url.host_) {
            url.path_ += '/';
        }
    }
    url.path_ += encoded;
    if (isDirectory && (url.path_.empty() || url.path_.back() != '/')) {
        url.path_ += '/';
    }
    return url;
}

Url Url::deletingLastPathComponent() const {
    Url url = *this;
    std::string_view path = path_;
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const size_t slash = path.rfind('/');
    // The slash before the removed component is kept: "/a/b/" gives "/a/", "/" stays "/", and "a"
    // gives an empty path.
    url.path_ = slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
    return url;
}

Url Url::deletingPathExtension() const {
    Url url = *this;
    const bool trailingSlash = path_.size() > 1 && path_.back() == '/';
    std::string path = trailingSlash ? path_.substr(0, path_.size() - 1) : path_;
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // The last dot counts only within the last component: in "/a.d/b" it lies before the last
    // slash and belongs to the folder, so the path is unchanged.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) {
        path.resize(dot);
    }
    // The folder mark taken off above is put back: "/a.b/" gives "/a/".
    url.path_ = trailingSlash ? path + "/" : path;
    return url;
}

} // namespace fnd
