/*
 * Takes JPEG work off the main queue: a subscription hops to the serial queue to encode, then back
 * to the main queue to deliver. One atomic flag per subscription, set by its disposable, is read
 * on both hops and by the encoder.
 */
#include "account/KWLAuthPictureEncoding.h"

#include <atomic>

#include "platform/foundation/DispatchQueue.h"
#include "platform/net/HttpRequest.h"

foundation::DispatchQueue& kwl_authPictureQueue() {
  static auto* queue = new foundation::SerialQueue("com.qtx.qtx.authpictures");
  return *queue;
}

rx::Signal<std::shared_ptr<const KWLAuthJpegParts>> kwl_authJpegParts(
    std::function<KWLAuthJpegParts(const std::function<bool()>& stopped)> encode) {
  using Parts = std::shared_ptr<const KWLAuthJpegParts>;
  return rx::Signal<Parts>::create([encode](const std::shared_ptr<rx::Observer<Parts>>& o) -> rx::DisposablePtr {
    auto disposed = std::make_shared<std::atomic<bool>>(false);
    kwl_authPictureQueue().async([encode, o, disposed] {
      if (disposed->load()) return;
      auto parts = std::make_shared<const KWLAuthJpegParts>(encode([disposed] { return disposed->load(); }));
      foundation::mainQueue().async([o, disposed, parts = Parts(std::move(parts))] {
        // Tested again because disposal can come while this block waits its turn; parts that are
        // already encoded are then dropped.
        if (disposed->load()) return;
        o->sendNext(parts);
        o->sendCompleted();
      });
    });
    return rx::Disposable::make([disposed] { disposed->store(true); });
  });
}

void kwl_addAuthJpegParts(net::MultipartForm& form, const KWLAuthJpegParts& parts) {
  for (const auto& [name, jpeg] : parts) form.addFileData(name, "image.jpeg", "image/jpeg", jpeg);
}
