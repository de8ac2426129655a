// The backend contract on the headless backend: its bridge is the real one, its page the
// test, which posts to the bridge's channels as the bridge's scripts would.
#include "base/json_reader.h"
#include "contract/backend_contract.h"
#include "manifest/manifest.h"
#include "support/temp_dir.h"
#include "webview/headless/headless_backend.h"

namespace orvane::testing {
namespace {

// The reply the bridge's script receives, as its page sees it.
std::string as_seen_by_the_page(const std::string& reply) {
  Result<json::Value> parsed = json::parse_or_text(reply);
  if (!parsed) return "unreadable reply " + reply;
  if (const json::Value* error = parsed->member("error")) {
    return "!" + (error->as_string() != nullptr ? *error->as_string() : std::string("?"));
  }
  const json::Value* value = parsed->member("value");
  if (value == nullptr) return "=undefined";
  if (const std::string* text = value->as_string()) return "=" + *text;
  if (const bool* truth = value->as_bool()) return *truth ? "=true" : "=false";
  return "unexpected reply " + reply;
}

class HeadlessDriver final : public ContractDriver {
 public:
  std::unique_ptr<webview::Backend> make_backend() override {
    auto backend = webview::headless::make_headless_backend({.app_data_dir = data_.path()});
    backend_ = backend.get();
    return backend;
  }
  webview::AppConfig config(webview::CommandGate gate) override {
    webview::AppConfig config = manifest::app_config({.version = ORVANE_TEST_VERSION});
    config.command_gate = std::move(gate);
    return config;
  }
  std::optional<std::string> call(const webview::App&, Channel channel, const std::string& command) override {
    if (channel == Channel::page) return "!" + backend_->send_page_message(command);
    std::optional<std::string> reply = backend_->invoke_command("main", command);
    if (!reply) return std::nullopt;
    return as_seen_by_the_page(*reply);
  }
  void press_close(const webview::App&) override { backend_->request_close("main"); }

 private:
  TempDir data_;
  webview::headless::HeadlessBackend* backend_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Headless, BackendContract, ::testing::Values(+[]() -> std::unique_ptr<ContractDriver> {
                           return std::make_unique<HeadlessDriver>();
                         }));

}  // namespace
}  // namespace orvane::testing
