/*
 * Turns a predicate format into a flat list of tokens in one pass from left to right. The byte at
 * the current position picks a branch, which fills one token and moves the position past the text
 * it consumed. The first piece that cannot be read ends the pass with a syntax error. The order of
 * tokens is not judged here: ") == (" splits without complaint and is left for PredicateParser to
 * refuse.
 */
#include "platform/store/PredicateLexer.h"

#include "platform/store/StoreError.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace store {

namespace {

// PredicateParser refuses these words inside a key path, so a key spelled like one of them has to
// come in through %K. LIKE, MATCHES and BETWEEN are listed though unsupported, which lets the
// parser name them in its error.
constexpr std::array kKeywords{
    "AND",     "OR",      "NOT", "IN",   "CONTAINS",      "BEGINSWITH",     "ENDSWITH", "LIKE",
    "MATCHES", "BETWEEN", "ANY", "SOME", "ALL",           "NONE",           "NIL",      "NULL",
    "TRUE",    "FALSE",   "YES", "NO",   "TRUEPREDICATE", "FALSEPREDICATE", "SELF",
};

fnd::Error syntaxError(std::string_view format, size_t offset, const std::string& why) {
    return makeStoreError(StoreErrorCode::PredicateSyntax, "Unable to parse the predicate \"" + std::string(format) +
                                                               "\" at offset " + std::to_string(offset) + ": " + why +
                                                               ".");
}

bool isWordStart(char c) {
    // Bytes from 0x80 up count as letters, so a UTF-8 key stays in one word. The cast keeps
    // negative char values away from isalpha, where they are undefined.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool isWordChar(char c) {
    return isWordStart(c) || std::isdigit(static_cast<unsigned char>(c));
}

} // namespace

fnd::Expected<std::vector<PredicateLexer::Token>> PredicateLexer::tokenize(std::string_view format) {
    std::vector<Token> tokens;
    size_t i = 0;
    // Reads as '\0' past the end, so a '%' or '-' that closes the format needs no bounds check of
    // its own.
    const auto peek = [&](size_t ahead) { return i + ahead < format.size() ? format[i + ahead] : '\0'; };
    while (i < format.size()) {
        const char c = format[i];
        Token token;
        token.offset = i;
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (isWordStart(c)) {
            size_t end = i;
            while (end < format.size() && isWordChar(format[end])) {
                ++end;
            }
            token.kind = Kind::Identifier;
            token.text = std::string(format.substr(i, end - i));
            std::string upper = token.text;
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
            if (std::find(kKeywords.begin(), kKeywords.end(), upper) != kKeywords.end()) {
                token.keyword = upper;
            }
            i = end;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '-' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
            // Starting one further on keeps format[end - 1] in range below. A sign continues the
            // number only straight after an exponent letter: "1e-5" is one token, while "1-5"
            // becomes 1 and -5.
            size_t end = i + 1;
            bool real = false;
            while (end < format.size() && (std::isdigit(static_cast<unsigned char>(format[end])) ||
                                           format[end] == '.' || format[end] == 'e' || format[end] == 'E' ||
                                           ((format[end] == '-' || format[end] == '+') &&
                                            (format[end - 1] == 'e' || format[end - 1] == 'E')))) {
                // The loop does not see a leading minus, so "-2" stays an integer while "2.0" and
                // "2e3" become doubles.
                real = real || !std::isdigit(static_cast<unsigned char>(format[end]));
                ++end;
            }
            const std::string text(format.substr(i, end - i));
            token.kind = Kind::Number;
            if (real) {
                char* stop = nullptr;
                const double value = std::strtod(text.c_str(), &stop);
                // The scan collects "1.2.3" whole; strtod stops after "1.2", and the leftover
                // makes it an error.
                if (stop != text.c_str() + text.size()) {
                    return syntaxError(format, i, "malformed number '" + text + "'");
                }
                token.number = fnd::Value(value);
            } else {
                int64_t value = 0;
                const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
                // An integer beyond int64_t, such as 9223372036854775808, fails here through
                // result.ec instead of wrapping.
                if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
                    return syntaxError(format, i, "malformed number '" + text + "'");
                }
                token.number = fnd::Value(value);
            }
            token.text = text;
            i = end;
        } else if (c == '\'' || c == '"') {
            std::string text;
            size_t j = i + 1;
            bool closed = false;
            while (j < format.size()) {
                const char ch = format[j];
                if (ch == c) {
                    closed = true;
                    ++j;
                    break;
                }
                // A backslash takes the next byte with it, so an escaped quote does not close the
                // string. A backslash as the very last byte is kept as text, and the string then
                // fails as unterminated.
                if (ch == '\\' && j + 1 < format.size()) {
                    const char escaped = format[j + 1];
                    switch (escaped) {
                    case 'n':
                        text.push_back('\n');
                        break;
                    case 't':
                        text.push_back('\t');
                        break;
                    case 'r':
                        text.push_back('\r');
                        break;
                    default:
                        text.push_back(escaped);
                        break;
                    }
                    j += 2;
                    continue;
                }
                text.push_back(ch);
                ++j;
            }
            if (!closed) {
                return syntaxError(format, i, "unterminated string");
            }
            token.kind = Kind::String;
            token.text = std::move(text);
            i = j;
        } else if (c == '%') {
            const char letter = peek(1);
            if (letter != '@' && letter != 'd' && letter != 'K') {
                return syntaxError(format, i, "unsupported format specifier");
            }
            token.kind = Kind::Specifier;
            token.text = std::string(1, letter);
            i += 2;
        } else if (c == '(' || c == ')' || c == '[' || c == ']' || c == '.') {
            token.kind = c == '('   ? Kind::LeftParen
                         : c == ')' ? Kind::RightParen
                         : c == '[' ? Kind::LeftBracket
                         : c == ']' ? Kind::RightBracket
                                    : Kind::Dot;
            token.text = std::string(1, c);
            ++i;
        } else {
            // The first match wins, so two-character operators must precede their one-character
            // prefixes: with "<" first, "<=" would split into "<" and "=".
            static constexpr std::array kOperators{"==", "!=", "<>", "<=", "=<", ">=", "=>",
                                                   "&&", "||", "=",  "<",  ">",  "!"};
            const auto match = std::find_if(kOperators.begin(), kOperators.end(),
                                            [&](std::string_view op) { return format.substr(i).starts_with(op); });
            if (match == kOperators.end()) {
                return syntaxError(format, i, std::string("unexpected character '") + c + "'");
            }
            token.kind = Kind::Operator;
            token.text = *match;
            i += token.text.size();
        }
        tokens.push_back(std::move(token));
    }
    // The End token keeps the list from ever being empty and gives PredicateParser's advance() a
    // last token to rest on. Its offset is the format's length, so errors about missing text point
    // at the end.
    Token end;
    end.offset = format.size();
    tokens.push_back(end);
    return tokens;
}

} // namespace store
