#pragma once
// What the account verification screen and the linked accounts screen share: their own
// copy of the bindings (reloaded each time the screen is about to appear, failures
// ignored), the table, the network table, and binding and unbinding the five networks
// ("wechat" 1, "weibo" 2, "facebook" 3, "twitter" 4, "alipay" 5) with their messages.
// The application stays awake while such a screen exists. Main queue only.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/AlertView.h"

class KWLAccAuthenticationModel;
class KWLAccAuthenticationView;
namespace net {
struct HttpError;
}

class KWLAccBindingsController : public KWLBaseViewController, public ui::AlertViewDelegate {
 public:
  struct Network {
    std::string name;  // KWLAccAuthVCBindNameKey, in the app language
    long tag = 0;      // KWLAccVCAuthBindTagKey
  };

  KWLAccBindingsController();
  ~KWLAccBindingsController() override;

  const std::shared_ptr<KWLAccAuthenticationModel>& authentication() const { return authentication_; }
  void setAuthentication(std::shared_ptr<KWLAccAuthenticationModel> a) { authentication_ = std::move(a); }
  KWLAccAuthenticationView& mainView();
  const std::map<std::string, Network>& mapDict() const { return mapDict_; }
  const std::optional<std::string>& currentUnbindTypeStr() const { return currentUnbindTypeStr_; }

  // "/api/v4/getMyAccountBindings"; a success replaces the model and rebuilds the rows.
  void networkRequest();
  // Rebuilds the rows from the model; nothing without one.
  virtual void updateDisplayInfo() = 0;
  // A verification row's tap.
  virtual void authenResponse(long tag) = 0;
  // A bind button's tap.
  void bindResponse(long tag, bool bound);
  void showAlertWithTypeStr(const std::string& key);
  void unbindAccount();
  void bindSuccessDisposeWithTypeStr(const std::string& key, const foundation::Value& response);
  void bindFailureDisposeWithError(const net::HttpError* error);

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewWillAppear(bool animated) override;
  void clickedButtonAtIndex(ui::AlertView& alert, long index) override;

 protected:
  // The table's own top inset, below the navigation bar.
  virtual double extraTopInset() const { return 0; }
  void showMessage(const std::string& text, std::optional<double> offset = std::nullopt);
  // The network key of a tag, or empty.
  std::string keyForTag(long tag) const;

  std::shared_ptr<KWLAccAuthenticationModel> authentication_;
  std::shared_ptr<KWLAccAuthenticationView> mainView_;
  std::map<std::string, Network> mapDict_;
  std::optional<std::string> currentUnbindTypeStr_;
  std::shared_ptr<void> request_;
};
