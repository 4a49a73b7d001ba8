// Sets a busy or re-entrancy flag for a scope and puts back what it held
// before, however the scope ends: a device exception thrown through it
// must not leave the panel deaf to its widgets or locked.
#pragma once

namespace VARN {

class FlagGuard {
 public:
  explicit FlagGuard(bool& flag, bool value = true) : flag_(flag), was_(flag) { flag_ = value; }
  ~FlagGuard() { flag_ = was_; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;
  // What the flag held when the guard was made.
  bool previous() const { return was_; }

 private:
  bool& flag_;
  bool was_;
};

}  // namespace VARN
