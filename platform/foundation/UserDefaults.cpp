/*
 * Holds preferences in memory as one dictionary, read from a property list at construction. Typed
 * getters fetch a copy through object(), which takes the lock, and convert it after the lock is
 * released. Setters go through set() or remove(), which mark the dictionary dirty. Changes reach
 * the file only through synchronize(); destroying an instance saves nothing.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Json.h"
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace foundation {
namespace {

std::mutex& standardMutex() {
  static std::mutex m;
  return m;
}
std::unique_ptr<UserDefaults>& standardSlot() {
  // The pointer is never deleted, so the instance outlives static destruction and code running at
  // exit can still use it.
  static std::unique_ptr<UserDefaults>* slot = new std::unique_ptr<UserDefaults>;
  return *slot;
}
// Instances replaced by resetStandard stay alive: callers may still hold references.
std::vector<std::unique_ptr<UserDefaults>>& retired() {
  static auto* list = new std::vector<std::unique_ptr<UserDefaults>>;
  return *list;
}

}  // namespace

// load() takes no lock because no other thread can know the object yet.
UserDefaults::UserDefaults(std::string path) : path_(std::move(path)), values_(std::make_unique<Value>(Value::object())) { load(); }

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard() {
  std::lock_guard lock(standardMutex());
  auto& slot = standardSlot();
  if (!slot) {
    DataRoot& root = DataRoot::shared();
    slot = std::make_unique<UserDefaults>(joinPath(root.preferences(), root.bundleIdentifier() + ".plist"));
  }
  return *slot;
}

void UserDefaults::resetStandard() {
  std::lock_guard lock(standardMutex());
  // Moving out leaves the slot null, which makes the next standard() build a new instance. A
  // reference taken earlier keeps its own dictionary and path, and sees none of the new instance's
  // changes.
  if (standardSlot()) retired().push_back(std::move(standardSlot()));
}

void UserDefaults::load() {
  if (!fileExists(path_)) return;
  auto bytes = readFile(path_);
  std::optional<Value> parsed;
  // An empty file counts as no preferences: it stays in place and nothing is logged.
  if (bytes && bytes->empty()) return;
  if (bytes) parsed = parsePropertyList(*bytes);
  if (parsed && parsed->is_object()) {
    (*values_) = std::move(*parsed);
    return;
  }
  // Reached when the read fails, the parse fails or the root is not a dictionary. Moving the file
  // keeps its content from being overwritten by a later synchronize().
  std::string aside = moveAside(path_);
  logWarning("UserDefaults", "unreadable preferences " + path_ + " moved aside to " +
                                 (aside.empty() ? std::string("(could not move)") : aside) + "; starting empty");
}

bool UserDefaults::hasKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return find((*values_), key) != nullptr;
}

std::optional<Value> UserDefaults::object(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* v = find((*values_), key);
  if (!v) return std::nullopt;
  // Copied while the lock is held, since v points into the dictionary and another thread's set()
  // or remove() could invalidate it.
  return *v;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
  auto v = object(key);
  if (!v) return std::nullopt;
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number_integer()) return std::to_string(v->get<std::int64_t>());
  if (v->is_number_float()) return v->dump();
  // Booleans, lists and dictionaries have no text form here.
  return std::nullopt;
}

std::int64_t UserDefaults::integer(std::string_view key) const {
  auto v = object(key);
  if (!v) return 0;
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float()) {
    // Truncated; a real beyond the 64-bit range (the file may hold any) saturates, NaN is 0.
    const double d = v->get<double>();
    if (std::isnan(d)) return 0;
    // As a double this constant rounds up to 2^63, one more than the largest int64, so >= is
    // needed: casting 2^63 itself would be undefined.
    if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
  }
  // Reads the leading number: "12abc" gives 12, "abc" gives 0, and values out of range saturate.
  if (v->is_string()) return std::strtoll(v->get_ref<const std::string&>().c_str(), nullptr, 10);
  return 0;
}

double UserDefaults::real(std::string_view key) const {
  auto v = object(key);
  if (!v) return 0;
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) return std::strtod(v->get_ref<const std::string&>().c_str(), nullptr);
  return 0;
}

bool UserDefaults::boolean(std::string_view key) const {
  auto v = object(key);
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  if (v->is_string()) {
    const auto& s = v->get_ref<const std::string&>();
    // Texts other than these spellings count by their leading integer, so "1" and "12px" are true
    // while "0" and "no" are false.
    return s == "YES" || s == "yes" || s == "true" || s == "TRUE" || std::strtol(s.c_str(), nullptr, 10) != 0;
  }
  return false;
}

std::optional<std::string> UserDefaults::data(std::string_view key) const {
  auto v = object(key);
  return v ? dataFromValue(*v) : std::nullopt;
}

std::optional<Value> UserDefaults::list(std::string_view key) const {
  auto v = object(key);
  if (!v || !v->is_array()) return std::nullopt;
  return v;
}

std::optional<Value> UserDefaults::dictionary(std::string_view key) const {
  auto v = object(key);
  // A date is also held as an object, so it has to be told apart from a real dictionary.
  if (!v || !v->is_object() || plistDateSeconds(*v)) return std::nullopt;
  return v;
}

std::vector<std::string> UserDefaults::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto it = (*values_).begin(); it != (*values_).end(); ++it) out.push_back(it.key());
  return out;
}

void UserDefaults::setString(std::string_view key, std::string value) { set(key, Value(std::move(value))); }
void UserDefaults::setInteger(std::string_view key, std::int64_t value) { set(key, Value(value)); }
void UserDefaults::setReal(std::string_view key, double value) { set(key, Value(value)); }
void UserDefaults::setBool(std::string_view key, bool value) { set(key, Value(value)); }

void UserDefaults::set(std::string_view key, Value value) {
  if (value.is_null() || value.is_discarded()) {
    // Called before the lock is taken: remove() locks the same non-recursive mutex and would
    // deadlock otherwise.
    remove(key);
    return;
  }
  std::lock_guard lock(mutex_);
  (*values_)[std::string(key)] = std::move(value);
  dirty_ = true;
}

void UserDefaults::setData(std::string_view key, std::string_view bytes) { set(key, dataValue(bytes)); }

void UserDefaults::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = (*values_).find(key);
  // Removing an absent key leaves dirty_ alone, so it causes no write.
  if (it == (*values_).end()) return;
  (*values_).erase(it);
  dirty_ = true;
}

Status UserDefaults::synchronize() {
  // Held throughout the write, so no change can slip in between writing the dictionary and
  // clearing dirty_, which would leave it unsaved.
  std::lock_guard lock(mutex_);
  if (!dirty_) return {};
  // Nulls inside lists or dictionaries cannot be kept in a property list; drop them
  // rather than lose the whole file.
  Status s = writePropertyList(path_, (*values_), PlistNulls::Drop, 0600);
  if (!s) {
    logError("UserDefaults", s.error().message);
    // dirty_ stays set on failure, so the next call tries again.
    return s;
  }
  dirty_ = false;
  return {};
}

}  // namespace foundation
