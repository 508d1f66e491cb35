#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

// Small text helpers of the sign-in screens and callbacks.

// The query of a URL as names and values: split at "&", each piece at "=" (name before the first, value after
// the last, a piece without one names itself), "+" in a value read as a blank, then each part percent-decoded once.
// Splitting before decoding keeps an encoded "&" or "=" inside its value. A later name replaces an earlier one; a
// value that does not decode drops its name. No query, or no URL: empty.
std::map<std::string, std::string, std::less<>> queryDictionary(std::string_view url);

// Whether the text could be an e-mail address: at least two non-empty parts around its "@"s.
bool validateEmail(std::string_view text);

// The text in lower case by the full Unicode mapping ("ÄÖ@X.DE" gives "äö@x.de"); text that is not UTF-8 is lowered
// in its ASCII letters only.
std::string lowercased(std::string_view text);

// The MD5 digest of the text up to its first NUL byte, as 32 lower-case hexadecimal digits.
std::string MD5String(std::string_view text);
