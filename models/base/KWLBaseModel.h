#pragma once
// Base of every server model. Each model class has one key table (KWLModelTable, built
// once per class) that maps its properties to JSON keys or dotted key paths and says how
// each value is converted. Building a model reads the table's keys from a dictionary;
// keys the table does not map are ignored, and so is a value set by an unknown property
// name. Bad values from the server leave the property empty; nothing here throws.
//
// Property accessors are declared with KWL_PROPERTY / KWL_READONLY_PROPERTY below.
// Threads: a model belongs to the thread that uses it (in practice the main queue); the
// key tables are built once, thread-safely, and then only read.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

class KWLModelTable;

// A read-write property: `name()` and `Setter(v)`, stored in `name_`. Leaves access public.
#define KWL_PROPERTY(Type, name, Setter)                  \
 private:                                                 \
  Type name##_{};                                         \
                                                          \
 public:                                                  \
  const Type& name() const { return name##_; }            \
  void Setter(Type value) { name##_ = std::move(value); }

// A property that only the key table fills: `name()`, stored in `name_`. Leaves access public.
#define KWL_READONLY_PROPERTY(Type, name)      \
 private:                                      \
  Type name##_{};                              \
                                               \
 public:                                       \
  const Type& name() const { return name##_; }

class KWLBaseModel {
 public:
  KWLBaseModel() = default;
  KWLBaseModel(const KWLBaseModel&) = default;
  KWLBaseModel& operator=(const KWLBaseModel&) = default;
  virtual ~KWLBaseModel();

  // The class's key table.
  virtual const KWLModelTable& modelTable() const = 0;

  // Fills every mapped property that `dictionary` supplies (a JSON null empties it);
  // a value that is not a dictionary changes nothing.
  void setKeyValues(const foundation::Value& dictionary);
  // Sets one property by its name, converted as the key table says; a JSON null empties
  // it; an unknown name goes to setValueForUndefinedKey.
  void setValue(const foundation::Value& value, std::string_view propertyName);
  // Drops the value: unknown keys are never an error.
  virtual void setValueForUndefinedKey(const foundation::Value& value, std::string_view key);

  // The mapped properties that hold a value, under their JSON keys (key paths nest).
  foundation::Value keyValues() const;
  // The properties that hold a value under their own property names (the archive form),
  // and the reverse, through setValue.
  foundation::Value archivedValues() const;
  void setArchivedValues(const foundation::Value& archive);

  // A new model built from a dictionary; nullptr for an absent value or JSON null; an
  // empty model for a value of another type.
  template <class M>
  static std::shared_ptr<M> objectWithKeyValues(const foundation::Value* value) {
    if (!value || foundation::isNull(*value)) return nullptr;
    auto model = std::make_shared<M>();
    model->setKeyValues(*value);
    return model;
  }
  template <class M>
  static std::shared_ptr<M> objectWithKeyValues(const foundation::Value& value) {
    return objectWithKeyValues<M>(&value);
  }
  // One model per element of a list, in order (an element that is not a dictionary gives
  // an empty model); an empty list for a value that is not a list.
  template <class M>
  static std::vector<std::shared_ptr<M>> objectArrayWithKeyValuesArray(const foundation::Value& list) {
    std::vector<std::shared_ptr<M>> out;
    const std::size_t n = listSize(list);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      auto model = std::make_shared<M>();
      model->setKeyValues(listElement(list, i));
      out.push_back(std::move(model));
    }
    return out;
  }

 private:
  static std::size_t listSize(const foundation::Value& list);
  static const foundation::Value& listElement(const foundation::Value& list, std::size_t index);
};
