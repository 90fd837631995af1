#pragma once
// Keeps a picture of a precious gift's moment on the broadcaster's live screen: when the
// gift animation announces the moment ("KWLBegainAutoScreenShotsNotification") and the
// user's switch is on and the photo library is authorised, it draws every visible window,
// in window order, into one image of the main screen's size at its scale, saves it to the
// saved-photos album as PNG, and after a successful save adds an amber system comment to
// the room's comment list. Only a room whose comment list is on screen keeps pictures. No
// prompt is ever shown. Main queue only.
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"

class KWLCommentModel;
class KWLCommentTableViewController;
namespace ui {
class Image;
}

// The user-defaults switch (a boolean, false when absent).
inline constexpr const char* KWLPreciousGiftAutoScreenShotsNotification = "KWLPreciousGiftAutoScreenShotsNotification";

class KWLPreciousGiftScreenshot : public std::enable_shared_from_this<KWLPreciousGiftScreenshot> {
 public:
  // Observes the announcement for the object's life; confirmations go to `comments`.
  static std::shared_ptr<KWLPreciousGiftScreenshot> observe(std::weak_ptr<KWLCommentTableViewController> comments);

  void preciousGiftAutoScreenShots();
  // Every visible window drawn into one image of the main screen's size.
  static std::shared_ptr<const ui::Image> getImageWithFullScreenshot();
  // The save's outcome: a comment only when it succeeded.
  void imageDidFinishSaving(const std::optional<foundation::Error>& error);
  // The confirmation comment.
  static std::shared_ptr<KWLCommentModel> confirmationComment();

 private:
  KWLPreciousGiftScreenshot() = default;
  std::weak_ptr<KWLCommentTableViewController> comments_;
  foundation::Observer observer_;
};
