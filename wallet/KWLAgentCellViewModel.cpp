/*
 * Prepares a member's texts in advance, so that a row can show them without styling anything
 * itself. The constructor runs bindModel once, and later changes to the user are not picked up.
 * Normal and grey variants are both built because the cover flag is set after construction and may
 * still change.
 */
#include "wallet/KWLAgentCellViewModel.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace {

// Text made up of whitespace alone counts as none: " \n" gives false, " a " gives true.
bool hasText(const std::optional<std::string>& text) {
  if (!text) return false;
  return text->find_first_not_of(" \t\r\n\f\v") != std::string::npos;
}

// The icon, then " 台号 <slug>" in the regular system font of 10 points.
ui::AttributedString slugLine(const std::string& slug, const ui::Color& color) {
  ui::TextAttachment icon;
  icon.image = ui::Image::named("profile_tv_icon");
  icon.bounds = {0, -2, 12, 14};
  ui::AttributedString line = ui::AttributedString::attachment(icon);
  ui::TextAttributes attributes;
  attributes.font = ui::Font::systemFont(10);
  attributes.foregroundColor = color;
  line.append(" " + KWLLocalizedString("台号") + " " + slug, attributes);
  return line;
}

}  // namespace

KWLAgentCellViewModel::KWLAgentCellViewModel(std::shared_ptr<KWLUser> user) : user_(std::move(user)) { bindModel(); }

void KWLAgentCellViewModel::bindModel() {
  // Without a user all the optionals stay empty, and the row shows blank lines.
  if (!user_) return;
  if (user_->avatarURL()) avatarURL_ = KWLUtility::imageURL(*user_->avatarURL(), 1, 120, 120);
  // With no slug both variants stay unset, so the line takes no height in the row.
  if (user_->slug() && !user_->slug()->empty()) {
    attributedSlug_ = slugLine(*user_->slug(), ui::Color::rgb255(0, 150, 215));
    attributedSluglifted_ = slugLine(*user_->slug(), ui::Color::rgb255(153, 153, 153));
  }
  const ui::Rect badge{0, -3, 15, 15};
  const ui::Color grey = ui::Color::rgb255(153, 153, 153);
  const ui::Font name = ui::Font::systemFont(14), bio = ui::Font::systemFont(10);
  // A blank bio takes the else branch, which leaves username_ and both bio texts unset.
  if (hasText(user_->bio())) {
    username_ = user_->userName();
    attributedBio_ = KWLUtility::getLabelAttributedText(user_, 15, bio, KWLConfig::fieldLabelColor(), badge,
                                                        ui::TextAlignment::Natural, false);
    attributedBiolifted_ =
        KWLUtility::getLabelAttributedText(user_, 15, bio, grey, badge, ui::TextAlignment::Natural, false);
  } else {
    attributedUsername_ = KWLUtility::getLabelAttributedText(user_, 18, name, KWLConfig::liveTitleColor(), badge,
                                                             ui::TextAlignment::Natural, true);
  }
  // Built whether or not there is a bio, since a covered row has no plain name to fall back on.
  attributedUsernamelifted_ =
      KWLUtility::getLabelAttributedText(user_, 18, name, grey, badge, ui::TextAlignment::Natural, true);
}
