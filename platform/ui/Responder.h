#pragma once
// The responder chain: touches go to a view and, when it does not handle them, to its next
// responder (its controller when it is a controller's root view, else its superview).
// One first responder at a time. Main thread only.
#include <memory>
#include <vector>

namespace ui {

class Touch;
using TouchSet = std::vector<std::shared_ptr<Touch>>;

class Responder : public std::enable_shared_from_this<Responder> {
 public:
  virtual ~Responder();

  virtual Responder* nextResponder() const { return nullptr; }

  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  // Returns whether this is now the first responder.
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  static Responder* currentFirstResponder();
  // Clears the first responder even when it refuses to resign.
  static void forceResignFirstResponder();

  // The defaults pass the touches up the chain.
  virtual void touchesBegan(const TouchSet& touches);
  virtual void touchesMoved(const TouchSet& touches);
  virtual void touchesEnded(const TouchSet& touches);
  virtual void touchesCancelled(const TouchSet& touches);

  template <class T>
  std::shared_ptr<T> sharedAs() {
    return std::dynamic_pointer_cast<T>(shared_from_this());
  }
  template <class T>
  std::weak_ptr<T> weakAs() {
    return sharedAs<T>();
  }

 protected:
  // Called when this stops being first responder for any reason.
  virtual void didResignFirstResponder() {}
};

}  // namespace ui
