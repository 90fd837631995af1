/*
 * Builds the publish screen in code and turns what the user enters into one upload request.
 * viewDidLoad lays out the views, takes the location record once into locationResult_ and
 * subscribes to the keyboard notifications. From then on the selected state of locationButton_ is
 * what showLocation draws from and what uploadParameters consults, so the button itself stores the
 * user's choice. While the keyboard is up, a dimming cover and a confirm button replace the normal
 * controls, and both lead to editFinish. publishPhoto gathers the fields, hands them over with the
 * image, and runs the close block if the upload started; the reply is handled without the
 * controller.
 */
#include "photos/KWLPhotoPublishViewController.h"

#include <algorithm>

#include "app/core/KWLPhoto+KWLAdditions.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLPlaceholdTextView.h"
#include "models/base/KWLBaseModel.h"
#include "platform/foundation/Json.h"
#include "models/photos/KWLPhoto.h"
#include "photos/KWLPhotoUpload.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayout.h"
#include "settings/KWLLocationManager.h"

namespace {

using foundation::Value;

// Returns a pointer into the record, so it is valid only while that record lives unchanged. A
// record that is not an object, such as the null one held before a location is known, gives
// nullptr just like a missing key.
const Value* member(const Value& record, const char* key) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(key);
  return it == record.end() ? nullptr : &*it;
}

// An empty string counts as missing, as does a value of another type, so callers have a single "no
// text" case to handle.
std::optional<std::string> textOf(const Value& record, const char* key) {
  const Value* v = member(record, key);
  if (v && v->is_string() && !v->get<std::string>().empty()) return v->get<std::string>();
  return std::nullopt;
}

// A missing or non-numeric value reads as 0, which callers cannot tell from a real coordinate of
// 0; isEmptyRecord therefore looks at the names as well.
double numberOf(const Value& record, const char* key) {
  const Value* v = member(record, key);
  return v && v->is_number() ? v->get<double>() : 0;
}

// A record that names no place and sits at 0,0 is no location at all: nothing was
// geocoded yet.
bool isEmptyRecord(const Value& record) {
  // All six parts must be empty. A record with a city at 0,0 still counts as a location, and so
  // does a nameless one at latitude 0, longitude 10.
  return !textOf(record, "countryCode") && !textOf(record, "country") && !textOf(record, "state") &&
         !textOf(record, "city") && numberOf(record, "latitude") == 0 && numberOf(record, "longitude") == 0;
}

}  // namespace

// The record is allocated here, holding null, so that locationResult() and uploadParameters() can
// dereference it before the view has loaded.
KWLPhotoPublishViewController::KWLPhotoPublishViewController() : locationResult_(std::make_unique<Value>()) {}

const Value& KWLPhotoPublishViewController::locationResult() const { return *locationResult_; }
KWLPhotoPublishViewController::~KWLPhotoPublishViewController() = default;

void KWLPhotoPublishViewController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  // Repeated on each appearance, because this screen draws its own title bar at the top.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void KWLPhotoPublishViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  // The view may not have a height yet at this point; the screen height then stands in, so that
  // the bottom button and the cover do not get positions computed from 0.
  const double W = ui::Screen::main().size().width, H = view()->bounds().size.height > 0
                                                             ? view()->bounds().size.height
                                                             : ui::Screen::main().size().height;
  auto root = view();
  root->setBackgroundColor(ui::Color::rgb255(240, 240, 244));
  root->setClipsToBounds(true);
  // The controller owns the buttons and the buttons own their actions, so a strong capture would
  // form a cycle and keep the screen alive. The controller must already be held by a shared_ptr
  // when its view loads, or shared_from_this fails.
  std::weak_ptr<KWLPhotoPublishViewController> weak =
      std::static_pointer_cast<KWLPhotoPublishViewController>(shared_from_this());

  titleView_ = std::make_shared<ui::View>(ui::Rect(0, 0, W, 52));
  titleView_->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.9));
  auto title = std::make_shared<ui::Label>(ui::Rect(0, 0, W, 52));
  title->setTextAlignment(ui::TextAlignment::Center);
  title->setText(KWLLocalizedString("发布照片"));
  title->setTextColor(ui::Color::whiteColor());
  title->setFont(ui::Font::systemFont(18));
  titleView_->addSubview(title);
  titleLeftButton_ = std::make_shared<ui::Button>(ui::Rect(15, 19, 21, 14));
  titleLeftButton_->setBackgroundImage(ui::Image::named("btn_return_arrows"));
  titleLeftButton_->setAccessibilityIdentifier("publish.back");
  titleLeftButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->returnButtonAction();
  });
  titleView_->addSubview(titleLeftButton_);
  titleRightButton_ = std::make_shared<ui::Button>(ui::Rect(W - 55, 10, 50, 34));
  titleRightButton_->setBackgroundColor(ui::Color::clearColor());
  titleRightButton_->setTitle(KWLLocalizedString("确定"));
  titleRightButton_->setTitleColor(KWLConfig::defaultTintColor());
  // Hidden until the keyboard shows; it then trades places with the back button, so leaving the
  // screen is not offered in the middle of typing.
  titleRightButton_->setHidden(true);
  titleRightButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->editFinish();
  });
  titleView_->addSubview(titleRightButton_);

  editView_ = std::make_shared<ui::View>(ui::Rect(0, 52, W, 70));
  editView_->setBackgroundColor(ui::Color::whiteColor());
  photoImageView_ = std::make_shared<ui::ImageView>(ui::Rect(10, 5, 60, 60));
  photoImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  photoImageView_->setClipsToBounds(true);
  // The preview is filled only here, while publishPhoto reads uploadImage_ at the moment of the
  // tap. Set the image before the view loads so that both show the same photo.
  if (uploadImage_) photoImageView_->setImage(uploadImage_);
  editView_->addSubview(photoImageView_);
  textView_ = std::make_shared<KWLPlaceholdTextView>(ui::Rect(80, 5, W - 90, 60));
  textView_->setFont(ui::Font::systemFont(14));
  textView_->setMyPlaceholder(KWLLocalizedString("添加照片说明"));
  textView_->setAccessibilityIdentifier("publish.description");
  editView_->addSubview(textView_);

  publishButton_ = std::make_shared<ui::Button>(ui::Rect(0, H - 54, W, 54));
  publishButton_->setTitle(KWLLocalizedString("发布照片"));
  publishButton_->setTitleColor(ui::Color::whiteColor());
  publishButton_->titleLabel().setFont(ui::Font::systemFont(18));
  publishButton_->setBackgroundColor(KWLConfig::defaultTintColor());
  // Keeps the button attached to the bottom edge and at full width if the root view is resized
  // after loading.
  publishButton_->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleWidth);
  publishButton_->setAccessibilityIdentifier("publish.publish");
  publishButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->publishPhoto();
  });

  // The top edge is the 52-point title bar plus the 70-point edit row plus a gap of 7, that is
  // 129. destroyLabel_ uses the same sum to sit on the same line.
  locationButton_ = std::make_shared<ui::Button>(ui::Rect(10, 52 + 70 + 7, 70, 25));
  locationButton_->setBackgroundColor(ui::Color::whiteColor());
  locationButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(12));
  locationButton_->setTitle(KWLLocalizedString("显示位置"));
  locationButton_->setTitleColor(ui::Color::rgb255(153, 153, 153));
  locationButton_->setImage(ui::Image::named("btn_photo_location"));
  locationButton_->setImageEdgeInsets({0, 0, 0, 2});
  locationButton_->setTitleEdgeInsets({0, 2, 0, 0});
  // Starts selected, so the place is shown and sent unless the user switches it off.
  locationButton_->setSelected(true);
  locationButton_->setAccessibilityIdentifier("publish.location");
  locationButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->locationButtonAction();
  });

  // Covers everything below the edit row during typing; a tap on it ends the editing instead of
  // reaching the controls beneath.
  coverButton_ = std::make_shared<ui::Button>(ui::Rect(0, 52 + 70, W, H - 52 - 70));
  coverButton_->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.6));
  coverButton_->setHidden(true);
  coverButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->editFinish();
  });

  destroyLabel_ = std::make_shared<ui::Label>(ui::Rect(W - 10 - 140, 52 + 70 + 7, 140, 25));
  destroyLabel_->setText(KWLLocalizedString("6小时后自动销毁"));
  destroyLabel_->setFont(KWLConfig::baseLightFontWithSize(12));
  destroyLabel_->setTextColor(ui::Color::rgb255(153, 153, 153));
  destroyLabel_->setTextAlignment(ui::TextAlignment::Right);

  // The order is the stacking order: coverButton_ has to come after publishButton_ and
  // locationButton_ to lie above them and take their taps.
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{titleView_, editView_, publishButton_, locationButton_,
                                                                coverButton_, destroyLabel_}) {
    root->addSubview(v);
  }

  // Must run before showLocation, which reads the record. It is a snapshot: a position found later
  // changes neither the button nor the upload.
  auto location = KWLLocationManager::shareInstance().currentLocation();
  *locationResult_ = location ? location->encodeWithCoder() : Value();
  showLocation();

  // The editing look follows the keyboard notifications rather than the buttons, so it stays right
  // whichever way the keyboard is opened or dismissed. The hide observer below undoes exactly
  // these three changes.
  keyboardShow_ = foundation::NotificationCenter::defaultCenter().addObserver(
      ui::kKeyboardWillShowNotification, [weak](const foundation::Notification&) {
        auto s = weak.lock();
        if (!s) return;
        s->coverButton_->setHidden(false);
        s->titleLeftButton_->setHidden(true);
        s->titleRightButton_->setHidden(false);
      });
  keyboardHide_ = foundation::NotificationCenter::defaultCenter().addObserver(
      ui::kKeyboardWillHideNotification, [weak](const foundation::Notification&) {
        auto s = weak.lock();
        if (!s) return;
        s->coverButton_->setHidden(true);
        s->titleRightButton_->setHidden(true);
        s->titleLeftButton_->setHidden(false);
      });
}

// Sets the button's title and width from its selected state. Without a city it returns early and
// the button keeps its current title and frame.
void KWLPhotoPublishViewController::showLocation() {
  auto city = textOf(*locationResult_, "city");
  if (!city) return;
  ui::Rect f = locationButton_->frame();
  if (!locationButton_->isSelected()) {
    locationButton_->setTitle(KWLLocalizedString("显示位置"));
    f.size = {70, 25};
  } else {
    locationButton_->setTitle(*city);
    // Leaves room for destroyLabel_ on the right. On a 320-point screen the text gets at most 120,
    // the button 144 with the 24 for icon and padding, so it ends at 154 while the label begins at
    // 170.
    const double maxWidth = ui::Screen::main().size().width - 200;
    const double w = std::min(maxWidth, ui::TextLayout::measure(*city, KWLConfig::baseRegularFontWithSize(12), maxWidth, 1).width);
    f.size = {w + 24, 25};
  }
  locationButton_->setFrame(f);
}

void KWLPhotoPublishViewController::locationButtonAction() {
  // The state has to flip first, since showLocation chooses the title by it.
  locationButton_->setSelected(!locationButton_->isSelected());
  showLocation();
}

void KWLPhotoPublishViewController::returnButtonAction() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

// Only gives up the focus; the keyboard's hide notification then removes the cover and brings the
// back button back.
void KWLPhotoPublishViewController::editFinish() { textView_->resignFirstResponder(); }

// The description is present in each case, as an empty string if the view has not loaded. The six
// location fields go together or not at all: a record with a city but no state sends
// location_state as "", while a deselected button or an empty record sends the description alone.
Value KWLPhotoPublishViewController::uploadParameters() const {
  Value fields = Value::object();
  fields["description"] = textView_ ? textView_->text() : std::string();
  if (locationButton_ && locationButton_->isSelected() && !locationResult_->is_null() && !isEmptyRecord(*locationResult_)) {
    // A missing text goes as an empty field, numbers as their decimal text.
    fields["location_country_iso_code"] = textOf(*locationResult_, "countryCode").value_or("");
    fields["location_latitude"] = numberOf(*locationResult_, "latitude");
    fields["location_longitude"] = numberOf(*locationResult_, "longitude");
    fields["location_country"] = textOf(*locationResult_, "country").value_or("");
    fields["location_state"] = textOf(*locationResult_, "state").value_or("");
    fields["location_city"] = textOf(*locationResult_, "city").value_or("");
  }
  return fields;
}

void KWLPhotoPublishViewController::publishPhoto() {
  // Without an image nothing is sent and the screen stays open.
  if (!uploadImage_) return;
  const Value fields = uploadParameters();
  // The reply block captures nothing, because the picker is normally closed by the time the reply
  // arrives.
  const bool started = KWLPhotoUpload::upload(
      "/api/v4/uploadPhoto", fields, uploadImage_,
      [](const Value& reply) {
        std::shared_ptr<KWLPhoto> photo;
        // Each level is checked before it is indexed, so a reply of another shape leaves photo
        // null.
        if (reply.is_object() && reply.contains("data") && reply["data"].is_object() && reply["data"].contains("photo")) {
          photo = KWLBaseModel::objectWithKeyValues<KWLPhoto>(reply["data"]["photo"]);
        }
        if (photo) kwl_generateThumbnailURL(*photo);
        // Posted even when photo is null, so listeners must check the object. The pointer is raw
        // and this block's shared_ptr ends with the block: a listener should take what it needs
        // while the notification is being delivered.
        foundation::NotificationCenter::defaultCenter().post(KWLPhotoUploadSuccessNotification, photo.get());
      },
      {});
  // An image that cannot be encoded leaves the screen open with what was typed.
  if (started && closeTabBarController_) closeTabBarController_();
}
