#pragma once
// The key table of one model class: for each property its name, the JSON key or dotted
// key path that fills it, and how the value is converted. Include this only in model
// sources; model headers need KWLBaseModel.h alone.
//
// Conversions, by the member's type (a JSON null or an unusable value leaves it empty):
//   std::optional<std::string>   text; a number becomes its decimal text
//   std::optional<std::int64_t>  number; a real is truncated, a text spelling a number is read
//   std::optional<double>        number; a text spelling a number is read
//   std::optional<bool>          number read as a flag (non-zero is true), or a JSON boolean
//   std::optional<WallTime>      server date text (KWLServerDateFormatter)
//   std::optional<std::vector<std::string>>  list of texts; other members are dropped
//   std::shared_ptr<M>           nested model; a value that is not a dictionary gives an empty M
//   std::optional<std::vector<std::shared_ptr<M>>>  one M per list element
// and by the method used: url() keeps a text only when it is a valid URL; list() and
// dictionary() keep a JSON list or dictionary unchanged, in a std::shared_ptr<const Value>.
//
// Built once per class (a function-local static); read-only afterwards, so any thread.
#include "platform/foundation/Json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "models/base/KWLBaseModel.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"

namespace kwl_model {

// Conversions of one raw JSON value (never null here).
std::optional<std::string> toText(const foundation::Value& v);
std::optional<std::int64_t> toInteger(const foundation::Value& v);
std::optional<double> toReal(const foundation::Value& v);
std::optional<bool> toFlag(const foundation::Value& v);
std::optional<foundation::WallTime> toDate(const foundation::Value& v);
std::optional<std::string> toURL(const foundation::Value& v);
std::optional<std::vector<std::string>> toTexts(const foundation::Value& v);
// Whether a text is an absolute or relative URL the platform would accept: no spaces,
// no characters outside RFC 3986, well-formed percent escapes, non-empty.
bool isValidURL(std::string_view text);
// The server form of a date.
std::string dateText(foundation::WallTime date);

template <class>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Class = C;
  using Type = T;
};

template <class T>
struct IsModelPtr : std::false_type {};
template <class M>
struct IsModelPtr<std::shared_ptr<M>> : std::is_base_of<KWLBaseModel, M> {};

template <class T>
struct IsModelList : std::false_type {};
template <class M>
struct IsModelList<std::optional<std::vector<std::shared_ptr<M>>>> : std::is_base_of<KWLBaseModel, M> {
  using Model = M;
};

template <class T>
void convert(T& out, const foundation::Value& v) {
  if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    out = toText(v);
  } else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) {
    out = toInteger(v);
  } else if constexpr (std::is_same_v<T, std::optional<double>>) {
    out = toReal(v);
  } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
    out = toFlag(v);
  } else if constexpr (std::is_same_v<T, std::optional<foundation::WallTime>>) {
    out = toDate(v);
  } else if constexpr (std::is_same_v<T, std::optional<std::vector<std::string>>>) {
    out = toTexts(v);
  } else if constexpr (IsModelPtr<T>::value) {
    auto model = std::make_shared<typename T::element_type>();
    model->setKeyValues(v);  // not a dictionary: stays empty
    out = std::move(model);
  } else if constexpr (IsModelList<T>::value) {
    if (!v.is_array()) {
      out.reset();
      return;
    }
    out = KWLBaseModel::objectArrayWithKeyValuesArray<typename IsModelList<T>::Model>(v);
  } else {
    static_assert(sizeof(T) == 0, "no conversion for this property type");
  }
}

// A value from an archive (archivedValues): nested models were written under their property
// names, so they are read back by property name; every other value as convert reads it.
template <class T>
void convertArchived(T& out, const foundation::Value& v) {
  if constexpr (IsModelPtr<T>::value) {
    auto model = std::make_shared<typename T::element_type>();
    model->setArchivedValues(v);  // not a dictionary: stays empty
    out = std::move(model);
  } else if constexpr (IsModelList<T>::value) {
    if (!v.is_array()) {
      out.reset();
      return;
    }
    std::vector<std::shared_ptr<typename IsModelList<T>::Model>> models;
    models.reserve(v.size());
    for (const auto& element : v) {
      auto model = std::make_shared<typename IsModelList<T>::Model>();
      model->setArchivedValues(element);
      models.push_back(std::move(model));
    }
    out = std::move(models);
  } else {
    convert(out, v);
  }
}

template <class T>
foundation::Value write(const T& in, bool archive) {
  if constexpr (IsModelPtr<T>::value) {
    if (!in) return nullptr;
    return archive ? in->archivedValues() : in->keyValues();
  } else if constexpr (IsModelList<T>::value) {
    if (!in) return nullptr;
    foundation::Value list = foundation::Value::array();
    for (const auto& m : *in) list.push_back(m ? (archive ? m->archivedValues() : m->keyValues()) : foundation::Value());
    return list;
  } else if constexpr (std::is_same_v<T, std::optional<foundation::WallTime>>) {
    if (!in) return nullptr;
    return dateText(*in);
  } else if constexpr (std::is_same_v<T, std::shared_ptr<const foundation::Value>>) {
    if (!in) return nullptr;
    return *in;
  } else {
    if (!in) return nullptr;
    return foundation::Value(*in);
  }
}

}  // namespace kwl_model

class KWLModelTable {
 public:
  using Reader = void (*)(KWLBaseModel&, const foundation::Value&);
  using Clearer = void (*)(KWLBaseModel&);
  using Writer = foundation::Value (*)(const KWLBaseModel&, bool archive);

  struct Field {
    std::string property;
    std::string key;                // the JSON key or key path as written
    std::vector<std::string> path;  // its segments
    Reader read = nullptr;
    Clearer clear = nullptr;
    Writer write = nullptr;
    Reader readArchived = nullptr;  // reads the archive form; `read` when null
    // Takes the place of a JSON null before conversion (the class's value hook).
    std::optional<foundation::Value> nullValue;
  };

  // A property converted by its member's type; `key` defaults to the property name.
  template <auto Member>
  KWLModelTable& map(const char* property, const char* key = nullptr) {
    add(property, key, &readTyped<Member>, &clearMember<Member>, &writeMember<Member>);
    fields_.back().readArchived = &readArchivedTyped<Member>;
    return *this;
  }
  // A text property that holds only valid URLs.
  template <auto Member>
  KWLModelTable& url(const char* property, const char* key = nullptr) {
    return add(property, key, &readURL<Member>, &clearMember<Member>, &writeMember<Member>);
  }
  // A JSON list or dictionary kept unchanged (a value of another type is dropped).
  template <auto Member>
  KWLModelTable& list(const char* property, const char* key = nullptr) {
    return add(property, key, &readKind<Member, true>, &clearMember<Member>, &writeMember<Member>);
  }
  template <auto Member>
  KWLModelTable& dictionary(const char* property, const char* key = nullptr) {
    return add(property, key, &readKind<Member, false>, &clearMember<Member>, &writeMember<Member>);
  }
  // The last added property reads `value` where the server sends JSON null.
  KWLModelTable& nullAs(foundation::Value value);

  void fill(KWLBaseModel& model, const foundation::Value& dictionary) const;
  const Field* fieldForProperty(std::string_view property) const;
  const std::vector<Field>& fields() const { return fields_; }

 private:
  KWLModelTable& add(const char* property, const char* key, Reader read, Clearer clear, Writer write);

  template <auto Member>
  using Traits = kwl_model::MemberOf<decltype(Member)>;

  template <auto Member>
  static auto& member(KWLBaseModel& m) {
    return static_cast<typename Traits<Member>::Class&>(m).*Member;
  }
  template <auto Member>
  static void readTyped(KWLBaseModel& m, const foundation::Value& v) {
    kwl_model::convert(member<Member>(m), v);
  }
  template <auto Member>
  static void readArchivedTyped(KWLBaseModel& m, const foundation::Value& v) {
    kwl_model::convertArchived(member<Member>(m), v);
  }
  template <auto Member>
  static void readURL(KWLBaseModel& m, const foundation::Value& v) {
    member<Member>(m) = kwl_model::toURL(v);
  }
  template <auto Member, bool isList>
  static void readKind(KWLBaseModel& m, const foundation::Value& v) {
    auto& out = member<Member>(m);
    if (isList ? v.is_array() : v.is_object()) {
      out = std::make_shared<const foundation::Value>(v);
    } else {
      out.reset();
    }
  }
  template <auto Member>
  static void clearMember(KWLBaseModel& m) {
    member<Member>(m) = typename Traits<Member>::Type{};
  }
  template <auto Member>
  static foundation::Value writeMember(const KWLBaseModel& m, bool archive) {
    const auto& self = static_cast<const typename Traits<Member>::Class&>(m);
    return kwl_model::write(self.*Member, archive);
  }

  std::vector<Field> fields_;
  // Field indexes by the first segment of their key path: building a model walks the
  // dictionary once instead of looking every key up.
  std::unordered_map<std::string, std::vector<std::size_t>> byFirstKey_;
};
