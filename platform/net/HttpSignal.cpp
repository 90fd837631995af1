/*
 * Bridges the callback client to an observer: a good result becomes a value followed by
 * completion, a failure becomes an rx::Error made by toRxError, from which httpErrorOf takes the
 * HttpError out again.
 */
#include "platform/net/HttpSignal.h"

namespace net {

rx::Signal<HttpReply> requestSignal(std::shared_ptr<HttpClient> client, HttpRequest request) {
  return rx::Signal<HttpReply>::create(
      [client, request](const std::shared_ptr<rx::Observer<HttpReply>>& o) -> rx::DisposablePtr {
        // The captured request is copied, not moved, so a later subscription can send it again.
        auto handle = client->send(request, [o](HttpResult result) {
          if (result.ok()) {
            o->sendNext(result.reply());
            o->sendCompleted();
          } else {
            o->sendError(toRxError(result.error()));
          }
        });
        return rx::Disposable::make([handle] { handle->cancel(); });
      });
}

rx::Error toRxError(const HttpError& error) { return rx::Error::withDetail(error.toError(), error); }

const HttpError* httpErrorOf(const rx::Error& error) { return error.detail<HttpError>(); }

}  // namespace net
