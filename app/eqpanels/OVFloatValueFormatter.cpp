#include "app/eqpanels/OVFloatValueFormatter.h"

#include "platform/ui/Application.h"

#include <cctype>
#include <charconv>
#include <string_view>

namespace {

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Whether the text is one decimal number and nothing else but white space around it: an optional sign, digits
// with at most one point (at least one digit), an optional exponent with digits.
bool readsAsOneNumber(std::string_view text) {
    size_t i = 0;
    auto skipSpace = [&] {
        while (i < text.size() && isSpace(text[i])) {
            ++i;
        }
    };
    skipSpace();
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t mark = ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            ++i;
        }
        size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            // A scanner stops before an exponent without digits, which leaves the text unread.
            i = mark - 1;
        }
    }
    skipSpace();
    return i == text.size();
}

// A lone sign is a number not yet typed. Only one sign, right before the number: "--1" would otherwise read as a
// number after its first minus, and "- 1" would be let through but not read at the commit.
bool isSignedBeginning(std::string_view text) {
    if (text.empty() || text.front() != '-') {
        return false;
    }
    std::string_view rest = text.substr(1);
    if (rest.empty()) {
        return true;
    }
    return rest.front() != '-' && rest.front() != '+' && !isSpace(rest.front()) && readsAsOneNumber(rest);
}

} // namespace

bool OVFloatValueFormatter::isPartialStringValid(const std::string& partial) const {
    if (partial.empty() || readsAsOneNumber(partial) || isSignedBeginning(partial)) {
        return true;
    }
    ui::Application::shared().beep();
    return false;
}

std::optional<float> OVFloatValueFormatter::valueForString(const std::string& text) {
    if (!readsAsOneNumber(text)) {
        return std::nullopt;
    }
    // Read without the C library's locale, whose decimal point may not be ".".
    std::string_view number(text);
    while (isSpace(number.front())) {
        number.remove_prefix(1);
    }
    while (isSpace(number.back())) {
        number.remove_suffix(1);
    }
    if (number.front() == '+') {
        number.remove_prefix(1);
    }
    float value = 0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    return value;
}
