// A window made the first time it is used, so that start-up builds only the main window.
// It reads like the owning pointer it replaces: * and -> make the window when there is
// none yet, get() tells whether there is one (and is null before), reset() drops it.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace lockleaf::ui {

template <typename T>
class LazyWindow {
 public:
  using Factory = std::function<std::unique_ptr<T>()>;

  LazyWindow() = default;
  LazyWindow(const LazyWindow&) = delete;
  LazyWindow& operator=(const LazyWindow&) = delete;

  // How the window is made; set once, before the first use.
  void SetFactory(Factory make) { make_ = std::move(make); }

  T& operator*() { return Made(); }
  T* operator->() { return &Made(); }
  T* get() const { return window_.get(); }
  void reset() {
    window_.reset();
    make_ = nullptr;  // the program is going: nothing is made any more
  }

 private:
  T& Made() {
    if (!window_) window_ = make_();
    return *window_;
  }

  Factory make_;
  std::unique_ptr<T> window_;
};

}  // namespace lockleaf::ui
