// Request bodies: the enciphered JSON body (format 0, the default parameters merged in) of 1 KB, 100 KB and 1 MB of
// parameters, from the caller's dictionary to the bytes sent, and the plain JSON body beside it, so the difference
// is the cipher.
#include "frameworks/communicator/LTCommunicationRequest.h"
#include "frameworks/communicator/LTDefaultParameters.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Entries of about 100 bytes of JSON each, as account and analytics requests carry them.
fnd::Value parametersOfSize(size_t bytes) {
    fnd::Value parameters = fnd::Value::dictionary();
    const std::string value(80, 'x');
    for (size_t i = 0; i * 100 < bytes; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "key%06zu", i);
        parameters.set(key, value);
    }
    return parameters;
}

void requestBody(benchmark::State& state, uint64_t format) {
    // Fixed facts, so the figure does not depend on how quickly this machine answers for its serial number.
    LTDefaultParameters::Facts facts;
    facts.macSerialNumber = "C02TEST0001";
    facts.deviceModel = "MacBookPro16,1";
    facts.timeZone = 3600;
    facts.osName = "OSX";
    facts.osVersion = "14.1.0";
    facts.countryCode = "DE";
    facts.countryName = "Germany";
    facts.languageCode = "de";
    facts.applicationId = "com.lumentide.Orvo3D";
    facts.applicationVersion = "3.0.0";
    LTDefaultParameters::setSource([facts] { return facts; });
    LTCommunicationRequest request(fnd::Url::parse("https://api.example.com/v1/track").value());
    request.setRequestDataFormat(format);
    request.setShouldAppendDefaultParameters(true);
    request.setEncryptionKey(sec::SecretValue("QwErTyUiOpAsDfGh"));
    request.setRequestParameters(parametersOfSize(static_cast<size_t>(state.range(0))));
    size_t bytes = 0;
    for (auto _ : state) {
        auto body = request.getRequestData();
        bytes = body.ok() && body->has_value() ? (*body)->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["body_bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    LTDefaultParameters::setSource({});
}

void BM_EncipheredBody(benchmark::State& state) {
    requestBody(state, LTRequestDataFormatEncryptedJSON);
}
void BM_JsonBody(benchmark::State& state) {
    requestBody(state, LTRequestDataFormatJSON);
}

} // namespace

BENCHMARK(BM_EncipheredBody)->Arg(1 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonBody)->Arg(1 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
