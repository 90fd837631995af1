#pragma once
// One line of live-room activity: a typed comment, gift line, notice, warning, banner
// notice or paid comment, as the activity poll sends it or a room screen makes it. The
// type string maps to a type number that every room view routes on. The styled line and
// its height are built once by the room's line builder (KWLCommentModel+KWLLine.h) and
// cached here. Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"
#include "platform/ui/AttributedString.h"

class KWLCommentUserModel;

// Type numbers of a comment line.
enum KWLCommentType : unsigned long {
  KWLCommentTypeText = 0,
  KWLCommentTypeSponsor = 1,         // "sponsor_broadcast": a gift event, never a list line
  KWLCommentTypeSponsorClient = 2,   // "sponsor_broadcast_clicent": a gift line made on the device
  KWLCommentTypeSystem = 4,          // "system", optionally with a link
  KWLCommentTypeWarn = 5,            // "warn_broadcast"
  KWLCommentTypeNotify = 6,          // "notify"
  KWLCommentTypePublic = 7,          // "public": the broadcast-wide banner
  KWLCommentTypeFixedPosition = 8,   // "fixed_position_notify": the user-enter banner
  KWLCommentTypeCharge = 9,          // "charge": a paid comment
  KWLCommentTypeNone = 10,           // no "type": nothing is rendered
};

class KWLCommentModel : public KWLBaseModel {
 public:
  KWLCommentModel();
  ~KWLCommentModel() override;
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::string>, commentBody)           // "body"
  KWL_READONLY_PROPERTY(std::optional<std::string>, commentTypeStr)        // "type"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, commentTimeOffset)    // "time_offset", ms
  KWL_READONLY_PROPERTY(std::shared_ptr<const foundation::Value>, commentExtra)  // "extra"
  KWL_PROPERTY(std::shared_ptr<KWLCommentUserModel>, commentUser, setCommentUser)      // "user"
  KWL_PROPERTY(std::shared_ptr<KWLCommentUserModel>, commentToUser, setCommentToUser)  // "to_user"
  KWL_PROPERTY(std::shared_ptr<ui::AttributedString>, commentAttributedString, setCommentAttributedString)
  KWL_PROPERTY(double, commentHeight, setCommentHeight)
  KWL_PROPERTY(std::optional<std::string>, commentSkipURL, setCommentSkipURL)

  // Points per second of a paid danmaku line: the stored "rolling_speed" when it is a
  // positive finite number, else 50.
  double commentSpeed() const;
  void setCommentSpeed(std::optional<double> speed) { commentSpeed_ = speed; }
  std::optional<double> storedCommentSpeed() const { return commentSpeed_; }

  // The type number, computed from the type string on every read (exact, case-sensitive).
  KWLCommentType commentType() const;
  const std::optional<std::string>& systemSkipURL() const { return commentSkipURL(); }

  // A value of the extra dictionary by dotted key path, or nullptr.
  const foundation::Value* extraValue(const char* keyPath) const;
  // A number of the extra dictionary (a number, or a text spelling one), if any.
  std::optional<double> extraNumber(const char* keyPath) const;
  // A text of the extra dictionary, if any.
  std::optional<std::string> extraText(const char* keyPath) const;

 private:
  std::optional<double> commentSpeed_;  // "rolling_speed"
};
