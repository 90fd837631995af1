#pragma once
// A submitted real-name certificate, read-only: a strip with the server's status text
// (green once approved, grey otherwise), the name, type and number as submitted and the
// three stored photos, each with its watermark once it has loaded. Nothing can be edited.
// Main queue only.
#include <memory>

#include "account/KWLRealNameAuthenticationViewController.h"

class KWLRealNameStatusViewController : public KWLRealNameAuthenticationViewController {
 public:
  using KWLRealNameAuthenticationViewController::KWLRealNameAuthenticationViewController;

  void viewDidLoad() override;

  ui::View& statusView() { return *statusView_; }
  ui::Label& statusLabel() { return *statusLabel_; }
  ui::ImageView& handheldImageView() { return *handheldImageView_; }
  ui::ImageView& handheldWaterMark() { return *handheldWaterMark_; }

 private:
  void setupContainer();
  void update();

  std::shared_ptr<ui::View> statusView_;
  std::shared_ptr<ui::Label> statusLabel_;
  std::shared_ptr<ui::ImageView> handheldImageView_, handheldWaterMark_, frontLoader_;
};
