#pragma once
// Collection operations that tolerate a missing value, over JSON lists and dictionaries
// (foundation::Value) and over std::vector. A missing value is std::nullopt; the null
// object is a JSON null. None of them throws. Any thread, for collections the caller owns.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

// ---- Lists.
// The element, or nullopt when `array` is not a list or the index is at or past its end.
std::optional<foundation::Value> kwl_safeObjectAtIndex(const foundation::Value& array, std::size_t index);
foundation::Value kwl_safeObjectAtIndex(const foundation::Value& array, std::size_t index,
                                        const foundation::Value& placeholder);
// The elements in order, each one equal to an earlier one left out.
foundation::Value kwl_uniqueArray(const foundation::Value& array);
// A shuffled copy (Fisher-Yates with the system's random source).
foundation::Value kwl_randomArray(const foundation::Value& array);
// Appends; nothing for a missing value.
void kwl_safeAddObject(foundation::Value& array, const std::optional<foundation::Value>& object);
// Appends unless the value is missing or an equal one is already there.
void kwl_uniqueAddObject(foundation::Value& array, const std::optional<foundation::Value>& object);
// Appends the null object.
void kwl_safeAddNilObject(foundation::Value& array);
// Inserts at the index; nothing for a missing value or an index past the end.
void kwl_safeInsertObject(foundation::Value& array, const std::optional<foundation::Value>& object,
                          std::size_t index);

// The value, or the null object for a missing one: how optional values enter requests.
foundation::Value kwl_safeObject(const std::optional<foundation::Value>& object);
foundation::Value kwl_safeObject(const std::optional<std::string>& object);

// ---- Dictionaries.
// Stores the value under the key when both are present; otherwise nothing.
void kwl_safeSetObject(foundation::Value& dictionary, const std::optional<foundation::Value>& object,
                       const std::optional<std::string>& key);
void kwl_safeSetValue(foundation::Value& dictionary, const std::optional<foundation::Value>& value,
                      const std::optional<std::string>& key);
// Stores the null object under the key (nothing without a key).
void kwl_safeSetNilObjectForKey(foundation::Value& dictionary, const std::optional<std::string>& key);
void kwl_safeSetNilValueForKey(foundation::Value& dictionary, const std::optional<std::string>& key);
// Removes the key; nothing without one.
void kwl_safeRemoveObjectForKey(foundation::Value& dictionary, const std::optional<std::string>& key);

// ---- Vectors.
template <class T>
const T* kwl_safeObjectAtIndex(const std::vector<T>& array, std::size_t index) {
  return index < array.size() ? &array[index] : nullptr;
}
template <class T>
std::vector<T> kwl_uniqueArray(const std::vector<T>& array) {
  std::vector<T> out;
  for (const T& element : array) {
    bool seen = false;
    for (const T& kept : out) {
      if (kept == element) {
        seen = true;
        break;
      }
    }
    if (!seen) out.push_back(element);
  }
  return out;
}
// A uniform random 32-bit number from the system's source.
std::uint32_t kwl_random32();
template <class T>
std::vector<T> kwl_randomArray(std::vector<T> array) {
  for (std::size_t i = array.size(); i-- > 1;) {
    std::size_t j = kwl_random32() % (i + 1);
    std::swap(array[i], array[j]);
  }
  return array;
}
