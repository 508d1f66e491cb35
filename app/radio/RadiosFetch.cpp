/*
 * Requests the first page of a station search and stamps the arriving Radios with the search and
 * page size, which the record built from the answer does not carry.
 */
#include "app/radio/RadiosFetch.h"

RadiolineRequestHandle RadiosFetch::firstPage(RadiosRequestType type, uint16_t pageSize,
                                              Radios::RadiosCompletion completion) {
    // `type` is copied here because the next line moves it into the completion.
    RadiolineRequests request = RadiolineRequests::radiosWith(type, kFirstPage, pageSize);
    return request.performRequest(stamping(std::move(type), pageSize, std::move(completion)));
}

RadiolineRequests::Completion RadiosFetch::stamping(RadiosRequestType type, uint16_t pageSize,
                                                    Radios::RadiosCompletion completion) {
    return [type = std::move(type), pageSize, completion = std::move(completion)](
               std::shared_ptr<RadiolineObject> record, std::optional<fnd::Error> error) {
        // Null after a failure; stamping is then skipped and the error still reaches the caller.
        auto page = std::dynamic_pointer_cast<Radios>(record);
        if (page) {
            page->setRadiosRequestType(type);
            page->setPageSize(pageSize);
        }
        if (completion) {
            completion(std::move(page), std::move(error));
        }
    };
}
