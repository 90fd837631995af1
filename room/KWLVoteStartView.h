#pragma once
// The broadcaster's form for a new vote: up to four duration buttons (tags 0 to 3), the
// texts of options A and B, and a confirm button enabled exactly when both texts are
// non-empty and durations have arrived. Confirming hands the chosen duration's position and
// the two texts to `voteSettingConfirm`; closing hands closed = true. Main queue only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

inline constexpr const char* KWLVoteTimeDurationKey = "KWLVoteTimeDurationKey";
inline constexpr const char* KWLVoteOpt1Key = "KWLVoteOpt1Key";
inline constexpr const char* KWLVoteOpt2Key = "KWLVoteOpt2Key";

class KWLVoteStartView : public ui::View {
 public:
  using ConfirmBlock = std::function<void(bool closed, const foundation::Value& settings)>;

  static std::shared_ptr<KWLVoteStartView> voteStartView();

  void setupVoteTimeOptions(const std::vector<std::int64_t>& minutes);
  void chooseVoteTime(ui::Button& button);
  void confirmSetting();
  void closeVote();
  void confirmedSettings(ConfirmBlock block) { voteSettingConfirm_ = std::move(block); }
  void endEditing();
  bool confimButtonEnable() const { return confimButtonEnable_; }
  void setConfimButtonEnable(bool enable);

  ui::Label& voteTitleLabel() { return *voteTitleLabel_; }
  ui::Label& voteTimeTitleLabel() { return *voteTimeTitleLabel_; }
  ui::Label& voteOptTitleLabel() { return *voteOptTitleLabel_; }
  const std::vector<std::shared_ptr<ui::Button>>& voteBtnsArr() const { return voteBtnsArr_; }
  ui::TextField& voteOpt1TF() { return *voteOpt1TF_; }
  ui::TextField& voteOpt2TF() { return *voteOpt2TF_; }
  ui::Button& confirmBtn() { return *confirmBtn_; }
  ui::Button& closeBtn() { return *closeBtn_; }
  long timeOptIndex() const { return timeOptIndex_; }
  ui::Button* lastVoteTimeSelectedBtn() const { return lastVoteTimeSelectedBtn_.get(); }

  void layoutSubviews() override;

 private:
  void awakeFromNib();
  void recomputeConfirm();

  std::shared_ptr<ui::Label> voteTitleLabel_, voteTimeTitleLabel_, voteOptTitleLabel_;
  std::vector<std::shared_ptr<ui::Button>> voteBtnsArr_;
  std::shared_ptr<ui::TextField> voteOpt1TF_, voteOpt2TF_;
  std::shared_ptr<ui::Button> confirmBtn_, closeBtn_;
  std::shared_ptr<ui::Button> lastVoteTimeSelectedBtn_;
  long timeOptIndex_ = 0;
  std::vector<std::int64_t> voteTimeOptsArr_;
  bool confimButtonEnable_ = false;
  ConfirmBlock voteSettingConfirm_;
};
