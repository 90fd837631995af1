/*
 * Holds the store the program shares and builds a default one whose back end refuses everything.
 * That default still has a queue file under the data root.
 */
#include "platform/services/InAppStore.h"

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/services/LocalInAppStore.h"
#include "platform/services/SharedService.h"

namespace services {

namespace {

// Without a back end every products request and charge fails: the program installs the
// store of its server at launch.
class NoStoreBackend : public StoreBackend {
 public:
  // Answers before returning, on the caller's thread, and calls `completion` unchecked: it must
  // not be empty.
  void products(const std::vector<std::string>&, InAppStore::ProductsCompletion completion) override {
    completion(foundation::Error{kStoreErrorDomain, static_cast<int>(StoreErrorCode::ClientInvalid), "no store"});
  }
  void charge(const std::string&, const StorePayment&, ChargeCompletion completion) override {
    completion(foundation::Error{kStoreErrorDomain, static_cast<int>(StoreErrorCode::ClientInvalid), "no store"});
  }
};

SharedService<InAppStore>& holder() {
  // The data root is read when this factory runs, not when the holder is made, so the root has to
  // be settled before a default store is built.
  static SharedService<InAppStore> instance([] {
    return std::make_shared<LocalInAppStore>(
        std::make_shared<NoStoreBackend>(),
        foundation::joinPath(foundation::DataRoot::shared().root(), "Library/store-queue.json"));
  });
  return instance;
}

}  // namespace

std::shared_ptr<InAppStore> InAppStore::shared() { return holder().get(); }
void InAppStore::setShared(std::shared_ptr<InAppStore> store) { holder().set(std::move(store)); }
void InAppStore::resetShared() { holder().reset(); }

}  // namespace services
