/*
 * Holds secrets in memory as a two-level object, service then account, loaded from a property list
 * at construction and written back whole after a change. A mutex in each instance guards its
 * lookups and changes, while a separate one guards the shared instance, which is made on first use
 * from the DataRoot path in force at that moment.
 */
#include "platform/foundation/Keychain.h"

#include "platform/foundation/Json.h"
#include <vector>

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace foundation {
namespace {
std::mutex& sharedMutex() {
  static std::mutex m;
  return m;
}
std::unique_ptr<Keychain>& sharedSlot() {
  static auto* slot = new std::unique_ptr<Keychain>;
  return *slot;
}
// Keeps replaced shared instances alive, because callers may still hold references that shared()
// returned.
std::vector<std::unique_ptr<Keychain>>& retired() {
  static auto* list = new std::vector<std::unique_ptr<Keychain>>;
  return *list;
}
}  // namespace

Keychain::Keychain(std::string path) : path_(std::move(path)), items_(std::make_unique<Value>(Value::object())) {
  if (!fileExists(path_)) return;
  auto bytes = readFile(path_);
  // An empty file means no items and is left in place.
  if (bytes && bytes->empty()) return;
  std::optional<Value> parsed;
  if (bytes) parsed = parsePropertyList(*bytes);
  if (parsed && parsed->is_object()) {
    (*items_) = std::move(*parsed);
    return;
  }
  // Moving the file away keeps the next save from overwriting its contents.
  std::string aside = moveAside(path_);
  logWarning("Keychain", "unreadable keychain " + path_ + " moved aside to " +
                             (aside.empty() ? std::string("(could not move)") : aside) + "; starting empty");
}

Keychain::~Keychain() = default;

Keychain& Keychain::shared() {
  std::lock_guard lock(sharedMutex());
  if (!sharedSlot()) sharedSlot() = std::make_unique<Keychain>(DataRoot::shared().keychain());
  return *sharedSlot();
}

void Keychain::resetShared() {
  std::lock_guard lock(sharedMutex());
  if (sharedSlot()) retired().push_back(std::move(sharedSlot()));
}

std::optional<std::string> Keychain::password(std::string_view service, std::string_view account) const {
  std::lock_guard lock(mutex_);
  const Value* s = find((*items_), service);
  const Value* a = s ? find(*s, account) : nullptr;
  if (!a) return std::nullopt;
  // Data is the form setPassword writes; a plain string is accepted too, and another type counts
  // as no password.
  if (auto d = dataFromValue(*a)) return d;
  if (a->is_string()) return a->get<std::string>();
  return std::nullopt;
}

Status Keychain::setPassword(std::string_view service, std::string_view account, std::string_view secret) {
  std::lock_guard lock(mutex_);
  Value& s = (*items_)[std::string(service)];
  // A new service starts as null, and an entry of the wrong type is replaced, so the account can
  // be added below.
  if (!s.is_object()) s = Value::object();
  s[std::string(account)] = dataValue(secret);
  return save();
}

Status Keychain::removePassword(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  auto s = (*items_).find(service);
  if (s == (*items_).end() || !s->is_object()) return {};
  auto a = s->find(account);
  if (a == s->end()) return {};
  s->erase(a);
  // The service goes with its last account, so no empty object is left behind.
  if (s->empty()) (*items_).erase(s);
  return save();
}

// The caller holds mutex_, since items_ is read here without locking. On failure the change stays
// in memory and the error goes back to the caller. Mode 0600 limits the file to its owner.
Status Keychain::save() {
  Status st = writePropertyList(path_, (*items_), PlistNulls::Drop, 0600);
  if (!st) logError("Keychain", st.error().message);
  return st;
}

}  // namespace foundation
