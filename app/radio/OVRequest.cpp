/*
 * Sets the flag first, then cancels the request if one is held.
 */
#include "app/radio/OVRequest.h"

#include "platform/net/HttpTask.h"

void OVRequest::cancel() {
    isCancelled_ = true;
    if (dataRequest_) {
        dataRequest_->cancel();
    }
}
