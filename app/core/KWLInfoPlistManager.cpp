#include "app/core/KWLInfoPlistManager.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Json.h"

#include "app/core/KWLConfigurationFile.h"

struct KWLInfoPlistManager::Impl {
  foundation::Value dict = foundation::Value::object();
};

namespace {
std::mutex& slotMutex() {
  static std::mutex m;
  return m;
}
KWLInfoPlistManager*& slot() {
  static KWLInfoPlistManager* instance = nullptr;
  return instance;
}
}  // namespace

KWLInfoPlistManager::KWLInfoPlistManager() : impl_(new Impl) {
  if (auto section = KWLConfigurationFile::shared().section("info_plist")) impl_->dict = std::move(*section);
}

KWLInfoPlistManager::~KWLInfoPlistManager() { delete impl_; }

KWLInfoPlistManager& KWLInfoPlistManager::sharedInstance() {
  std::lock_guard lock(slotMutex());
  if (!slot()) slot() = new KWLInfoPlistManager;
  return *slot();
}

void KWLInfoPlistManager::reloadForTesting() {
  std::lock_guard lock(slotMutex());
  // The old instance may still be referenced by a caller: it is kept, not freed.
  static auto* retired = new std::vector<std::unique_ptr<KWLInfoPlistManager>>;
  if (slot()) retired->emplace_back(slot());
  slot() = new KWLInfoPlistManager;
}

const foundation::Value& KWLInfoPlistManager::infoPlistDict() const { return impl_->dict; }

std::optional<std::string> KWLInfoPlistManager::text(std::string_view key) const {
  auto value = foundation::textAt(impl_->dict, key);
  if (value && !value->empty()) return value;
  // The version the program was built as, when the configuration names none.
  if (key == CFBundleShortVersionString) return std::string(KWL_APP_VERSION);
  if (key == CFBundleVersion) return std::string(KWL_APP_BUILD_NUMBER);
  return value;
}

std::string KWLInfoPlistManager::bundleName() const {
  auto name = text(CFBundleName);
  return name && !name->empty() ? *name : std::string("kwl");
}
