#include "platform/services/FakePaymentAggregator.h"

#include "platform/foundation/Json.h"

#include "platform/foundation/DispatchQueue.h"

namespace services {

using foundation::Value;

namespace {
void answer(PaymentAggregator::Completion completion, PaymentOutcome outcome) {
  if (!completion) return;
  foundation::mainQueue().async(
      [completion = std::move(completion), outcome = std::move(outcome)] { completion(outcome); });
}
}  // namespace

void FakePaymentAggregator::createPayment(const Value& charge, std::shared_ptr<void> presenter,
                                          const std::string& urlScheme, Completion completion) {
  calls.record("create_payment",
               Value{{"charge", charge}, {"scheme", urlScheme}, {"has_presenter", presenter != nullptr}});
  std::unique_lock lock(mutex_);
  if (!outcomes_.empty()) {
    PaymentOutcome outcome = outcomes_.front();
    outcomes_.pop_front();
    lock.unlock();
    answer(std::move(completion), std::move(outcome));
    return;
  }
  pending_ = std::move(completion);
  presenter_ = std::move(presenter);
}

bool FakePaymentAggregator::handleOpenURL(const std::string& url) {
  calls.record("open_url", Value{{"url", url}});
  std::lock_guard lock(mutex_);
  return handlesURLs_;
}

void FakePaymentAggregator::scriptOutcome(PaymentOutcome outcome) {
  std::lock_guard lock(mutex_);
  outcomes_.push_back(std::move(outcome));
}

void FakePaymentAggregator::setHandlesURLs(bool handles) {
  std::lock_guard lock(mutex_);
  handlesURLs_ = handles;
}

bool FakePaymentAggregator::hasPendingPayment() const {
  std::lock_guard lock(mutex_);
  return pending_.has_value();
}

bool FakePaymentAggregator::finish(PaymentOutcome outcome) {
  std::optional<Completion> pending;
  {
    std::lock_guard lock(mutex_);
    pending.swap(pending_);
    presenter_.reset();
  }
  if (!pending) return false;
  answer(std::move(*pending), std::move(outcome));
  return true;
}

}  // namespace services
