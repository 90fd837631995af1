// Out-of-line queue helpers for Signal.h.
#include "platform/foundation/DispatchQueue.h"
#include "platform/rx/Signal.h"

namespace rx::detail {

void post(foundation::DispatchQueue& queue, std::function<void()> task) { queue.async(std::move(task)); }

// The parameter hides any unqualified seconds(), so the conversion to a duration has to be written
// with its namespace.
void postAfterOnMain(double seconds, std::function<void()> task) {
  foundation::mainQueue().after(foundation::seconds(seconds), std::move(task));
}

}  // namespace rx::detail
