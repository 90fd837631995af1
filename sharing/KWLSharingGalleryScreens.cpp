/*
 * Lists sharing screens as a title plus a function that builds the screen, so nothing is created
 * until an entry is opened and each call gives a fresh screen. The share sheet needs a screen to
 * appear over, which the small sample class provides.
 */
#include "sharing/KWLSharingGalleryScreens.h"

#include "platform/foundation/Json.h"

#include "models/base/KWLBaseModel.h"
#include "models/sharing/KWLShareKvs.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "sharing/KWLMakeRedEnvelopeViewController.h"
#include "sharing/KWLShareActivityViewController.h"

namespace {
// A plain screen with one button that opens the share sheet over sample share texts.
class KWLShareSheetSample : public ui::ViewController {
 public:
  void viewDidLoad() override {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb255(240, 240, 240));
    // Centred by the width known at load time: 375 points give x = 107.5.
    button_ = std::make_shared<ui::Button>(ui::Rect{(view()->bounds().width() - 160) / 2, 200, 160, 44});
    button_->setTitle(std::string("分享"));
    button_->setTitleColor(ui::Color::rgb255(255, 83, 83));
    // The screen owns the button and the button owns this action, so a strong pointer here would
    // keep the screen alive for good.
    std::weak_ptr<KWLShareSheetSample> weak = weakAs<KWLShareSheetSample>();
    button_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
      auto s = weak.lock();
      if (!s) return;
      // The texts pass through the key-value conversion of the model, so the keys must match those
      // KWLShareKvs reads.
      auto kvs = KWLBaseModel::objectWithKeyValues<KWLShareKvs>(foundation::Value{
          {"weixin_title", "来看我的主页"}, {"weixin_url", "https://example.com/u/1"}, {"weixin_content", "主页"},
          {"weibo_content", "来看我的主页 https://example.com/u/1"}, {"facebook_url", "https://example.com/u/1"},
          {"facebook_title", "My page"}, {"twitter_url", "https://example.com/u/1"}, {"twitter_title", "My page"}});
      KWLShareActivityViewController::showInViewController(s, kvs);
    });
    view()->addSubview(button_);
  }

 private:
  std::shared_ptr<ui::Button> button_;
};
}  // namespace

// The poster gets its title and QR address as a value with fixed sample entries.
std::vector<KWLSharingGalleryScreen> kwl_sharingGalleryScreens() {
  return {
      {"分享面板 (KWLShareActivityViewController)", [] { return std::make_shared<KWLShareSheetSample>(); }},
      {"推广海报 (KWLMakeRedEnvelopeViewController)",
       [] {
         return std::make_shared<KWLMakeRedEnvelopeViewController>(
             foundation::Value{{"titleStr", "红包"}, {"qrURLStr", "https://example.com/promo?code=A1"}});
       }},
  };
}
