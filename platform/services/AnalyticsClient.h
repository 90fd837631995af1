#pragma once
// The analytics client: a session started with an app key and a channel, named events
// and page-view begin/end events named by the screen. Any thread.
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/Value.h"

namespace services {

class AnalyticsClient {
 public:
  virtual ~AnalyticsClient() = default;

  virtual void start(const std::string& appKey, const std::string& channel) = 0;
  // `attributes` is a dictionary of text or number values, or null.
  virtual void event(const std::string& name, const foundation::Value& attributes) = 0;
  virtual void beginLogPageView(const std::string& page) = 0;
  virtual void endLogPageView(const std::string& page) = 0;

  // The process-wide client (a LocalAnalyticsClient unless a test set another).
  static std::shared_ptr<AnalyticsClient> shared();
  static void setShared(std::shared_ptr<AnalyticsClient> client);
  static void resetShared();
};

}  // namespace services
