#pragma once
// A sandbox payment aggregator. A charge must be a dictionary with the texts "id" and
// "channel" and a positive integer "amount"; otherwise the payment ends at once with
// "invalid". One payment at a time: a second one while another waits ends with "fail".
// Configuration {"result": text}: every valid payment ends with that text; without it a
// payment waits for the return URL "<scheme>://pay?result=<text>" (handleOpenURL) or for
// finishPending(). Events go to Library/Logs/payment.log (charge id, channel, amount,
// result; never the charge's credentials). Any thread; completions on the main queue.
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

#include "platform/services/PaymentAggregator.h"
#include "platform/services/ServiceLog.h"

namespace services {

class LocalPaymentAggregator : public PaymentAggregator {
 public:
  explicit LocalPaymentAggregator(const foundation::Value& configuration);

  void createPayment(const foundation::Value& charge, std::shared_ptr<void> presenter, const std::string& urlScheme,
                     Completion completion) override;
  bool handleOpenURL(const std::string& url) override;

  // The aggregator's notice to the merchant's server that a charge ended (charge id,
  // result text), sent before the app learns the result; none by default.
  using SettlementNotifier = std::function<void(const std::string& chargeId, const std::string& result)>;
  void setSettlementNotifier(SettlementNotifier notifier);

  bool hasPendingPayment() const;
  // Ends the waiting payment with `result` (as the sandbox's pay and cancel buttons do).
  bool finishPending(const std::string& result);

 private:
  struct Pending {
    std::string chargeId;
    std::string scheme;
    std::shared_ptr<void> presenter;
    Completion completion;
  };
  void finish(Pending pending, PaymentOutcome outcome);

  std::optional<std::string> configuredResult_;
  SettlementNotifier notifier_;
  mutable std::mutex mutex_;
  std::optional<Pending> pending_;
  ServiceLog log_;
};

}  // namespace services
