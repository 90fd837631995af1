#include "room/KWLCommentModel+KWLLine.h"

#include "platform/foundation/Json.h"

#include <cstdlib>
#include <map>
#include <string>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "models/app/KWLUser.h"
#include "models/room/KWLCommentModel.h"
#include "models/room/KWLCommentUserModel.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/Image.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayout.h"
#include "room/KWLCommentUIMark.h"
#include "room/KWLUserLevelView.h"

namespace {

int hexPair(std::string_view text) {
  int value = 0;
  for (char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return 0;
    }
    value = value * 16 + digit;
  }
  return value;
}

ui::TextShadow lineShadow() {
  return ui::TextShadow{ui::Color::rgba(0, 0, 0, 0.8), KWLCommentUIMark::shareInstance().commentFontShadow(), 1};
}

ui::ParagraphStyle lineParagraph() {
  ui::ParagraphStyle style;
  style.minimumLineHeight = 18;
  style.maximumLineHeight = 18;
  return style;
}

// The badge image for a text and height. Badges repeat (a few levels, one system tag), so
// each rendering is kept.
std::shared_ptr<const ui::Image> badgeImage(const std::string& text, double height, double* width) {
  struct Badge {
    std::shared_ptr<const ui::Image> image;
    double width = 0;
  };
  static auto* cache = new std::map<std::pair<std::string, double>, Badge>();
  const double scale = ui::Screen::main().scale();
  auto key = std::make_pair(text + "@" + std::to_string(scale), height);
  auto it = cache->find(key);
  if (it == cache->end()) {
    auto& view = KWLUserLevelView::shareInstance();
    view.setText(text);
    view.setLevelHeight(height);
    if (cache->size() > 256) cache->clear();
    it = cache->emplace(key, Badge{kwl_getImageFromView(view), view.bounds().width()}).first;
  }
  *width = it->second.width;
  return it->second.image;
}

}  // namespace

ui::Color kwl_commentColor(std::string_view text) {
  if (foundation::utf16Length(text) != 7 || text.size() != 7) return ui::Color::whiteColor();
  const std::string_view rest = text.substr(1);
  return ui::Color::rgb255(hexPair(rest.substr(0, 2)), hexPair(rest.substr(2, 2)), hexPair(rest.substr(4, 2)));
}

std::shared_ptr<ui::AttributedString> kwl_chatAttributedString(KWLCommentModel& comment) {
  const auto type = comment.commentType();
  const auto& mark = KWLCommentUIMark::shareInstance();
  const auto user = comment.commentUser();
  // A sender's name and text as the line shows them, bounded for measuring (a run of the
  // server's 2,000 characters without a break costs Pango the square of its length).
  auto shown = [](const std::optional<std::string>& text, int characters) -> std::optional<std::string> {
    if (!text) return std::nullopt;
    return ui::TextLayout::boundedForShowing(*text, {24, 8, characters});
  };
  const std::optional<std::string> name = shown(user ? user->commentUserName() : std::nullopt, 64);
  const std::optional<std::string> body = shown(comment.commentBody(), 2000);
  const auto colorText = comment.extraText("color");
  const ui::Color baseColor = colorText ? kwl_commentColor(*colorText) : ui::Color::whiteColor();

  ui::TextAttributes full;
  full.foregroundColor = baseColor;
  full.font = mark.commentFont();
  full.paragraphStyle = lineParagraph();
  full.shadow = lineShadow();

  std::shared_ptr<ui::AttributedString> line;
  switch (type) {
    case KWLCommentTypeText:
    case KWLCommentTypeNotify:
    case KWLCommentTypeCharge:
    case KWLCommentTypeSponsorClient: {
      if (!name || !body) return nullptr;
      line = std::make_shared<ui::AttributedString>(" " + *name + " " + *body, full);
      ui::TextAttributes nameColour;
      nameColour.foregroundColor = mark.commentNameFontColor();
      line->addAttributes(nameColour, {0, foundation::utf16Length(*name) + 1});
      if (type == KWLCommentTypeSponsorClient) {
        // The gift's icon follows the body, kept at the pixels it fills (so that a frame draws it
        // as it is, whatever the picture's size). The gift panel the line came from has loaded
        // it, so it is in memory; one that is not is fetched for the next line and leaves an
        // empty box.
        constexpr double kIconSide = 20;
        std::shared_ptr<const ui::Image> icon;
        if (const auto url = comment.extraText("sponsor_product.url"); url && !url->empty()) {
          const double side = kIconSide * ui::Screen::main().scale();
          icon = ui::RemoteImage::cached(*url, {side, side});
          if (!icon) ui::RemoteImage::load(*url, {side, side}, [](const foundation::Result<std::shared_ptr<const ui::Image>>&) {});
        }
        line->append(ui::AttributedString::attachment(ui::TextAttachment{icon, ui::Rect{2, -2, kIconSide, kIconSide}}));
      }
      break;
    }
    case KWLCommentTypeSystem: {
      if (!body) return nullptr;
      line = std::make_shared<ui::AttributedString>(" " + *body, full);
      const auto url = comment.extraText("url");
      if (url && !url->empty()) {
        comment.setCommentSkipURL(*url);
        ui::TextAttributes underline;
        underline.underline = ui::UnderlineStyle::Single;
        line->addAttributes(underline);
      }
      break;
    }
    case KWLCommentTypeFixedPosition: {
      if (!name || !body) return nullptr;
      ui::TextAttributes small;
      small.foregroundColor = ui::Color::whiteColor();
      small.font = KWLConfig::baseRegularFontWithSize(12);
      small.shadow = lineShadow();
      line = std::make_shared<ui::AttributedString>(" " + *name + " " + *body, small);
      ui::TextAttributes nameColour;
      nameColour.foregroundColor = ui::Color::rgb255(255, 210, 0);
      line->addAttributes(nameColour, {0, foundation::utf16Length(*name) + 1});
      break;
    }
    default:
      return nullptr;
  }

  // The level badge goes first.
  const bool system = type == KWLCommentTypeSystem;
  const double badgeHeight = system ? 16 : 12;
  std::string badgeText;
  if (system) {
    badgeText = KWLLocalizedString("系统");
  } else {
    const auto level = user ? user->commentUserLevel() : std::nullopt;
    badgeText = "LV " + std::to_string(level.value_or(1));
  }
  double badgeWidth = 0;
  auto image = badgeImage(badgeText, badgeHeight, &badgeWidth);
  auto badged = std::make_shared<ui::AttributedString>(
      ui::AttributedString::attachment(ui::TextAttachment{image, ui::Rect{0, -1, badgeWidth, badgeHeight}}));
  badged->append(*line);
  return badged;
}

void kwl_calculateHeight(KWLCommentModel& comment) {
  auto line = kwl_chatAttributedString(comment);
  const auto& mark = KWLCommentUIMark::shareInstance();
  double height = 0;
  if (line) {
    ui::TextLayoutOptions options;
    options.width = mark.commentUIWidth();
    options.defaultFont = mark.commentFont();
    height = ui::TextLayout::measure(*line, options).height;
  }
  comment.setCommentHeight(height + mark.commentSpacing());
  comment.setCommentAttributedString(std::move(line));
}

std::shared_ptr<KWLCommentModel> kwl_localComment(const std::string& text, const std::string& type) {
  const auto me = KWLUtility::currentUser();
  foundation::Value user = foundation::Value::object();
  auto put = [&user](const char* key, const auto& value) {
    if (value) {
      user[key] = *value;
    } else {
      user[key] = nullptr;
    }
  };
  put("avatar_url", me ? me->avatarURL() : std::nullopt);
  put("id", me ? me->userID() : std::nullopt);
  put("username", me ? me->userName() : std::nullopt);
  put("user_level", me ? me->userLevel() : std::nullopt);
  foundation::Value record = {{"body", text}, {"type", type}, {"user", user}};
  return KWLBaseModel::objectWithKeyValues<KWLCommentModel>(record);
}
