/*
 * Builds the broadcaster's panel in code, fills it from a broadcast and reports both buttons
 * through one callback that receives the action number. The factory creates the view and then runs
 * awakeFromNib, which makes the controls and connects them. Later calls for layout, update or
 * camera dereference those controls, so that setup has to come first.
 */
#include "room/KWLBDBroadcasterView.h"

#include <cmath>

#include "app/core/KWLUtility.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "app/core/NSString+KWLAddition.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

// The setup is a separate step because weak_from_this and shared_from_this work only once a
// shared_ptr owns the view, which is not yet so in the constructor.
std::shared_ptr<KWLBDBroadcasterView> KWLBDBroadcasterView::broadcastDetailBroadcasterView() {
  auto v = std::make_shared<KWLBDBroadcasterView>();
  v->awakeFromNib();
  return v;
}

void KWLBDBroadcasterView::awakeFromNib() {
  setBackgroundColor(ui::Color::whiteColor());
  broadcastTitleLabel_ = std::make_shared<ui::Label>();
  broadcastTitleLabel_->setFont(ui::Font::boldSystemFont(15));
  viewedNumLabel_ = std::make_shared<ui::Label>();
  viewedNumLabel_->setFont(ui::Font::systemFont(12));
  viewedNumLabel_->setTextColor(ui::Color::white(0.55));
  likeNumLabel_ = std::make_shared<ui::Label>();
  likeNumLabel_->setFont(ui::Font::systemFont(12));
  likeNumLabel_->setTextColor(ui::Color::rgb255(255, 83, 83));
  foreCameraBtn_ = std::make_shared<ui::Button>();
  foreCameraBtn_->setImage(ui::Image::named("b_camera_rotation"));
  shareBroadcastBtn_ = std::make_shared<ui::Button>();
  shareBroadcastBtn_->setImage(ui::Image::named("b_share"));
  for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
           broadcastTitleLabel_, viewedNumLabel_, likeNumLabel_, foreCameraBtn_, shareBroadcastBtn_}) {
    addSubview(v);
  }
  // Has to run before the first layout, which sets the strip's frame without a null check.
  setupViewerStrip(56, 84);
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  // The button belongs to this view, so its handler holds the view weakly to avoid a cycle.
  foreCameraBtn_->addTarget(weak, ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = std::static_pointer_cast<KWLBDBroadcasterView>(weak.lock())) s->changeForeCamera();
  });
  shareBroadcastBtn_->addTarget(weak, ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = std::static_pointer_cast<KWLBDBroadcasterView>(weak.lock())) s->shareBroadcast();
  });
}

void KWLBDBroadcasterView::layoutSubviews() {
  KWLBDBaseView::layoutSubviews();
  const double W = bounds().size.width;
  broadcastTitleLabel_->setFrame({15, 14, W - 30, 22});
  viewedNumLabel_->setFrame({15, 40, W - 30, 18});
  likeNumLabel_->setFrame({15, 60, W - 30, 16});
  viewerCollectionView_->setFrame({10, 84, W - 20, 50});
  // The two buttons are centred 48 points left and right of the middle: at a width of 375 they
  // span 117.5 to 161.5 and 213.5 to 257.5.
  foreCameraBtn_->setFrame({W / 2 - 70, 145, 44, 44});
  shareBroadcastBtn_->setFrame({W / 2 + 26, 145, 44, 44});
}

void KWLBDBroadcasterView::updateInfoWithBroadcast(const std::shared_ptr<KWLBroadcast>& b) {
  KWLBDBaseView::updateInfoWithBroadcast(b);
  // The base class has stored the null by now, while the labels keep their last texts.
  if (!b) return;
  if (b->broadcastName()) {
    broadcastTitleLabel_->setText(*b->broadcastName());
  } else {
    // An unnamed broadcast is titled with its user's name and a fixed phrase. Without a user the
    // name part is empty.
    const std::string name = b->user() ? b->user()->userName().value_or("") : "";
    broadcastTitleLabel_->setText(name + " " + KWLLocalizedString("正在直播"));
  }
  // The values fill the placeholders in order, online viewers first and then the total; a missing
  // count shows as 0.
  viewedNumLabel_->setText(kwl_stringWithFormat(KWLLocalizedString("%@人在线 / %@人看过"),
                                                {std::to_string(b->watching().value_or(0)),
                                                 std::to_string(b->watched().value_or(0))}));
  likeNumLabel_->setText(kwl_formatStringWithComma(b->likes().value_or(0)));
}

void KWLBDBroadcasterView::changeForeCamera() {
  // The interaction flag doubles as the hold between switches, so direct calls to this method are
  // held back too, not only taps.
  if (!foreCameraBtn_->isUserInteractionEnabled()) return;
  foreCameraBtn_->setUserInteractionEnabled(false);
  std::weak_ptr<ui::Button> button = foreCameraBtn_;
  // Only the button is captured, and weakly, so the timer does not keep the panel alive.
  foundation::afterSeconds(kCameraHoldSeconds, [button] {
    if (auto b = button.lock()) b->setUserInteractionEnabled(true);
  });
  // Half a turn of the camera picture.
  auto image = std::static_pointer_cast<ui::View>(foreCameraBtn_->imageView().shared_from_this());
  {
    // The completion sets the picture back to no rotation. Left at half a turn, it would have
    // nothing to animate at the next switch.
    ui::View::animate(
        0.25, [image] { image->setTransform(ui::AffineTransform::rotation(M_PI)); },
        [image](bool) { image->setTransform(ui::AffineTransform::identity()); });
  }
  // Reported at once, without waiting for the turn or the hold to end.
  if (detailButtonTouchDown_) detailButtonTouchDown_(cameraAction);
}

// Unlike the camera button this has no hold, so each call is reported.
void KWLBDBroadcasterView::shareBroadcast() {
  if (detailButtonTouchDown_) detailButtonTouchDown_(shareAction);
}

// Changes the picture only; a tap still reports cameraAction.
void KWLBDBroadcasterView::goProEnable(bool enable) {
  foreCameraBtn_->setImage(ui::Image::named(enable ? "b_camera_source" : "b_camera_rotation"));
}
