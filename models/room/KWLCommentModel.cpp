/*
 * Loads a room line's fields through a key table and interprets them on demand: the type text
 * becomes a number, the speed gets a fallback, and the extra part is searched by path. extraNumber
 * and extraText both find their value with extraValue, then apply their own type rules.
 */
#include "models/room/KWLCommentModel.h"

#include "platform/foundation/Json.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "models/base/KWLModelTable.h"
#include "models/room/KWLCommentUserModel.h"

KWLCommentModel::KWLCommentModel() = default;
KWLCommentModel::~KWLCommentModel() = default;

const KWLModelTable& KWLCommentModel::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    // The extra part is kept as a raw value, not a typed model, so that extraValue can walk it
    // later.
    t.map<&KWLCommentModel::commentBody_>("commentBody", "body")
        .map<&KWLCommentModel::commentTypeStr_>("commentTypeStr", "type")
        .map<&KWLCommentModel::commentTimeOffset_>("commentTimeOffset", "time_offset")
        .dictionary<&KWLCommentModel::commentExtra_>("commentExtra", "extra")
        .map<&KWLCommentModel::commentSpeed_>("commentSpeed", "rolling_speed")
        .map<&KWLCommentModel::commentUser_>("commentUser", "user")
        .map<&KWLCommentModel::commentToUser_>("commentToUser", "to_user");
    return t;
  }();
  return table;
}

double KWLCommentModel::commentSpeed() const {
  // The finite test is needed for infinity, which would pass the comparison with 0.
  // storedCommentSpeed() still returns the unchecked value.
  if (commentSpeed_ && std::isfinite(*commentSpeed_) && *commentSpeed_ > 0) return *commentSpeed_;
  return 50;
}

KWLCommentType KWLCommentModel::commentType() const {
  if (!commentTypeStr_) return KWLCommentTypeNone;
  // Whole texts are compared, so "sponsor_broadcast" can't catch "sponsor_broadcast_clicent" and
  // the order of the entries doesn't matter.
  static constexpr std::pair<std::string_view, KWLCommentType> kTypes[] = {
      {"text", KWLCommentTypeText},
      {"sponsor_broadcast", KWLCommentTypeSponsor},
      {"sponsor_broadcast_clicent", KWLCommentTypeSponsorClient},
      {"system", KWLCommentTypeSystem},
      {"warn_broadcast", KWLCommentTypeWarn},
      {"notify", KWLCommentTypeNotify},
      {"public", KWLCommentTypePublic},
      {"fixed_position_notify", KWLCommentTypeFixedPosition},
      {"charge", KWLCommentTypeCharge},
  };
  for (const auto& [text, type] : kTypes) {
    if (*commentTypeStr_ == text) return type;
  }
  // A type text not listed is treated as an ordinary comment; only a missing one gives
  // KWLCommentTypeNone.
  return KWLCommentTypeText;
}

// The pointer refers into the extra dictionary and must not be used after that dictionary is
// released. An empty path yields the whole dictionary.
const foundation::Value* KWLCommentModel::extraValue(const char* keyPath) const {
  if (!commentExtra_ || !commentExtra_->is_object()) return nullptr;
  const foundation::Value* node = commentExtra_.get();
  std::string_view path(keyPath);
  while (!path.empty()) {
    // For "gift.id" the first round looks up "gift" and leaves "id"; the second finds no dot,
    // takes the rest as the key and ends the loop.
    const auto dot = path.find('.');
    const std::string key(path.substr(0, dot));
    if (!node->is_object()) return nullptr;
    auto it = node->find(key);
    // A JSON null counts as missing, at the end of a path as well as midway.
    if (it == node->end() || it->is_null()) return nullptr;
    node = &*it;
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  }
  return node;
}

std::optional<double> KWLCommentModel::extraNumber(const char* keyPath) const {
  const auto* v = extraValue(keyPath);
  if (!v) return std::nullopt;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) {
    const std::string& s = v->get_ref<const std::string&>();
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    // The whole text must be a number: "12.5" gives 12.5, but "12px" stops before its end, an
    // empty text consumes nothing, and "inf" is not finite, so all three give nullopt.
    if (end != s.c_str() && *end == '\0' && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

std::optional<std::string> KWLCommentModel::extraText(const char* keyPath) const {
  const auto* v = extraValue(keyPath);
  // Numbers are not turned into text: a stored 5 gives nullopt here, though extraNumber accepts
  // both 5 and "5".
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}
