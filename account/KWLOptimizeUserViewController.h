#pragma once
// The first-login profile: a person who just signed in by phone for the first time gives a
// nickname and, if they like, an avatar. "完成" saves the nickname and makes a new root tab
// bar the window's root; the close button leaves the person signed in on the phone-number
// screen. The session is already stored when this screen shows. Main queue only.
#include <functional>
#include <memory>
#include <string>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/rx/Disposable.h"

class KWLMedia;
class KWLUploadHeaderButton;
namespace ui {
class ActivityIndicator;
class Button;
class Label;
class TextField;
}

// Posted by the photo screens when an avatar upload succeeded; the object is the uploaded
// picture as a `const KWLMedia*` (null when the reply held none).
inline constexpr const char* KWLChangeAvatarNotification = "KWLChangeAvatarNotification";

class KWLOptimizeUserViewController : public KWLBaseViewController {
 public:
  // The avatar picker (the album and camera picker uploading the chosen picture as the
  // avatar) lives with the photo screens, above this library: the application shell
  // installs its factory. `uploading` is to be called when the upload starts.
  using AvatarPickerFactory = std::function<std::shared_ptr<ui::ViewController>(std::function<void()> uploading)>;
  static void setAvatarPickerFactory(AvatarPickerFactory factory);

  KWLOptimizeUserViewController();
  ~KWLOptimizeUserViewController() override;

  static bool isValidUsername(const std::string& text) { return !text.empty(); }

  KWLUploadHeaderButton& iconViewBtn() { return *iconViewBtn_; }
  ui::Label& iconRemindLabel() { return *iconRemindLabel_; }
  ui::TextField& usernameTextField() { return *usernameTextField_; }
  ui::Button& confirmBtn() { return *confirmBtn_; }
  ui::ActivityIndicator& activityView() { return *activityView_; }

  void confirmAction();
  void closeAction();
  void iconAction();
  void uploadingAvatar();
  void avatarChanged(const KWLMedia* media);

  void viewDidLoad() override;
  void touchesBegan(const ui::TouchSet& touches) override;

 private:
  void usernameChanged();
  void requestEnded();

  std::shared_ptr<ui::View> iconContainer_, usernameContainer_;
  std::shared_ptr<KWLUploadHeaderButton> iconViewBtn_;
  std::shared_ptr<ui::Label> iconRemindLabel_;
  std::shared_ptr<ui::TextField> usernameTextField_;
  std::shared_ptr<ui::Button> confirmBtn_;
  std::shared_ptr<ui::ActivityIndicator> activityView_;
  foundation::Observer avatarObserver_;
  rx::DisposablePtr request_;
};
