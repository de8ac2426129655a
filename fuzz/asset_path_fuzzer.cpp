// The asset protocol's path lookup on any path. Only the path's own part before "?" or "#"
// decides; an answer of 200 comes exactly for the key of a compiled-in file, with its bytes
// (a page's nonces stamped in, and its policy beside it).
#include <algorithm>
#include <string>
#include <utility>

#include "fuzz_check.h"
#include "manifest/asset_server.h"
#include "manifest/assets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  const std::string path(fuzz::as_text(data, size));
  Result<webview::AssetResponse> response = manifest::serve_asset(path, [] { return Result<uint64_t>(42); });
  FUZZ_CHECK(response.has_value());

  std::string key = path.substr(0, path.find_first_of("?#"));
  if (key.empty()) key = "/index.html";
  if (!key.starts_with('/')) key.insert(0, "/");
  if (key == "/") key = "/index.html";
  const auto assets = manifest::compiled_assets();
  const auto asset = std::ranges::find(assets, std::string_view(key), &manifest::Asset::key);
  if (asset == assets.end()) {
    FUZZ_CHECK(response->status == 404);
  } else {
    FUZZ_CHECK(response->status == 200);
    if (key.ends_with(".html")) {
      FUZZ_CHECK(std::ranges::count(response->headers, "Content-Security-Policy",
                                    &std::pair<std::string, std::string>::first) == 1);
    } else {
      FUZZ_CHECK(response->body.size() == asset->size);
    }
  }
  return 0;
}
