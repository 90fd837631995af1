#pragma once
// The custom gift screen: a card at the bottom above the keyboard with the custom gift and
// its count, the gold bars left ("<n> 可用"), a close button, a note field with the red hint
// "请输入礼物附加信息，只有主播可见。" and the send button ("赞助", or "投票" for a vote option).
// The first gift is added by itself once the balance has arrived; each tap on the card adds
// one more within the gift's limit and the balance. Send hands the package, the vote option
// and the note to the delegate and closes; it refuses an empty selection ("请选择礼物") and a
// note longer than the server takes, keeping the screen and the note as they are. The cover
// above the card and the close button close it without sending. Main queue only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/ui/KWLKeyboardMan.h"
#include "gifts/KWLGiftViewControllerDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class KWLCustomedGiftView;
class KWLGiftPackage;
class KWLVoteOption;
namespace ui {
class Button;
class Label;
class VisualEffectView;
}  // namespace ui

class KWLCustomGiftViewController : public ui::ViewController, public ui::TextViewDelegate {
 public:
  static constexpr double kCardHeight = 180;
  static constexpr double kCardBelowBottom = 40;  // the card's lowest points out of sight
  static constexpr double kNoteHeight = 30;
  static constexpr double kTallNoteHeight = 45;
  static constexpr double kTallNoteRaise = 15;
  // The most a note may hold (UTF-16 units): what the server takes.
  static constexpr std::size_t kMaxNoteLength = 200;
  // A sent custom gift shows at once in the sender's room only with a note this short.
  static constexpr std::size_t kRoomLineNoteLength = 70;
  static bool noteFitsRoomLine(std::string_view note);

  KWLCustomGiftViewController(std::shared_ptr<KWLGiftPackage> giftPackage, std::shared_ptr<KWLVoteOption> voteOption);
  ~KWLCustomGiftViewController() override;

  void setDelegate(std::weak_ptr<KWLGiftViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  // A delegate this screen keeps alive while it lives (one made for it alone).
  void retainDelegate(std::shared_ptr<KWLGiftViewControllerDelegate> delegate) {
    delegate_ = delegate;
    ownedDelegate_ = std::move(delegate);
  }
  const std::shared_ptr<KWLGiftPackage>& giftPackage() const { return giftPackage_; }
  const KWLGiftViewControllerDelegate::Packages& sponsorGiftsDict() const { return sponsorGiftsDict_; }
  std::int64_t listCost() const { return listCost_; }
  std::optional<std::int64_t> availableGoldBarNumber() const { return availableGoldBarNumber_; }

  // What the card, the buttons and the field do.
  void tapGift();
  void send();
  void close();

  ui::View& containerView() { return *containerView_; }
  KWLCustomedGiftView& giftView() { return *giftView_; }
  ui::Label& availableBarLabel() { return *availableBarLabel_; }
  ui::Button& sponsorButton() { return *sponsorButton_; }
  ui::Button& coverButton() { return *coverButton_; }
  ui::Button& closeButton() { return *closeButton_; }
  ui::TextView& textView() { return *textView_; }
  ui::Label& placeholderLabel() { return *placeholderLabel_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  void textViewDidChange(ui::TextView& textView) override;

 private:
  void buildViews();
  void placeCard(bool animated);
  void fitNote(bool animated);
  void showBalance();
  void showMessage(const std::string& text);

  std::shared_ptr<KWLGiftPackage> giftPackage_;
  std::shared_ptr<KWLVoteOption> voteOpt_;
  std::weak_ptr<KWLGiftViewControllerDelegate> delegate_;
  std::shared_ptr<KWLGiftViewControllerDelegate> ownedDelegate_;
  KWLGiftViewControllerDelegate::Packages sponsorGiftsDict_;
  std::int64_t listCost_ = 0;
  std::optional<std::int64_t> availableGoldBarNumber_;
  double keyboardHeight_ = 0;
  bool tallNote_ = false;
  bool placeholderCleared_ = false;
  foundation::Observer balanceObserver_;
  KWLKeyboardMan keyboardMan_;

  std::shared_ptr<ui::View> bgView_;
  std::shared_ptr<ui::View> containerView_;
  std::shared_ptr<ui::VisualEffectView> blurView_;
  std::shared_ptr<ui::Button> coverButton_;
  std::shared_ptr<KWLCustomedGiftView> giftView_;
  std::shared_ptr<ui::Button> closeButton_;
  std::shared_ptr<ui::Label> availableBarLabel_;
  std::shared_ptr<ui::Button> sponsorButton_;
  std::shared_ptr<ui::TextView> textView_;
  std::shared_ptr<ui::Label> placeholderLabel_;
};
