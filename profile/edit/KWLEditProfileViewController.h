#pragma once
// The signed-in user's public profile: rows for the avatar (opens the album-and-camera
// picker for an avatar upload), nickname, bio, station number and personal link (each opens
// the one-field editor, except a bio held by a waiting or approved VIP record, edited in the
// VIP form), and the VIP certification row. The certification state is read when the view
// loads; a VIP tap before it has arrived reads it again and then decides (a failed read shows
// the network error) instead of sending a certified user back to real-name certification.
// Rows are fixed at their tops; the bio, station-number and link rows are as high as their
// text at the screen width minus 90, plus 28, or 44. An accepted avatar upload shows the new
// picture and tells the user it will be reviewed. The location reset ("取消身份" in a sheet)
// has no row on this screen: schoolButtonAction opens its sheet, and an accepted reset makes
// the reply's user the current one. Main queue only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/rx/Disposable.h"
#include "platform/ui/AlertView.h"
#include "profile/edit/KWLProfileUpdateDelegate.h"

class KWLAccAuthenticationModel;
class KWLUser;
namespace ui {
class Button;
class ImageView;
class Label;
class View;
}

class KWLEditProfileViewController : public KWLBaseViewController,
                                     public KWLProfileUpdateDelegate,
                                     public ui::AlertViewDelegate {
 public:
  static constexpr long kLocationSheetTag = 1001;

  explicit KWLEditProfileViewController(std::shared_ptr<KWLUser> user);
  ~KWLEditProfileViewController() override;

  void viewDidLoad() override;
  void updateMeWithUser(const std::shared_ptr<KWLUser>& user) override;

  void showEditViewController(unsigned type);
  void avatarButtonAction();
  void vipButtonAction();
  void realNameCertificate();
  // The location reset's sheet: "取消身份" (destructive, index 0) and "取消".
  void schoolButtonAction();
  // Sheets: the location reset's sends the reset on index 0; for any other sheet 0 and 1
  // ask for the photo library and the camera, which this system does not offer here.
  void clickedButtonAtIndex(ui::AlertView& sheet, long index) override;
  // The row of the reset; this screen builds none (null).
  ui::Button* schoolButton() { return schoolButton_.get(); }
  // Height of a value row for its text: h + 28 when the text is taller than 10, else 44.
  static double rowHeightForText(const ui::Label& label, double screenWidth);

  const std::shared_ptr<KWLUser>& user() const { return user_; }
  const std::shared_ptr<KWLAccAuthenticationModel>& authen() const { return authen_; }
  void setIsPresent(bool present) { isPresent_ = present; }
  ui::Button& avatarButton() { return *rows_[0]; }
  ui::Button& nameButton() { return *rows_[1]; }
  ui::Button& bioButton() { return *rows_[2]; }
  ui::Button& urlButton() { return *rows_[3]; }
  ui::Button& externalLinkBtn() { return *rows_[4]; }
  ui::Button& vipButton() { return *rows_[5]; }
  ui::Label& nameLabel() { return *values_[1]; }
  ui::Label& bioLabel() { return *values_[2]; }
  ui::Label& urlLabel() { return *values_[3]; }
  ui::Label& externalLinkLabel() { return *values_[4]; }
  ui::Label& vipDescriptionLabel() { return *vipDescriptionLabel_; }
  ui::ImageView& avatarImageView() { return *avatarImageView_; }

 private:
  std::shared_ptr<KWLEditProfileViewController> self();
  void showNameAndBio();
  void applyAuthentication(const std::shared_ptr<KWLAccAuthenticationModel>& authentication);
  void layoutRows();
  void avatarChanged(const std::optional<std::string>& imageURL);

  std::shared_ptr<KWLUser> user_;
  std::shared_ptr<KWLAccAuthenticationModel> authen_;
  bool isPresent_ = false;
  bool authenLoading_ = false;
  bool vipTapPending_ = false;  // a VIP tap waits for the certification state
  std::shared_ptr<ui::Button> rows_[6];
  std::shared_ptr<ui::Label> values_[6];
  std::shared_ptr<ui::Label> vipDescriptionLabel_;
  std::shared_ptr<ui::ImageView> avatarImageView_;
  std::shared_ptr<ui::Button> schoolButton_;
  rx::DisposablePtr resetLocation_;
  std::vector<foundation::Observer> observers_;
};
