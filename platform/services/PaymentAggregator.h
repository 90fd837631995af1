#pragma once
// The payment aggregator: pays a charge object that the server issued (Alipay, WeChat
// Pay), may leave the app for the paying app and comes back through a URL with the
// app's return scheme. Every payment reports exactly once, on the main queue, a result
// text: "success", "cancel", or another text for a failure (with the error when known).
// Any thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace services {

inline constexpr const char* kPaymentResultSuccess = "success";
inline constexpr const char* kPaymentResultCancel = "cancel";
inline constexpr const char* kPaymentResultFail = "fail";
inline constexpr const char* kPaymentResultInvalid = "invalid";

enum class PaymentErrorCode { Unknown = 0, InvalidCharge = 1, InvalidScheme = 2, PaymentInProgress = 3, Failed = 4 };
inline constexpr const char* kPaymentErrorDomain = "services.payment";

struct PaymentOutcome {
  std::string result;
  std::optional<foundation::Error> error;
};

class PaymentAggregator {
 public:
  using Completion = std::function<void(const PaymentOutcome&)>;
  virtual ~PaymentAggregator() = default;

  // `presenter` (may be null) is held until the payment ends; `urlScheme` is the app's
  // return scheme.
  virtual void createPayment(const foundation::Value& charge, std::shared_ptr<void> presenter,
                             const std::string& urlScheme, Completion completion) = 0;
  // A URL that opened the app; true when it finished a payment of this aggregator.
  virtual bool handleOpenURL(const std::string& url) = 0;

  static std::shared_ptr<PaymentAggregator> shared();
  static void setShared(std::shared_ptr<PaymentAggregator> aggregator);
  static void resetShared();
};

}  // namespace services
