#include "platform/services/PaymentAggregator.h"

#include "platform/services/LocalPaymentAggregator.h"
#include "platform/services/SharedService.h"

namespace services {

namespace {
SharedService<PaymentAggregator>& holder() {
  static auto* h = new SharedService<PaymentAggregator>(
      [] { return std::make_shared<LocalPaymentAggregator>(foundation::Value::object()); });
  return *h;
}
}  // namespace

std::shared_ptr<PaymentAggregator> PaymentAggregator::shared() { return holder().get(); }
void PaymentAggregator::setShared(std::shared_ptr<PaymentAggregator> aggregator) { holder().set(std::move(aggregator)); }
void PaymentAggregator::resetShared() { holder().reset(); }

}  // namespace services
