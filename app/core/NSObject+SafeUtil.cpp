/*
 * Reads and edits JSON lists and dictionaries so that a wrong type, a missing value or an index
 * out of range leads to a fallback value or no added element. The functions that add something
 * first pass their container through ensureList or ensureDictionary. Shuffling draws its indices
 * from kwl_random32.
 */
#include "app/core/NSObject+SafeUtil.h"

#include <sys/random.h>

#include <random>

#include "platform/foundation/Json.h"

using foundation::Value;

std::uint32_t kwl_random32() {
  std::uint32_t r = 0;
  // A failed or short read falls through to a generator seeded per thread, so the caller still
  // gets a number and threads share no generator state.
  if (getrandom(&r, sizeof r, 0) == static_cast<ssize_t>(sizeof r)) return r;
  static thread_local std::mt19937 fallback{std::random_device{}()};
  return static_cast<std::uint32_t>(fallback());
}

std::optional<Value> kwl_safeObjectAtIndex(const Value& array, std::size_t index) {
  if (!array.is_array() || index >= array.size()) return std::nullopt;
  return array[index];
}

Value kwl_safeObjectAtIndex(const Value& array, std::size_t index, const Value& placeholder) {
  auto v = kwl_safeObjectAtIndex(array, index);
  return v ? *v : placeholder;
}

Value kwl_uniqueArray(const Value& array) {
  Value out = Value::array();
  if (!array.is_array()) return out;
  for (const Value& element : array) {
    // Searching the kept elements needs only equality, not ordering or hashing, but the cost grows
    // with the square of the length.
    if (std::find(out.begin(), out.end(), element) == out.end()) out.push_back(element);
  }
  return out;
}

Value kwl_randomArray(const Value& array) {
  if (!array.is_array()) return Value::array();
  Value out = array;
  // The test runs before the decrement takes effect, so i goes from size - 1 down to 1, and an
  // empty or one-element list never enters the body.
  for (std::size_t i = out.size(); i-- > 1;) {
    std::size_t j = kwl_random32() % (i + 1);
    std::swap(out[i], out[j]);
  }
  return out;
}

namespace {
// Null counts as a list not created yet and becomes an empty one; any other type is left untouched
// and gives false.
bool ensureList(Value& array) {
  if (array.is_null()) array = Value::array();
  return array.is_array();
}
bool ensureDictionary(Value& dictionary) {
  if (dictionary.is_null()) dictionary = Value::object();
  return dictionary.is_object();
}
}  // namespace

void kwl_safeAddObject(Value& array, const std::optional<Value>& object) {
  // The object is tested first, so a missing value does not turn a null array into an empty list.
  if (object && ensureList(array)) array.push_back(*object);
}

void kwl_uniqueAddObject(Value& array, const std::optional<Value>& object) {
  if (!object || !ensureList(array)) return;
  if (std::find(array.begin(), array.end(), *object) == array.end()) array.push_back(*object);
}

void kwl_safeAddNilObject(Value& array) {
  if (ensureList(array)) array.push_back(nullptr);
}

void kwl_safeInsertObject(Value& array, const std::optional<Value>& object, std::size_t index) {
  // An index equal to the size appends. A null array with index 3 is left as an empty list,
  // because ensureList runs before the range test.
  if (!object || !ensureList(array) || index > array.size()) return;
  array.insert(array.begin() + static_cast<std::ptrdiff_t>(index), *object);
}

Value kwl_safeObject(const std::optional<Value>& object) { return object ? *object : Value(nullptr); }
Value kwl_safeObject(const std::optional<std::string>& object) { return object ? Value(*object) : Value(nullptr); }

void kwl_safeSetObject(Value& dictionary, const std::optional<Value>& object, const std::optional<std::string>& key) {
  if (object && key && ensureDictionary(dictionary)) dictionary[*key] = *object;
}

void kwl_safeSetValue(Value& dictionary, const std::optional<Value>& value, const std::optional<std::string>& key) {
  kwl_safeSetObject(dictionary, value, key);
}

void kwl_safeSetNilObjectForKey(Value& dictionary, const std::optional<std::string>& key) {
  if (key && ensureDictionary(dictionary)) dictionary[*key] = nullptr;
}

void kwl_safeSetNilValueForKey(Value& dictionary, const std::optional<std::string>& key) {
  kwl_safeSetNilObjectForKey(dictionary, key);
}

void kwl_safeRemoveObjectForKey(Value& dictionary, const std::optional<std::string>& key) {
  // A null dictionary stays null here, since there is nothing to remove.
  if (key && dictionary.is_object()) dictionary.erase(*key);
}
