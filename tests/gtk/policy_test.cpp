// The per-response policy in real WebKitGTK: the inline script whose hash the policy lists
// runs, another inline script does not, although the policy also lists 'unsafe-inline'.
#include <gtest/gtest.h>
#include <sodium.h>

#include <thread>

#include "base/base64.h"
#include "manifest/csp.h"
#include "manifest/manifest.h"
#include "os/entropy.h"
#include "page_harness.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::PageHarness;

// Builds a policy source for an inline script: the SHA-256 digest in base64, inside the single
// quotes that the policy syntax requires. The browser hashes the exact text between the script
// tags, so one added space there would no longer match.
std::string sha256_source(const std::string& script) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  return "'sha256-" + base64::encode(std::string(reinterpret_cast<char*>(digest), sizeof digest)) + "'";
}

// Each of three inline scripts would report its own name if it ran, so the list of reports shows
// which ones the policy admitted.
TEST(AssetPolicy, AdmitsTheHashedInlineScriptAndNothingElseInline) {
  const std::string hashed = "window.orvane.invoke('report:ran=hashed').catch(() => {})";
  const std::string unhashed = "window.orvane.invoke('report:ran=unhashed').catch(() => {})";
  // Runs as the image's onerror. The asset handler ignores the path and answers "missing.webp"
  // with the HTML page, which is no image, so the error event is certain to fire.
  const std::string handler_attribute = "window.orvane.invoke('report:ran=attribute').catch(() => {})";

  auto config = manifest::app_config({.version = ORVANE_TEST_VERSION});
  config.asset_handler = [&](const std::string&) -> Result<webview::AssetResponse> {
    std::string page = "<!doctype html><html><head><style nonce=\"" + std::string(manifest::kStyleNoncePlaceholder) +
                       "\">body{background:#fbfaf7}</style></head><body><script>" + hashed + "</script><script>" +
                       unhashed + "</script><img src=\"missing.webp\" onerror=\"" + handler_attribute +
                       "\"></body></html>";
    // Only the first script's hash is passed; the other script and the attribute are left out on
    // purpose.
    std::string policy = TRY(manifest::complete_policy(manifest::kContentSecurityPolicy, page, {sha256_source(hashed)},
                                                       [] { return os::random_u64(); }));
    webview::AssetResponse response;
    response.content_type = "text/html; charset=utf-8";
    response.headers = {{"Content-Security-Policy", policy}};
    response.body = page;
    return response;
  };
  PageHarness harness(config);
  int code = harness.run(
      [&](webview::App app) {
        webview::WindowSpec spec{.label = "main", .page = "index.html", .title = "policy", .width = 400, .height = 300};
        spec.on_navigation = [](const std::string&) { return true; };
        spec.on_page_load = [&harness](const webview::Window&, webview::PageLoadEvent event, const std::string& url) {
          harness.note_load(event, url);
        };
        return app.create_window(spec);
      },
      [&](webview::App) {
        harness.wait_for_finished_load("orvane://localhost/", 20s);
        // Waits for the admitted script first, as silence from the others means nothing until
        // scripts are known to run. A timeout needs no check here, because the comparison at the
        // end then fails.
        harness.wait_for_report("ran=hashed", 10s);
        // Give any script that should not run the time to do so.
        std::this_thread::sleep_for(1s);
      });
  EXPECT_EQ(code, 0);
  // Compares the whole list, so a missing, repeated or additional report fails alike.
  EXPECT_EQ(harness.reports(), std::vector<std::string>{"ran=hashed"});
}

}  // namespace
}  // namespace orvane
