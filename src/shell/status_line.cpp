#include "shell/status_line.h"

#include "base/json_writer.h"

namespace orvane::shell {

std::string status_script(std::string_view message) {
  Result<std::string> encoded = json::quote(message);
  // The last statement reveals the line in the warm look, which hides it with display
  // none; without it a failure during a warm launch would never be seen.
  return "document.getElementById('status').textContent=" +
         (encoded ? *encoded : std::string("\"Could not start Orvane.\"")) +
         "; document.getElementById('status').style.animation='none'"
         "; document.getElementById('status').style.opacity=1"
         "; document.getElementById('status').style.display='block'";
}

void show_launch_status(const webview::Window& window, std::string_view message) {
  (void)window.show();
  std::string script = status_script(message);
  // Now, or when the launch screen has finished loading if it is still on its way; and again
  // whenever it loads anew, so that a reload does not bring "Opening Orvane…" back.
  (void)window.eval(script);
  (void)window.eval_on_asset_page_loads(std::move(script));
}

}  // namespace orvane::shell
