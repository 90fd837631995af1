#pragma once
// The reactive form of HttpClient. A request signal sends one value (the decoded reply with
// its HTTP response) and completes, or fails with an rx::Error whose detail is the
// net::HttpError. Nothing is sent before a subscription; each subscription sends its own
// request; disposing of the subscription cancels it. Events arrive on the main queue.
// Any thread may build and subscribe.
#include <memory>

#include "platform/net/HttpClient.h"
#include "platform/rx/Signal.h"

namespace net {

rx::Signal<HttpReply> requestSignal(std::shared_ptr<HttpClient> client, HttpRequest request);

// An rx::Error carrying `error` (domain "net.http", code = kind).
rx::Error toRxError(const HttpError& error);
// The HttpError inside an rx::Error, or nullptr when it came from elsewhere.
const HttpError* httpErrorOf(const rx::Error& error);

}  // namespace net
