#pragma once
// The base of the real-name screens: it builds the whole form once (step bar, identity
// inputs, photo slot with its watermark and delete button, samples, a second photo slot,
// next button with its spinner, credential-type picker) in a scroll view; each step shows
// the part it needs. The status screen reuses it as a read-only display.
// Main queue only.
#include <functional>
#include <memory>

#include "app/ui/KWLBaseViewController.h"
#include "platform/rx/Property.h"
#include "platform/ui/Color.h"

class KWLCertificatePickerView;
class KWLEnlargeButton;
class KWLRealNameAuthenticationInputView;
class KWLRealNameViewModel;
class KWLStepView;
namespace ui {
class ActivityIndicator;
class Button;
class Image;
class ImageView;
class Label;
class ScrollView;
}

class KWLRealNameAuthenticationViewController : public KWLBaseViewController {
 public:
  // The photo picker the steps present: given the block that receives the chosen picture,
  // the screen to present. The application shell installs it (the album and camera live
  // in a later subsystem); without it a tap on the photo slot says the album is missing.
  using PhotoPickerFactory =
      std::function<std::shared_ptr<ui::ViewController>(std::function<void(std::shared_ptr<const ui::Image>)> selected)>;
  static void setPhotoPickerFactory(PhotoPickerFactory factory);
  static const PhotoPickerFactory& photoPickerFactory();

  explicit KWLRealNameAuthenticationViewController(std::shared_ptr<KWLRealNameViewModel> viewModel = nullptr);
  ~KWLRealNameAuthenticationViewController() override;

  const std::shared_ptr<KWLRealNameViewModel>& viewModel() const { return viewModel_; }
  void setViewModel(std::shared_ptr<KWLRealNameViewModel> viewModel) { viewModel_ = std::move(viewModel); }
  bool isFromBroadcast() const { return isFromBroadcast_; }
  void setIsFromBroadcast(bool fromBroadcast) { isFromBroadcast_ = fromBroadcast; }
  bool isSetImage() const { return isSetImage_.get(); }
  void setIsSetImage(bool set) { isSetImage_.set(set); }

  KWLStepView& stepView() { return *stepView_; }
  KWLRealNameAuthenticationInputView& inputView() { return *inputView_; }
  ui::ScrollView& scrollView() { return *scrollView_; }
  ui::View& imageViewContainer() { return *imageViewContainer_; }
  ui::Button& pictureButton() { return *pictureButton_; }
  ui::ImageView& waterMark() { return *waterMark_; }
  KWLEnlargeButton& deleteButton() { return *deleteButton_; }
  ui::Label& referenceLabel() { return *referenceLabel_; }
  ui::View& referenceImageContainer() { return *referenceImageContainer_; }
  ui::ImageView& IDCardImageView() { return *IDCardImageView_; }
  ui::ImageView& passportImageView() { return *passportImageView_; }
  ui::ImageView& referenceImageView() { return *referenceImageView_; }
  ui::ImageView& refWaterMark() { return *refWaterMark_; }
  ui::Button& nextButton() { return *nextButton_; }
  ui::ActivityIndicator& activityIndicator() { return *activityIndicator_; }
  KWLCertificatePickerView& pickerView() { return *pickerView_; }

  void viewDidLoad() override;
  void touchesBegan(const ui::TouchSet& touches) override;
  void tapAction();

  static ui::Color activeColor();
  static ui::Color inactiveColor();

 protected:
  // Shows or hides the picker and resets the input view's flag when it hides.
  void showPicker(bool show);

  std::shared_ptr<KWLRealNameViewModel> viewModel_;
  bool isFromBroadcast_ = false;
  rx::Property<bool> isSetImage_{false};
  std::shared_ptr<KWLStepView> stepView_;
  std::shared_ptr<KWLRealNameAuthenticationInputView> inputView_;
  std::shared_ptr<ui::ScrollView> scrollView_;
  std::shared_ptr<ui::View> imageViewContainer_, referenceImageContainer_;
  std::shared_ptr<ui::Button> pictureButton_, nextButton_;
  std::shared_ptr<ui::ImageView> waterMark_, IDCardImageView_, passportImageView_, referenceImageView_, refWaterMark_;
  std::shared_ptr<KWLEnlargeButton> deleteButton_;
  std::shared_ptr<ui::Label> referenceLabel_, IDRemindLabel_, passportRemindLabel_;
  std::shared_ptr<ui::ActivityIndicator> activityIndicator_;
  std::shared_ptr<KWLCertificatePickerView> pickerView_;
};
