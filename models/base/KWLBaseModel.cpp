/*
 * Fills, reads and archives a model through the table its modelTable() returns, so that a subclass
 * supplies a table and no parsing code. Two naming schemes run through it: setKeyValues() and
 * keyValues() use the server's keys and dotted paths, while setValue(), archivedValues() and
 * setArchivedValues() use property names. The table splits each key once, when the field is added,
 * and fill() then goes from the members of a dictionary to the fields mapped under them.
 */
#include "models/base/KWLBaseModel.h"

#include "platform/foundation/Json.h"

#include "models/base/KWLModelTable.h"

KWLBaseModel::~KWLBaseModel() = default;

void KWLBaseModel::setKeyValues(const foundation::Value& dictionary) {
  if (!dictionary.is_object()) return;
  modelTable().fill(*this, dictionary);
}

void KWLBaseModel::setValue(const foundation::Value& value, std::string_view propertyName) {
  const auto* field = modelTable().fieldForProperty(propertyName);
  if (!field) {
    setValueForUndefinedKey(value, propertyName);
    return;
  }
  // A null clears the field here even if nullAs() gave it a replacement; the replacement is read
  // in fill().
  if (value.is_null() || value.is_discarded()) {
    field->clear(*this);
  } else {
    field->read(*this, value);
  }
}

void KWLBaseModel::setValueForUndefinedKey(const foundation::Value&, std::string_view) {}

foundation::Value KWLBaseModel::keyValues() const {
  foundation::Value out = foundation::Value::object();
  for (const auto& field : modelTable().fields()) {
    foundation::Value v = field.write(*this, false);
    if (v.is_null()) continue;
    // For the path "settings_json", "preferred_language" the loop steps into the first part,
    // creating it as an object if needed, and the last part then receives the value.
    foundation::Value* at = &out;
    for (std::size_t i = 0; i + 1 < field.path.size(); ++i) {
      foundation::Value& next = (*at)[field.path[i]];
      if (!next.is_object()) next = foundation::Value::object();
      at = &next;
    }
    (*at)[field.path.back()] = std::move(v);
  }
  return out;
}

// Archives are flat and keyed by property name, so a changed server key does not affect them, but
// a renamed property does: setArchivedValues() skips names it cannot find.
foundation::Value KWLBaseModel::archivedValues() const {
  foundation::Value out = foundation::Value::object();
  for (const auto& field : modelTable().fields()) {
    foundation::Value v = field.write(*this, true);
    if (!v.is_null()) out[field.property] = std::move(v);
  }
  return out;
}

void KWLBaseModel::setArchivedValues(const foundation::Value& archive) {
  if (!archive.is_object()) return;
  for (auto it = archive.begin(); it != archive.end(); ++it) {
    const auto* field = modelTable().fieldForProperty(it.key());
    if (!field || it->is_null()) continue;
    // An archived nested model was written by property names; read it back the same way.
    const auto read = field->readArchived ? field->readArchived : field->read;
    if (read == nullptr) continue;
    read(*this, *it);
  }
}

std::size_t KWLBaseModel::listSize(const foundation::Value& list) { return list.is_array() ? list.size() : 0; }

const foundation::Value& KWLBaseModel::listElement(const foundation::Value& list, std::size_t index) {
  return list[index];
}

// ---- KWLModelTable

KWLModelTable& KWLModelTable::add(const char* property, const char* key, Reader read, Clearer clear, Writer write) {
  Field field;
  field.property = property;
  field.key = key ? key : property;
  std::string_view rest = field.key;
  // A key without a dot gives one part, so path is never empty and front() and back() are valid.
  while (true) {
    auto dot = rest.find('.');
    field.path.emplace_back(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  field.read = read;
  field.clear = clear;
  field.write = write;
  // The size before the push is the new field's index.
  byFirstKey_[field.path.front()].push_back(fields_.size());
  fields_.push_back(std::move(field));
  return *this;
}

KWLModelTable& KWLModelTable::nullAs(foundation::Value value) {
  if (!fields_.empty()) fields_.back().nullValue = std::move(value);
  return *this;
}

void KWLModelTable::fill(KWLBaseModel& model, const foundation::Value& dictionary) const {
  for (auto member = dictionary.begin(); member != dictionary.end(); ++member) {
    auto found = byFirstKey_.find(member.key());
    if (found == byFirstKey_.end()) continue;  // a key no property maps
    for (const std::size_t index : found->second) {
      const Field& field = fields_[index];
      const foundation::Value* raw = &*member;
      // A missing step or a parent that is no object leaves raw null, and the field keeps its
      // value; a JSON null at the end of the path is what clears it or reads its replacement.
      for (std::size_t i = 1; raw && i < field.path.size(); ++i) {
        if (!raw->is_object()) {
          raw = nullptr;
          break;
        }
        auto it = raw->find(field.path[i]);
        raw = it == raw->end() ? nullptr : &*it;
      }
      if (!raw) continue;
      if (raw->is_null()) {
        if (field.nullValue) {
          field.read(model, *field.nullValue);
        } else {
          field.clear(model);
        }
        continue;
      }
      field.read(model, *raw);
    }
  }
}

// The first match wins, should two fields share a property name.
const KWLModelTable::Field* KWLModelTable::fieldForProperty(std::string_view property) const {
  for (const auto& field : fields_) {
    if (field.property == property) return &field;
  }
  return nullptr;
}
