#pragma once
// A scripted payment aggregator for tests. Each payment takes the next scripted outcome
// (answered on the main queue); with none scripted it waits until finish(). Calls:
// "create_payment" {charge, scheme, has_presenter}, "open_url" {url}. Any thread.
#include <deque>
#include <mutex>
#include <optional>

#include "platform/services/CallLog.h"
#include "platform/services/PaymentAggregator.h"

namespace services {

class FakePaymentAggregator : public PaymentAggregator {
 public:
  void createPayment(const foundation::Value& charge, std::shared_ptr<void> presenter, const std::string& urlScheme,
                     Completion completion) override;
  bool handleOpenURL(const std::string& url) override;

  void scriptOutcome(PaymentOutcome outcome);
  void setHandlesURLs(bool handles);
  bool hasPendingPayment() const;
  // Ends the waiting payment; false when none waits.
  bool finish(PaymentOutcome outcome);

  CallLog calls;

 private:
  mutable std::mutex mutex_;
  std::deque<PaymentOutcome> outcomes_;
  std::optional<Completion> pending_;
  std::shared_ptr<void> presenter_;
  bool handlesURLs_ = false;
};

}  // namespace services
