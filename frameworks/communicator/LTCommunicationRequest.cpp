/*
 * Turns a request's parameters into the body to send and names the matching content type.
 * getRequestData normalises the parameters to a dictionary, merges the defaults if asked, logs
 * names when logging is on, and then branches on the format: enciphered JSON, form text, plain
 * JSON or no body. Failures come back as errors and so stay distinct from a missing body.
 * contentType switches on the same format value, so a new format has to be added in both places.
 */
#include "frameworks/communicator/LTCommunicationRequest.h"

#include "frameworks/communicator/LTDefaultParameters.h"
#include "frameworks/communicator/LTEncrypter.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/net/FormEncoding.h"

namespace {

constexpr const char* kLogComponent = "LTCommunicator";
constexpr const char* kErrorDomain = kLTCommunicator_ErrorDomain;

// Anything that is not a dictionary counts as empty, which is why a request without parameters
// still sends "{}".
fnd::Value parameterDictionary(const fnd::Value& parameters) {
    return parameters.isDictionary() ? parameters : fnd::Value::dictionary();
}

// A value's text in a form: strings as they are, numbers in decimal, booleans as 1 or 0.
std::string formText(const fnd::Value& value) {
    if (value.isBool())
        return value.boolValue() ? "1" : "0";
    if (value.isString())
        return *value.asString();
    if (value.isInteger() || value.isReal())
        return value.stringValue();
    // Values with no plain form text, such as an array or a nested dictionary, go out as their
    // description.
    return value.description();
}

// Names only: values are passwords, tokens and personal data.
std::string parameterNames(const fnd::Value& dictionary) {
    // Keys "email" and "password" give "(email, password)", and an empty dictionary gives "()".
    std::string names;
    if (const auto* entries = dictionary.asDictionary()) {
        for (const auto& [key, value] : *entries) {
            if (!names.empty())
                names += ", ";
            names += key;
        }
    }
    return "(" + names + ")";
}

} // namespace

LTCommunicationRequest::LTCommunicationRequest(fnd::Url url) : requestURL_(std::move(url)) {}

fnd::Expected<std::optional<std::string>> LTCommunicationRequest::getRequestData() const {
    fnd::Value parameters = parameterDictionary(requestParameters_);
    // The defaults go into the local value and not into requestParameters_, so the form branch,
    // which reads the member, carries none of them.
    if (shouldAppendDefaultParameters_)
        LTDefaultParameters::appendTo(parameters, LTDefaultParameters::current());
    // Relaxed order is enough, because the flag only decides whether to log and guards no other
    // data.
    if (kShouldEnableLogs.load(std::memory_order_relaxed)) {
        fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "Request URL %s", loggableURL(requestURL_).c_str());
        fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "server communication: %s",
                         parameterNames(parameters).c_str());
    }

    switch (requestDataFormat_) {
    case LTRequestDataFormatEncryptedJSON: {
        auto json = lt_jsonDataFromParameters(parameters);
        if (!json)
            return json.error();
        // The request's own key wins; without one LTEncrypter falls back to its process-wide key
        // and fails if there is none.
        auto cipher =
            encryptionKey_ ? LTEncrypter::encryptedText(*json, *encryptionKey_) : LTEncrypter::encryptedText(*json);
        if (!cipher)
            return cipher.error();
        return std::optional<std::string>(std::move(cipher).value());
    }
    case LTRequestDataFormatForm:
        return std::optional<std::string>(requestString());
    case LTRequestDataFormatJSON: {
        auto json = lt_jsonDataFromParameters(parameters);
        if (!json)
            return json.error();
        return std::optional<std::string>(std::move(json).value());
    }
    default:
        // Success with an empty optional: the request may be sent, but has no body.
        return std::optional<std::string>();
    }
}

std::string LTCommunicationRequest::requestString() const {
    net::FormEncoding::Fields fields;
    if (const auto* entries = requestParameters_.asDictionary()) {
        for (const auto& [key, value] : *entries)
            fields.emplace_back(key, formText(value));
    }
    return net::FormEncoding::encode(fields);
}

std::string LTCommunicationRequest::contentType() const {
    switch (requestDataFormat_) {
    case LTRequestDataFormatForm:
        return kLTCommunicator_ContentTypeForm;
    case LTRequestDataFormatJSON:
        return kLTCommunicator_ContentTypeJSON;
    default:
        return kLTCommunicator_ContentTypeOctetStream;
    }
}

fnd::Expected<std::string> LTCommunicationRequest::lt_jsonDataFromParameters(const fnd::Value& parameters) {
    // Normalised again because this method is public and static and may be called with any value.
    auto json = fnd::Json::stringify(parameterDictionary(parameters), true);
    // The JSON layer's error is replaced by one in the communicator's domain, with the original
    // domain and code kept underneath.
    if (!json)
        return fnd::Error(kErrorDomain, kLTCommunicator_requestBodyError,
                          fnd::Value{{fnd::Error::kLocalizedDescriptionKey, "The parameters have no JSON form"},
                                     {fnd::Error::kUnderlyingErrorKey,
                                      fnd::Value{{"domain", json.error().domain()}, {"code", json.error().code()}}}});
    return json;
}

std::string LTCommunicationRequest::loggableURL(const fnd::Url& url) {
    // Works on a copy, so the address used for sending keeps the parts removed here.
    fnd::Url bare = url;
    bare.setQuery(std::nullopt);
    bare.setFragment(std::nullopt);
    bare.setUser(std::nullopt);
    bare.setPassword(std::nullopt);
    return bare.absoluteString();
}
