#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Percent-encoding of byte sequences for URLs. The bytes are read as UTF-8 text; bytes that are not valid UTF-8,
// and text that cannot be decoded (a malformed escape, or escapes that decode to something other than UTF-8),
// answer an empty array. Encoding uses the URL component's own set of allowed characters (fnd::Url's).

std::vector<uint8_t> removingPercentEncoding(std::span<const uint8_t> bytes);
std::vector<uint8_t> addingPercentEncodingForURLQuery(std::span<const uint8_t> bytes);
std::vector<uint8_t> addingPercentEncodingForURLPath(std::span<const uint8_t> bytes);
std::vector<uint8_t> addingPercentEncodingForURLHost(std::span<const uint8_t> bytes);
std::vector<uint8_t> addingPercentEncodingForURLFragment(std::span<const uint8_t> bytes);
