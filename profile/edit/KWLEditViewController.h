#pragma once
// Edits one field of the signed-in user's profile and saves it with "/api/v4/updateMe":
// nickname (10), bio (11), station number (12), personal link (13); or, in the free-text
// mode (14), hands a text to editDelegate without any server call. Save checks the field
// (an empty nickname, a station number outside 4 to 25 characters: an alert, nothing
// sent), sends nothing for an unchanged value, and otherwise sends exactly one key. While
// the request runs, Save is disabled. On success the user is read again and handed to
// `delegate`, and the editor pops itself; a refusal shows the server's message in the
// top-bar notice and keeps the editor open with the text.
//
// The personal link keeps an explicit http or https scheme: the field sits after the stored
// link's scheme (https or http) and shows the rest; that scheme is added only to a text
// without one of its own. Values
// are compared in that normalised form, so a stored link saved again unchanged sends nothing.
// Main queue only.
#include <memory>
#include <optional>
#include <string>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/Value.h"
#include "platform/rx/Disposable.h"
#include "profile/edit/KWLProfileUpdateDelegate.h"

class KWLUser;
class KWLEditViewController;
namespace ui {
class Button;
class Label;
class TextField;
class TextView;
class View;
}

class KWLEditViewControllerDelegate {
 public:
  virtual ~KWLEditViewControllerDelegate() = default;
  virtual void editViewControllerFinishEditText(KWLEditViewController& editor, const std::string& text) = 0;
};

// What Save does with a text: show an alert, do nothing, send a body, or hand the text on.
struct KWLEditSaveDecision {
  enum class Kind { Unknown = 0, Alert, Nothing, Send, FreeText };
  Kind kind = Kind::Unknown;
  std::string alert;  // Alert: the title
  std::string key;    // Send: the one key of the body ...
  std::string value;  // ... and its text
};

class KWLEditViewController : public KWLBaseViewController {
 public:
  static constexpr unsigned kNickname = 10, kBio = 11, kStationNumber = 12, kPersonalLink = 13, kFreeText = 14;

  KWLEditViewController();
  ~KWLEditViewController() override;

  unsigned editType() const { return editType_; }
  void setEditType(unsigned type) { editType_ = type; }
  const std::shared_ptr<KWLUser>& user() const { return user_; }
  void setUser(std::shared_ptr<KWLUser> user) { user_ = std::move(user); }
  void setDelegate(std::weak_ptr<KWLProfileUpdateDelegate> d) { delegate_ = std::move(d); }
  void setEditDelegate(std::weak_ptr<KWLEditViewControllerDelegate> d) { editDelegate_ = std::move(d); }

  // Save's decision for a text typed into the field of `type`, against the user's values.
  static KWLEditSaveDecision decide(unsigned type, const std::string& text, const KWLUser* user);
  // The text the field starts with.
  static std::string initialText(unsigned type, const KWLUser* user);
  // `scheme` before a link without an http or https scheme; a blank link is "".
  static std::string normalisedLink(const std::string& text, const std::string& scheme);
  // The scheme the link field sits after: the stored link's "https://", else "http://".
  static std::string linkScheme(const KWLUser* user);
  // "https://<the API's host>/", shown before the station number.
  static std::string stationPrefix();

  void loadView() override;
  void viewDidLoad() override;
  void saveAction();
  void backAction();

  // The field's current text (whichever view the type uses).
  std::string fieldText() const;
  void setFieldText(const std::string& text);
  ui::Button& saveButton() { return *saveButton_; }
  bool isSaving() const { return saving_; }

 private:
  void updateProfile(const std::string& key, const std::string& value);
  void finishSave(bool success);
  std::shared_ptr<ui::View> makeStrip(double height);

  unsigned editType_ = kNickname;
  std::shared_ptr<KWLUser> user_;
  std::weak_ptr<KWLProfileUpdateDelegate> delegate_;
  std::weak_ptr<KWLEditViewControllerDelegate> editDelegate_;
  std::shared_ptr<ui::Button> saveButton_;
  std::shared_ptr<ui::TextField> nameTextField_, urlTextField_;
  std::shared_ptr<ui::TextView> bioTextView_;
  std::shared_ptr<ui::Label> urlLabel_, detailLabel_;
  rx::DisposablePtr request_;
  bool saving_ = false;
};
