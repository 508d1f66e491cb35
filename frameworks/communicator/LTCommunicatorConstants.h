#pragma once

#include <atomic>
#include <cstdint>

// The names every client of the maker's services shares: the default parameters' keys (the update checker reads
// them too), the body formats, and the errors this library makes itself.

inline constexpr const char* kLTCommunicator_MacSerialNumber = "MacSerialNumber";
inline constexpr const char* kLTCommunicator_DeviceModel = "DeviceModel";
inline constexpr const char* kLTCommunicator_TimeZone = "TimeZone";
inline constexpr const char* kLTCommunicator_OSName = "OSName";
inline constexpr const char* kLTCommunicator_OSVersion = "OSVersion";
inline constexpr const char* kLTCommunicator_CountryCode = "CountryCode";
inline constexpr const char* kLTCommunicator_CountryName = "CountryName";
inline constexpr const char* kLTCommunicator_LanguageCode = "LanguageCode";
inline constexpr const char* kLTCommunicator_ApplicationID = "ApplicationId";
inline constexpr const char* kLTCommunicator_ApplicationVersion = "ApplicationVersion";

// Body formats of a request (`LTCommunicationRequest::requestDataFormat`). Any other value sends no body.
enum LTRequestDataFormat : uint64_t {
    // JSON enciphered with the configured key; the raw cipher bytes are the body.
    LTRequestDataFormatEncryptedJSON = 0,
    // Form fields, the caller's parameters only.
    LTRequestDataFormatForm = 1,
    LTRequestDataFormatJSON = 2,
};

inline constexpr const char* kLTCommunicator_ContentTypeOctetStream = "application/octet-stream";
inline constexpr const char* kLTCommunicator_ContentTypeForm = "application/x-www-form-urlencoded";
inline constexpr const char* kLTCommunicator_ContentTypeJSON = "application/json";

// A task whose time-out ran out before its answer.
inline constexpr const char* kLTCommunicator_ErrorDomain = "com.lumentide";
inline constexpr int64_t kLTCommunicator_communicationTimeoutError = 1404;
// A transport that delivered neither a body nor an error (in the URL error domain).
inline constexpr int64_t kLTCommunicator_noDataError = -2000;
// A body that could not be built (no key for an enciphered body, parameters JSON cannot hold): nothing was sent.
inline constexpr int64_t kLTCommunicator_requestBodyError = 1400;

// One switch for the whole process, set by any manager's enableLogs(). Even when on, a request is logged by its
// address without the query and by its parameter names; answers by their size.
extern std::atomic<bool> kShouldEnableLogs;
