/*
 * Defines the destructor here because cancelling needs the complete HttpTask type.
 */
#include "app/radio/RadiolineObject.h"

#include "platform/net/HttpTask.h"

RadiolineObject::~RadiolineObject() {
    if (currentRequest) {
        currentRequest->cancel();
    }
}
