/*
 * Sends a login e-mail change and hands the one answer to every caller waiting for it. The list of
 * completions doubles as the busy flag: the first call on an empty list sends, later ones only add
 * themselves, and deliver empties the list so that the next call sends again. readAnswer turns the
 * response into an error, or into nothing for success.
 */
#include "app/accounts/OVChangeLoginEmailRequest.h"

#include "app/accounts/LTAPIFactory.h"
#include "frameworks/communicator/LTCommunicationManager.h"
#include "frameworks/communicator/LTCommunicationRequest.h"
#include "frameworks/communicator/LTCommunicationResponse.h"
#include "frameworks/communicator/LTCommunicationTask.h"

OVChangeLoginEmailRequest::~OVChangeLoginEmailRequest() = default;

void OVChangeLoginEmailRequest::changeEmailToNewEmail(const std::string& newEmail, const std::string& userID,
                                                      const sec::SecretValue& loginSessionID, const LTAPIInfo&,
                                                      Completion completion) {
    requests_.push_back(std::move(completion));
    // More than one entry means a request is already out; the address, user and session of this
    // call are then not read.
    if (requests_.size() > 1) {
        return;
    }
    if (!communicationManager_) {
        communicationManager_ = std::make_shared<LTCommunicationManager>();
    }
    LTCommunicationRequest request(LTAPIFactory::changeLoginEmailURL());
    request.setRequestDataFormat(LTRequestDataFormatJSON);
    request.setRequestParameters(
        fnd::Value{{"newEmail", newEmail}, {"userID", userID}, {"loginSessionID", loginSessionID.reveal()}});
    request.setShouldAppendDefaultParameters(false);
    // Needs a shared_ptr owner: without one the weak pointer is empty and the answer is dropped.
    // If the owner lets go early, no completion runs.
    std::weak_ptr<OVChangeLoginEmailRequest> weak = weak_from_this();
    communicationManager_->addCommunicationTask(LTCommunicationTask::make(std::move(request)),
                                                [weak](const LTCommunicationResponse& response) {
                                                    // The lock also keeps the object alive through
                                                    // deliver, should a completion release its last
                                                    // owner.
                                                    if (auto self = weak.lock()) {
                                                        self->deliver(readAnswer(response));
                                                    }
                                                });
}

std::optional<fnd::Error> OVChangeLoginEmailRequest::readAnswer(const LTCommunicationResponse& response) {
    const fnd::Value& answer = response.responseData();
    const fnd::Value* status = answer.isDictionary() ? answer.find("status") : nullptr;
    // A status sent as text, such as "1", counts as none; a whole-number status wins over a
    // transport error.
    if (!status || !status->isInteger()) {
        return response.responseError()
                   ? *response.responseError()
                   : fnd::Error(LTAPIFactory::apiServerErrorDomainKey(), LTAPIFactory::unknownErrorCode());
    }
    switch (status->intValue()) {
    case 1:
        return std::nullopt;
    case 1001:
        return fnd::Error(LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::invalidTokenErrorCode());
    case 1003:
        return fnd::Error(LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::invalidSessionIdErrorCode());
    default:
        return fnd::Error(LTAPIFactory::apiServerErrorDomainKey(), status->intValue());
    }
}

void OVChangeLoginEmailRequest::deliver(std::optional<fnd::Error> error) {
    // Emptied first: a caller that changes again from its completion starts a request of its own.
    std::vector<Completion> waiting = std::move(requests_);
    requests_.clear();
    // Runs over the local list, so a completion that adds to requests_ cannot disturb the loop.
    for (Completion& completion : waiting) {
        completion(error);
    }
}
