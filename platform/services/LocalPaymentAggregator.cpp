#include "platform/services/LocalPaymentAggregator.h"

#include <cctype>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

namespace services {

using foundation::Value;

namespace {
foundation::Error paymentError(PaymentErrorCode code, std::string message) {
  return foundation::Error{kPaymentErrorDomain, static_cast<int>(code), std::move(message)};
}

bool validScheme(const std::string& scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string percentDecode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i] == '+' ? ' ' : s[i]);
    }
  }
  return out;
}

// The value of `key` in the URL's query, if present.
std::optional<std::string> queryValue(const std::string& url, const std::string& key) {
  auto q = url.find('?');
  if (q == std::string::npos) return std::nullopt;
  std::string query = url.substr(q + 1);
  if (auto hash = query.find('#'); hash != std::string::npos) query.resize(hash);
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    std::string pair = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
    auto eq = pair.find('=');
    if (percentDecode(pair.substr(0, eq)) == key) {
      return eq == std::string::npos ? std::string() : percentDecode(pair.substr(eq + 1));
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}
}  // namespace

LocalPaymentAggregator::LocalPaymentAggregator(const Value& configuration) : log_("payment") {
  configuredResult_ = foundation::textAt(configuration, "result");
  if (configuredResult_ && configuredResult_->empty()) configuredResult_.reset();
}

void LocalPaymentAggregator::setSettlementNotifier(SettlementNotifier notifier) {
  std::lock_guard lock(mutex_);
  notifier_ = std::move(notifier);
}

void LocalPaymentAggregator::finish(Pending pending, PaymentOutcome outcome) {
  (void)log_.append("finish", Value{{"charge_id", pending.chargeId}, {"result", outcome.result}});
  SettlementNotifier notifier;
  {
    std::lock_guard lock(mutex_);
    notifier = notifier_;
  }
  if (notifier && !pending.chargeId.empty()) notifier(pending.chargeId, outcome.result);
  if (!pending.completion) return;
  foundation::mainQueue().async([completion = std::move(pending.completion), outcome = std::move(outcome),
                                 presenter = std::move(pending.presenter)] { completion(outcome); });
}

void LocalPaymentAggregator::createPayment(const Value& charge, std::shared_ptr<void> presenter,
                                           const std::string& urlScheme, Completion completion) {
  Pending payment{foundation::textAt(charge, "id").value_or(""), urlScheme, std::move(presenter),
                  std::move(completion)};
  auto channel = foundation::textAt(charge, "channel");
  const Value* amount = foundation::find(charge, "amount");
  bool amountOk = amount && foundation::isInteger(*amount) && amount->get<std::int64_t>() > 0;
  if (!charge.is_object() || payment.chargeId.empty() || !channel || channel->empty() || !amountOk) {
    foundation::logWarning("LocalPaymentAggregator", "refused a charge without id, channel or positive amount");
    finish(std::move(payment), {kPaymentResultInvalid,
                                paymentError(PaymentErrorCode::InvalidCharge,
                                             "the charge needs an id, a channel and a positive amount")});
    return;
  }
  if (!validScheme(urlScheme)) {
    finish(std::move(payment), {kPaymentResultInvalid,
                                paymentError(PaymentErrorCode::InvalidScheme, "the return URL scheme is not valid")});
    return;
  }
  (void)log_.append("create", Value{{"charge_id", payment.chargeId},
                                    {"channel", *channel},
                                    {"amount", amount->get<std::int64_t>()}});
  std::unique_lock lock(mutex_);
  if (pending_) {
    // The waiting payment keeps going; this one cannot start.
    lock.unlock();
    finish(std::move(payment), {kPaymentResultFail, paymentError(PaymentErrorCode::PaymentInProgress,
                                                                 "another payment is in progress")});
    return;
  }
  if (configuredResult_) {
    lock.unlock();
    std::string result = *configuredResult_;
    std::optional<foundation::Error> error;
    if (result != kPaymentResultSuccess && result != kPaymentResultCancel) {
      error = paymentError(PaymentErrorCode::Failed, result);
    }
    finish(std::move(payment), {result, error});
    return;
  }
  pending_ = std::move(payment);
}

bool LocalPaymentAggregator::hasPendingPayment() const {
  std::lock_guard lock(mutex_);
  return pending_.has_value();
}

bool LocalPaymentAggregator::finishPending(const std::string& result) {
  std::optional<Pending> pending;
  {
    std::lock_guard lock(mutex_);
    pending.swap(pending_);
  }
  if (!pending) return false;
  std::string text = result.empty() ? std::string(kPaymentResultFail) : result;
  std::optional<foundation::Error> error;
  if (text != kPaymentResultSuccess && text != kPaymentResultCancel) {
    error = paymentError(PaymentErrorCode::Failed, text);
  }
  finish(std::move(*pending), {text, error});
  return true;
}

bool LocalPaymentAggregator::handleOpenURL(const std::string& url) {
  auto colon = url.find("://");
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  std::string rest = url.substr(colon + 3);
  std::string host = rest.substr(0, rest.find_first_of("/?#"));
  {
    std::lock_guard lock(mutex_);
    if (!pending_ || pending_->scheme != scheme || host != "pay") return false;
  }
  return finishPending(queryValue(url, "result").value_or(kPaymentResultFail));
}

}  // namespace services
