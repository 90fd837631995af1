#pragma once
// The VIP verification form: the record being edited (a fresh one, with the user's bio and
// no pictures, when the user has not applied), up to three pictures, what the screen
// shows of it (bio, status text, hint row, submit footer) and the in-flight flag.
// Every change of the picture list sends on reloadSubject. Main queue only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/rx/Property.h"
#include "platform/rx/Subject.h"
#include "platform/rx/ViewModel.h"
#include "platform/ui/IndexPath.h"

class KWLVIP;
namespace ui {
class Image;
}

class KWLVIPAuthenticationViewModel : public rx::ViewModel {
 public:
  explicit KWLVIPAuthenticationViewModel(std::shared_ptr<KWLVIP> vip);

  // A record that has not been applied for (status 0, or none) becomes a fresh one with the
  // current user's bio; any other record is used as it is.
  static std::shared_ptr<KWLVIP> mockVIPIfNeeded(std::shared_ptr<KWLVIP> vip);

  const std::shared_ptr<KWLVIP>& VIP() const { return vip_.get(); }
  // Replaces the record (after a submission); the bio stays observed on the first record.
  void setVIP(std::shared_ptr<KWLVIP> vip) { vip_.set(std::move(vip)); }
  // The bio of the record held at creation; VIPBio follows it.
  void setBio(const std::optional<std::string>& bio);

  long limitNumberOfPictureUploaded() const { return limit_; }
  std::int64_t VIPStatus() const;

  rx::Property<std::optional<std::string>> VIPBio;
  rx::Property<std::optional<std::string>> VIPStatusDescription;
  rx::Property<bool> showHintCell{false};
  rx::Property<bool> showFooter{false};
  rx::Property<bool> uploading{false};
  rx::Subject<rx::Unit> reloadSubject{"KWLVIPAuthenticationViewModel.reload"};

  void appendImage(std::shared_ptr<const ui::Image> image);
  void changeImage(std::shared_ptr<const ui::Image> image, ui::IndexPath path);
  void deleteImageAtIndexPath(ui::IndexPath path);

  long numberOfSections() const { return 3; }
  long numberOfRowsInSection(long section) const;

 private:
  std::size_t pictureCount() const;
  void observe(const std::shared_ptr<KWLVIP>& vip);

  rx::Property<std::shared_ptr<KWLVIP>> vip_;
  std::shared_ptr<KWLVIP> bioRecord_;
  long limit_ = 3;
};
