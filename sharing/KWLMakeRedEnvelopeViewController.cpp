/*
 * Shows a poster with a QR code drawn over a downloaded background, and lets the user save or
 * share a picture of it. The address text is turned into a bitmap locally, while the background
 * arrives later through an asynchronous load. The poster lives in containerView_, and save() and
 * share() both go through captureImage(), which draws just that view. The views exist only after
 * viewDidLoad() has run setupContent(), so work on them has to come after loading. A successful
 * save leads to an alert, whose answer comes back through clickedButtonAtIndex().
 */
#include "sharing/KWLMakeRedEnvelopeViewController.h"

#include <qrencode.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Renderer.h"
#include "sharing/KWLShareWechatManager.h"

namespace {
constexpr const char* kLog = "KWLMakeRedEnvelopeViewController";
// Side of the code on the poster in points; the bitmap behind it is made larger and scaled down to
// fit.
constexpr double kQRSize = 140;
constexpr int kQuietModules = 2;  // white modules around the code, for readers
}  // namespace

KWLMakeRedEnvelopeViewController::KWLMakeRedEnvelopeViewController(const foundation::Value& d)
    : backGroundURLStr_(foundation::textAt(d, "backGroundURLStr")),
      titleStr_(foundation::textAt(d, "titleStr")),
      qrURLStr_(foundation::textAt(d, "qrURLStr")) {}

std::shared_ptr<const ui::Image> KWLMakeRedEnvelopeViewController::createQRForString(const std::string& text,
                                                                                     double size) {
  // An empty text gives no image, so the image view stays blank instead of showing a code for
  // nothing.
  if (text.empty()) return nullptr;
  // The length is passed explicitly, so the bytes are encoded as they are, even a zero byte.
  // Version 0 lets libqrencode pick the smallest symbol that holds them at level M; a text too
  // long for the largest symbol returns null and ends in the warning below.
  QRcode* code = QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                                   0, QR_ECLEVEL_M);
  if (!code) {
    foundation::logWarning(kLog, "the QR code could not be made");
    return nullptr;
  }
  // The margin counts on both sides, so a symbol 25 modules wide becomes 25 + 2 * 2 = 29. With
  // size 500 the scale is floor(500 / 29) = 17 and the bitmap 29 * 17 = 493 pixels wide, a little
  // under the request. When there are more modules than size, the scale stays 1 and the bitmap
  // comes out larger than asked.
  const int modules = code->width + 2 * kQuietModules;
  // Whole pixels per module, so no module is smoothed into its neighbour.
  const int scale = std::max(1, static_cast<int>(std::floor(size / modules)));
  const int pixels = modules * scale;
  // Filling with 255 makes each pixel opaque white, quiet margin included, so the loops need to
  // paint the dark modules only.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(pixels) * pixels * 4, 255);
  for (int y = 0; y < code->width; ++y) {
    for (int x = 0; x < code->width; ++x) {
      // libqrencode keeps the module's colour in the lowest bit, 1 for dark; the other bits
      // describe the symbol's structure and must be masked off.
      if (!(code->data[y * code->width + x] & 1)) continue;
      for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
          // Byte offset of one pixel, four bytes each, row by row. With scale 17 and 493 pixels a
          // row, module (0, 0) starts at row 34, column 34, which is byte (34 * 493 + 34) * 4 =
          // 67184. The cast comes before the multiplication so the product is computed in size_t.
          const std::size_t px = (static_cast<std::size_t>((y + kQuietModules) * scale + dy) * pixels +
                                  static_cast<std::size_t>((x + kQuietModules) * scale + dx)) * 4;
          // Alpha is left at 255, so a dark module is opaque black.
          rgba[px] = rgba[px + 1] = rgba[px + 2] = 0;
        }
      }
    }
  }
  // The symbol belongs to the caller and is released with the library's own function, after the
  // last read of code->data.
  QRcode_free(code);
  return ui::Image::fromRGBA(pixels, pixels, rgba.data());
}

void KWLMakeRedEnvelopeViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  view()->setClipsToBounds(true);
  if (titleStr_) setTitle(KWLUtility::KWLLocalizedString(*titleStr_));
  // Has to run before the QR image is set, because it creates qrCodeImageView_.
  setupContent();
  // The bitmap is made at about 500 pixels for a 140 point view, so it still has enough pixels
  // when the poster is drawn at scale 2, where the code covers 280.
  if (qrURLStr_) qrCodeImageView_->setImage(createQRForString(*qrURLStr_, 500));
}

void KWLMakeRedEnvelopeViewController::setupContent() {
  const auto b = view()->bounds();
  containerView_ = std::make_shared<ui::View>(ui::Rect{0, 64, b.width(), b.height()});
  containerView_->setBackgroundColor(ui::Color::whiteColor());
  containerView_->setClipsToBounds(true);
  view()->addSubview(containerView_);
  const auto c = containerView_->bounds();

  bgImageView_ = std::make_shared<ui::ImageView>(c);
  bgImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  bgImageView_->setClipsToBounds(true);
  containerView_->addSubview(bgImageView_);
  if (backGroundURLStr_) {
    // The requested width is twice the view's, matching the scale of captureImage(): a view 375
    // points wide asks for 750.
    if (auto url = KWLUtility::imageURL(*backGroundURLStr_, 2, static_cast<int>(b.width() * 2), 0)) {
      // The load may finish after the screen is gone. The weak pointer keeps the request from
      // holding the image view alive, and a failed load leaves the white container showing.
      std::weak_ptr<ui::ImageView> weak = bgImageView_;
      ui::RemoteImage::load(*url, [weak](foundation::Result<std::shared_ptr<const ui::Image>> image) {
        if (auto v = weak.lock(); v && image) v->setImage(*image);
      });
    }
  }

  // Centred across, with its middle 43 points below the middle of the container. In a 375 by 667
  // container the frame starts at x = 117.5 and y = 333.5 + 43 - 70 = 306.5, and the line of text
  // under it at 306.5 + 140 + 8 = 454.5.
  qrContainer_ = std::make_shared<ui::View>(
      ui::Rect{(c.width() - kQRSize) / 2, c.height() / 2 + 43 - kQRSize / 2, kQRSize, kQRSize});
  qrContainer_->setBackgroundColor(ui::Color::clearColor());
  qrContainer_->setClipsToBounds(true);
  containerView_->addSubview(qrContainer_);
  qrCodeImageView_ = std::make_shared<ui::ImageView>(qrContainer_->bounds());
  qrCodeImageView_->setContentMode(ui::ContentMode::ScaleToFill);
  qrContainer_->addSubview(qrCodeImageView_);

  longPressLabel_ = std::make_shared<ui::Label>(ui::Rect{0, qrContainer_->frame().maxY() + 8, c.width(), 18});
  longPressLabel_->setText(KWLUtility::KWLLocalizedString("长按识别图中二维码 领取塔沃罗红包"));
  longPressLabel_->setFont(KWLConfig::baseRegularFontWithSize(12));
  longPressLabel_->setTextAlignment(ui::TextAlignment::Center);
  longPressLabel_->setTextColor(ui::Color::blackColor());
  containerView_->addSubview(longPressLabel_);

  // Buttons and captions are added to view(), not containerView_. They lie over the poster on
  // screen but are left out of the captured picture.
  auto makeButton = [&](const char* image, ui::Rect frame) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setImage(ui::Image::named(image));
    view()->addSubview(button);
    return button;
  };
  auto makeCaption = [&](const char* text, const ui::Button& under) {
    // Placed from the button's frame, so the button has to be made first. A button at x = 71 and
    // 40 wide has its middle at 91, which puts the 120 wide caption at x = 31.
    auto label = std::make_shared<ui::Label>(ui::Rect{under.frame().midX() - 60, under.frame().maxY(), 120, 20});
    label->setText(KWLUtility::KWLLocalizedString(text));
    label->setFont(KWLConfig::baseRegularFontWithSize(14));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(ui::Color::whiteColor());
    view()->addSubview(label);
    return label;
  };
  saveButton_ = makeButton("profile_download_icon", {71, b.height() - 37 - 40, 40, 40});
  shareButton_ = makeButton("profile_wechat_icon", {b.width() - 71 - 40, b.height() - 37 - 40, 40, 40});
  saveLabel_ = makeCaption("保存到本地相册", *saveButton_);
  shareLabel_ = makeCaption("分享到朋友圈", *shareButton_);
  // The controller owns the buttons and the buttons own these actions, so a strong pointer here
  // would form a cycle and keep the screen alive.
  std::weak_ptr<KWLMakeRedEnvelopeViewController> weak = weakAs<KWLMakeRedEnvelopeViewController>();
  saveButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->save();
  });
  shareButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->share();
  });
}

std::shared_ptr<const ui::Image> KWLMakeRedEnvelopeViewController::captureImage() {
  // Without this a capture before the screen was ever shown would dereference a null
  // containerView_.
  loadViewIfNeeded();
  return ui::Renderer::snapshot(*containerView_, 2);
}

void KWLMakeRedEnvelopeViewController::save() {
  auto image = captureImage();
  if (!image) return;
  std::weak_ptr<KWLMakeRedEnvelopeViewController> weak = weakAs<KWLMakeRedEnvelopeViewController>();
  // The writer holds the bitmap by shared pointer, so it lasts until the file is written even if
  // the screen closes first. The completion holds the controller weakly and shows no alert once it
  // is gone.
  services::PhotoLibrary::shared()->saveToSavedPhotosAlbum(
      "png", [image](const std::string& path) { return image->writePng(path); },
      [weak](std::optional<foundation::Error> error) {
        auto s = weak.lock();
        if (!s || error) return;  // a failed save shows nothing
        auto alert = ui::AlertView::alert("", KWLUtility::KWLLocalizedString("已成功保存到本地相册"),
                                          std::static_pointer_cast<ui::AlertViewDelegate>(s),
                                          KWLUtility::KWLLocalizedString("取消"),
                                          {KWLUtility::KWLLocalizedString("去相册")});
        // saveAlert_ is weak and merely observes the alert; the local pointer keeps it alive until
        // show() is called.
        s->saveAlert_ = alert;
        alert->show();
      });
}

namespace {
// One factory shared by every instance of the controller. It is created empty on first use, so the
// setter can be called before any controller exists.
KWLMakeRedEnvelopeViewController::PhotoLibraryPicker& photoLibraryPicker() {
  static KWLMakeRedEnvelopeViewController::PhotoLibraryPicker factory;
  return factory;
}
}  // namespace

void KWLMakeRedEnvelopeViewController::setPhotoLibraryPickerFactory(PhotoLibraryPicker factory) {
  photoLibraryPicker() = std::move(factory);
}

KWLMakeRedEnvelopeViewController::KWLMakeRedEnvelopeViewController(std::optional<std::string> backGroundURLStr,
                                                                   std::optional<std::string> titleStr,
                                                                   std::optional<std::string> qrURLStr)
    : backGroundURLStr_(std::move(backGroundURLStr)), titleStr_(std::move(titleStr)), qrURLStr_(std::move(qrURLStr)) {}

void KWLMakeRedEnvelopeViewController::clickedButtonAtIndex(ui::AlertView& alert, long index) {
  // The alert has a cancel button and one other, so any index but the cancel one means opening the
  // album.
  if (index == alert.cancelButtonIndex()) return;
  // The album, to look at: a picked photo is not used here.
  auto picker = photoLibraryPicker() ? photoLibraryPicker()() : nullptr;
  if (!picker) {
    foundation::logInfo(kLog, "no photo library to show");
    return;
  }
  presentViewController(picker, true);
}

void KWLMakeRedEnvelopeViewController::share() {
  // Takes a fresh capture of the same view as save(), so a shared poster looks like a saved one.
  KWLShareWechatManager::shareInstance().sendWeChatImage(std::nullopt, std::nullopt, captureImage(), 1, nullptr,
                                                         nullptr);
}
