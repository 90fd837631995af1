#include "account/KWLVIPAuthenticationViewModel.h"

#include "account/KWLAuthMedia.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSString+KWLAddition.h"
#include "models/account/KWLVIP.h"
#include "models/app/KWLUser.h"

namespace {
bool hasText(const std::optional<std::string>& text) { return text && !kwl_trim(*text).empty(); }
}  // namespace

KWLVIPAuthenticationViewModel::KWLVIPAuthenticationViewModel(std::shared_ptr<KWLVIP> vip) {
  bioRecord_ = mockVIPIfNeeded(std::move(vip));
  VIPBio.set(bioRecord_->bio());
  vip_.signal().takeUntil(lifetime().ended()).subscribe([this](const std::shared_ptr<KWLVIP>& record) { observe(record); });
  vip_.set(bioRecord_);
}

std::shared_ptr<KWLVIP> KWLVIPAuthenticationViewModel::mockVIPIfNeeded(std::shared_ptr<KWLVIP> vip) {
  if (vip && vip->VIPStatus() != 0) return vip;
  auto fresh = std::make_shared<KWLVIP>();
  fresh->setCredentialMedias(std::vector<std::shared_ptr<KWLMedia>>());
  if (auto user = KWLUtility::currentUser()) fresh->setBio(user->bio());
  return fresh;
}

void KWLVIPAuthenticationViewModel::observe(const std::shared_ptr<KWLVIP>& record) {
  const auto description = record ? record->statusDescription() : std::nullopt;
  showFooter.set(!record || record->VIPStatus() != 1);
  VIPStatusDescription.set(description);
  showHintCell.set(hasText(description));
}

void KWLVIPAuthenticationViewModel::setBio(const std::optional<std::string>& bio) {
  bioRecord_->setBio(bio);
  VIPBio.set(bio);
}

std::int64_t KWLVIPAuthenticationViewModel::VIPStatus() const { return VIP() ? VIP()->VIPStatus() : 0; }

std::size_t KWLVIPAuthenticationViewModel::pictureCount() const {
  return VIP() && VIP()->credentialMedias() ? VIP()->credentialMedias()->size() : 0;
}

void KWLVIPAuthenticationViewModel::appendImage(std::shared_ptr<const ui::Image> image) {
  if (!VIP() || long(pictureCount()) >= limit_) return;
  auto list = VIP()->credentialMedias().value_or(std::vector<std::shared_ptr<KWLMedia>>());
  list.push_back(KWLAuthMedia::mediaWithImage(std::move(image)));
  VIP()->setCredentialMedias(std::move(list));
  reloadSubject.sendNext(rx::Unit{});
}

void KWLVIPAuthenticationViewModel::changeImage(std::shared_ptr<const ui::Image> image, ui::IndexPath path) {
  if (!VIP() || path.row < 0 || std::size_t(path.row) >= pictureCount()) return;
  auto list = *VIP()->credentialMedias();
  list[std::size_t(path.row)] = KWLAuthMedia::mediaWithImage(std::move(image));
  VIP()->setCredentialMedias(std::move(list));
  reloadSubject.sendNext(rx::Unit{});
}

void KWLVIPAuthenticationViewModel::deleteImageAtIndexPath(ui::IndexPath path) {
  if (!VIP() || path.row < 0 || std::size_t(path.row) >= pictureCount()) return;
  auto list = *VIP()->credentialMedias();
  list.erase(list.begin() + path.row);
  VIP()->setCredentialMedias(std::move(list));
  reloadSubject.sendNext(rx::Unit{});
}

long KWLVIPAuthenticationViewModel::numberOfRowsInSection(long section) const {
  switch (section) {
    case 0:
      return hasText(VIP() ? VIP()->statusDescription() : std::nullopt) ? 1 : 0;
    case 1:
      return 1;
    case 2: {
      const long count = long(pictureCount());
      if (VIPStatus() == 0 && count < limit_) return count + 1;
      return std::max(count, 1L);
    }
    default:
      return 0;
  }
}
