/*
 * Answers the gift notification with a chain of steps: check the conditions, draw the picture,
 * save it as PNG, then append a confirmation to the room's comments. A condition that does not
 * hold ends the chain silently. The notification and the save call back through weak pointers, so
 * neither keeps the object alive. The comment list is also held weakly and looked up again after
 * the save, since the room may have closed meanwhile.
 */
#include "broadcast/KWLPreciousGiftScreenshot.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/core/KWLUtility.h"
#include "gifts/KWLGiftPreciousView.h"
#include "models/room/KWLCommentModel.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/PermissionCenter.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "room/KWLCommentTableViewController.h"

// The constructor is private, so make_shared cannot reach it and plain new is used. The observer
// is added only once a shared_ptr owns the object, because its block needs a weak pointer to it.
std::shared_ptr<KWLPreciousGiftScreenshot> KWLPreciousGiftScreenshot::observe(
    std::weak_ptr<KWLCommentTableViewController> comments) {
  std::shared_ptr<KWLPreciousGiftScreenshot> shot(new KWLPreciousGiftScreenshot());
  shot->comments_ = std::move(comments);
  std::weak_ptr<KWLPreciousGiftScreenshot> weak = shot;
  shot->observer_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLBegainAutoScreenShotsNotification, [weak](const foundation::Notification&) {
        if (auto self = weak.lock()) self->preciousGiftAutoScreenShots();
      });
  return shot;
}

void KWLPreciousGiftScreenshot::preciousGiftAutoScreenShots() {
  if (!foundation::UserDefaults::standard().boolean(KWLPreciousGiftAutoScreenShotsNotification)) return;
  // Only the room on screen keeps pictures: a live screen that was closed but is still
  // held somewhere takes none.
  const auto comments = comments_.lock();
  if (!comments || !comments->isViewLoaded() || !comments->view()->window()) return;
  const auto center = services::PermissionCenter::shared();
  if (!center || center->status(services::PermissionKind::Photos) != services::PermissionStatus::Authorized) return;
  const auto image = getImageWithFullScreenshot();
  if (!image) return;
  std::weak_ptr<KWLPreciousGiftScreenshot> weak = weak_from_this();
  // The writer block owns the image, so the pixels stay available even if it runs after this
  // method has returned.
  services::PhotoLibrary::shared()->saveToSavedPhotosAlbum(
      "png", [image](const std::string& path) { return image->writePng(path); },
      [weak](std::optional<foundation::Error> error) {
        if (auto self = weak.lock()) self->imageDidFinishSaving(error);
      });
}

// Works in pixels: a screen of 375 by 667 points at scale 2 gives 750 by 1334. Returns null when
// the screen has no size or no window is visible.
std::shared_ptr<const ui::Image> KWLPreciousGiftScreenshot::getImageWithFullScreenshot() {
  const auto& screen = ui::Screen::main();
  const double scale = screen.scale();
  const int width = static_cast<int>(screen.bounds().width() * scale);
  const int height = static_cast<int>(screen.bounds().height() * scale);
  if (width <= 0 || height <= 0) return nullptr;
  std::vector<ui::Window*> windows;
  for (ui::Window* window : ui::Application::shared().windows()) {
    if (window && !window->isHidden()) windows.push_back(window);
  }
  if (windows.empty()) return nullptr;
  if (windows.size() == 1 && windows[0]->frame() == screen.bounds()) {
    // The usual case: one full-screen window is the picture as it is.
    ui::Renderer renderer(scale);
    renderer.render(*windows[0]);
    return renderer.image();
  }
  // Straight RGBA, each window laid over the ones below it.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  bool first = true;
  for (ui::Window* window : windows) {
    ui::Renderer renderer(scale);
    // The cast in the other branch picks the overload for plain views, so that the empty areas of
    // an upper window stay transparent and show what lies below.
    if (first) renderer.render(*window);  // the lowest window draws on white
    else renderer.render(static_cast<ui::View&>(*window));
    first = false;
    const auto origin = window->frame().origin;
    // Moves the window to its place on the screen: an origin 20 points down at scale 2 shifts it
    // by 40 rows. Pixels that land outside the picture are skipped below, which also keeps the
    // index within the buffer.
    const int dx = static_cast<int>(origin.x * scale), dy = static_cast<int>(origin.y * scale);
    for (int y = 0; y < renderer.pixelHeight(); ++y) {
      const int ty = y + dy;
      if (ty < 0 || ty >= height) continue;
      for (int x = 0; x < renderer.pixelWidth(); ++x) {
        const int tx = x + dx;
        if (tx < 0 || tx >= width) continue;
        // Red is in the highest byte and alpha in the lowest, so the shifts below are 24, 16 and
        // 8.
        const std::uint32_t p = renderer.pixelAt(x, y);
        const double a = static_cast<double>(p & 0xFF) / 255.0;
        if (a <= 0) continue;
        std::uint8_t* d = &rgba[(static_cast<std::size_t>(ty) * static_cast<std::size_t>(width) +
                                 static_cast<std::size_t>(tx)) * 4];
        const double da = d[3] / 255.0;
        // Source-over blending with straight alpha. A source of 100 at alpha 0.2 over an opaque
        // 201 gives 20 + 160.8, stored as 180. Fully transparent pixels were skipped above, so the
        // divisor is never zero.
        const double oa = a + da * (1 - a);
        for (int c = 0; c < 3; ++c) {
          const double src = static_cast<double>((p >> (24 - 8 * c)) & 0xFF);
          d[c] = static_cast<std::uint8_t>(std::clamp((src * a + d[c] * da * (1 - a)) / oa, 0.0, 255.0));
        }
        d[3] = static_cast<std::uint8_t>(std::clamp(oa * 255.0, 0.0, 255.0));
      }
    }
  }
  if (first) return nullptr;
  return ui::Image::fromRGBA(width, height, rgba.data(), scale);
}

std::shared_ptr<KWLCommentModel> KWLPreciousGiftScreenshot::confirmationComment() {
  // The model is filled from a key-value record, so these keys must match the ones KWLCommentModel
  // reads.
  const foundation::Value record = {{"body", KWLUtility::KWLLocalizedString("系统已帮您截图并保存在本地相册")},
                                    {"type", "system"},
                                    {"time_offset", 0},
                                    {"extra", {{"color", "#FFBC00"}}}};
  return KWLBaseModel::objectWithKeyValues<KWLCommentModel>(record);
}

void KWLPreciousGiftScreenshot::imageDidFinishSaving(const std::optional<foundation::Error>& error) {
  if (error) return;
  if (auto comments = comments_.lock()) comments->appendComment(confirmationComment());
}
