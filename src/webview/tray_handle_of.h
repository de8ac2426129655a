#pragma once
// The tray handle of a backend that keeps its menu's entries itself: a backend with
// set_menu_item_text and set_menu_item_enabled of its own returns one of these from
// create_tray and writes no handle class.
#include <string>

#include "webview/backend.h"

namespace orvane::webview {

template <class Owner>
class TrayHandleOf final : public TrayHandle {
 public:
  explicit TrayHandleOf(Owner& owner) : owner_(owner) {}
  void set_item_text(const std::string& id, const std::string& text) override { owner_.set_menu_item_text(id, text); }
  void set_item_enabled(const std::string& id, bool enabled) override { owner_.set_menu_item_enabled(id, enabled); }

 private:
  Owner& owner_;
};

}  // namespace orvane::webview
