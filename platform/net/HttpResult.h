/*
 * Carries the outcome of a request as either a reply or an error; callers test ok() before taking
 * one out.
 */
#pragma once
// A reply or the failure that stopped it. Any thread.
#include <utility>
#include <variant>

#include "platform/net/HttpError.h"
#include "platform/net/HttpResponse.h"

namespace net {

class HttpResult {
 public:
  HttpResult(HttpReply reply) : v_(std::move(reply)) {}
  HttpResult(HttpError error) : v_(std::move(error)) {}

  // Index 0 is HttpReply, so this depends on the order of the types in v_.
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // std::get throws std::bad_variant_access when the result holds an error.
  const HttpReply& reply() const { return std::get<0>(v_); }
  HttpReply& reply() { return std::get<0>(v_); }
  const HttpError& error() const { return std::get<1>(v_); }

 private:
  std::variant<HttpReply, HttpError> v_;
};

}  // namespace net
