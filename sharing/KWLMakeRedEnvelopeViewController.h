#pragma once
// The promotion poster: a server-supplied background picture with a QR code of a
// promotion address over it and the line "长按识别图中二维码 领取塔沃罗红包" under the code.
// The poster area (containerView) is what is saved to the photo album or shared to WeChat
// Moments, drawn at twice its size; the two buttons and their captions sit outside it.
// The QR code is made with libqrencode at correction level M and drawn without smoothing.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/AlertView.h"

namespace ui {
class Button;
class Image;
class ImageView;
class Label;
}  // namespace ui

class KWLMakeRedEnvelopeViewController : public KWLBaseViewController, public ui::AlertViewDelegate {
 public:
  // "backGroundURLStr", "titleStr" and "qrURLStr"; absent keys stay empty.
  explicit KWLMakeRedEnvelopeViewController(const foundation::Value& profileDictionary);
  // A campaign row of the own profile: its imageURL() as the background, titleLabelText()
  // as the title and url() as the QR code's address (each a text, optional or not).
  template <class ProfileModel>
  static std::shared_ptr<KWLMakeRedEnvelopeViewController> initWithProfileModel(const ProfileModel& model) {
    return std::make_shared<KWLMakeRedEnvelopeViewController>(text(model.imageURL()), text(model.titleLabelText()),
                                                              text(model.url()));
  }
  KWLMakeRedEnvelopeViewController(std::optional<std::string> backGroundURLStr, std::optional<std::string> titleStr,
                                   std::optional<std::string> qrURLStr);

  // The photo library's picker that "去相册" opens to look at the album; installed at
  // start-up. Without one (no library to pick from) the button does nothing.
  using PhotoLibraryPicker = std::function<std::shared_ptr<ui::ViewController>()>;
  static void setPhotoLibraryPickerFactory(PhotoLibraryPicker factory);

  void viewDidLoad() override;

  // The QR code of the text's UTF-8 bytes at level M as an 8-bit grey bitmap of about
  // `size` points, each module a square of whole pixels; nullptr for an empty text.
  static std::shared_ptr<const ui::Image> createQRForString(const std::string& text, double size);
  // The poster area drawn into a bitmap of its size at scale 2.
  std::shared_ptr<const ui::Image> captureImage();
  void save();
  void share();

  const std::optional<std::string>& backGroundURLStr() const { return backGroundURLStr_; }
  const std::optional<std::string>& titleStr() const { return titleStr_; }
  const std::optional<std::string>& qrURLStr() const { return qrURLStr_; }
  const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
  ui::ImageView& qrCodeImageView() { return *qrCodeImageView_; }
  ui::Button& saveButton() { return *saveButton_; }
  ui::Button& shareButton() { return *shareButton_; }
  // The save alert on screen, or nullptr.
  std::shared_ptr<ui::AlertView> saveAlert() const { return saveAlert_.lock(); }

  void clickedButtonAtIndex(ui::AlertView& alert, long index) override;

 private:
  static std::optional<std::string> text(std::optional<std::string> value) { return value; }
  void setupContent();

  std::optional<std::string> backGroundURLStr_, titleStr_, qrURLStr_;
  std::shared_ptr<ui::View> containerView_;
  std::shared_ptr<ui::ImageView> bgImageView_, qrCodeImageView_;
  std::shared_ptr<ui::View> qrContainer_;
  std::shared_ptr<ui::Label> longPressLabel_, saveLabel_, shareLabel_;
  std::shared_ptr<ui::Button> saveButton_, shareButton_;
  std::weak_ptr<ui::AlertView> saveAlert_;
};
