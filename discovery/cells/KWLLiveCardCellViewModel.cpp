#include "discovery/cells/KWLLiveCardCellViewModel.h"

#include "app/core/KWLBroadcast+KWLAdditions.h"
#include "app/core/KWLLiveCardUIMark.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/NSAttributedString+KWLAddtions.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/discovery/KWLTag.h"
#include "models/room/KWLVote.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace {

ui::AttributedString iconAndText(std::string_view image, const ui::Rect& bounds, const std::string& text,
                                 const ui::Color& color, const ui::Font& font) {
  ui::AttributedString line = kwl_attachmentAttributedStringWithImageNamed(image, bounds);
  line.append(" ");
  ui::TextAttributes attributes;
  attributes.foregroundColor = color;
  attributes.font = font;
  line.append(text, attributes);
  return line;
}

std::optional<std::string> avatarAt(const KWLBroadcast& live, double side) {
  if (!live.user() || !live.user()->avatarURL()) return std::nullopt;
  const int pixels = static_cast<int>(2 * side);
  return KWLUtility::imageURL(*live.user()->avatarURL(), 1, pixels, pixels, "jpg");
}

}  // namespace

KWLLiveCardCellViewModel::KWLLiveCardCellViewModel() = default;

KWLLiveCardCellViewModel::KWLLiveCardCellViewModel(std::vector<std::shared_ptr<KWLTag>> labels)
    : modelArray_(std::move(labels)) {}

KWLLiveCardCellViewModel::KWLLiveCardCellViewModel(std::shared_ptr<KWLBroadcast> live) {
  const double width = ui::Screen::main().bounds().width();
  coverWidth_ = coverHeight_ = KWLLiveCardUIMark::liveCellSize().width;
  avatarHeight_ = (width - 5) * 0.5;
  coverImageHeight_ = width;
  tapUsername_ = std::make_shared<ui::TapGestureRecognizer>();
  tapUserAvatar_ = std::make_shared<ui::TapGestureRecognizer>();
  languageObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChangeLanguageNotification, [this](const foundation::Notification&) { changeLanguage(); });
  setLive(std::move(live));
}

KWLLiveCardCellViewModel::~KWLLiveCardCellViewModel() = default;

std::string KWLLiveCardCellViewModel::viewerNumeberTextFromLive(const KWLBroadcast& live) {
  std::string text = KWLLocalizedString("%@人在线");
  const std::string count = KWLUtility::numberConversion(live.watching().value_or(0));
  if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, count);
  return text;
}

void KWLLiveCardCellViewModel::setLive(std::shared_ptr<KWLBroadcast> live) {
  if (!live) return;
  live_ = std::move(live);
  derive(*live_);
}

void KWLLiveCardCellViewModel::derive(const KWLBroadcast& live) {
  const ui::Color grey150 = ui::Color::rgb255(150, 150, 150);
  // An empty place counts as none: the card says "LIVE" and the header's second line stays empty.
  if (live.locationText() && !live.locationText()->empty()) {
    liveTypeText_ = *live.locationText();
    attributedLocationText_ = iconAndText("live_location_icon", {0, -1, 14, 14}, *live.locationText(), grey150,
                                          KWLConfig::baseRegularFontWithSize(12));
  } else {
    liveTypeText_ = KWLLocalizedString("LIVE");
  }
  viewerNumeberText_ = viewerNumeberTextFromLive(live);
  livename_ = live.broadcastName().value_or("");
  attributedUsername_ = KWLUtility::getLabelAttributedText(
      live.user(), 18, KWLConfig::baseFontWithSize(11, KWLConfig::fontWeight("Regular")), ui::Color::rgb255(74, 74, 74),
      {0, -3, 15, 15}, ui::TextAlignment::Left, true);
  coverURL_ = kwl_thumbnailURL(live);
  avatarURL_ = avatarAt(live, avatarHeight_);
  avatarURLForPrimary_ = avatarAt(live, avatarHeightForPrimary());
  coverURLForPrimary_ = avatarAt(live, coverImageHeight_);
  attributedViewerNumberText_ =
      iconAndText("live_people_gray_icon", {0, -1, 14, 14}, KWLUtility::numberConversion(live.watching().value_or(0)),
                  grey150, KWLConfig::baseRegularFontWithSize(14));
  attributedUsernameForPrimary_ = KWLUtility::getLabelAttributedText(
      live.user(), 18, KWLConfig::baseFontWithSize(14, KWLConfig::fontWeight("Regular")),
      ui::Color::rgb255(102, 102, 102), {0, -3, 15, 15}, ui::TextAlignment::Left, true);
  if (live.vote() && live.vote()->voteStatus() == "voting") {
    liveLabelText_ = KWLLocalizedString("投票中");
    liveLabelBGColor_ = ui::Color::rgb255(255, 210, 0);
    liveLabelTextColor_ = ui::Color::darkGrayColor();
  } else {
    liveLabelText_ = "LIVE";
    liveLabelBGColor_ = ui::Color::rgb255(255, 83, 83);
    liveLabelTextColor_ = ui::Color::whiteColor();
  }
}

void KWLLiveCardCellViewModel::changeLanguage() {
  if (!live_) return;
  viewerNumeberText_ = viewerNumeberTextFromLive(*live_);
  if (live_->locationText() && !live_->locationText()->empty()) {
    ui::TextAttributes attributes;
    attributes.foregroundColor = ui::Color::whiteColor();
    attributes.font = KWLConfig::baseFontWithSize(11, KWLConfig::fontWeight("Medium"));
    attributedLiveTypeText_ = ui::AttributedString(*live_->locationText(), attributes);
  } else {
    attributedLiveTypeText_.reset();
  }
}
