/*
 * Turns a request path into a response built from tables compiled into the program. The path is
 * reduced to a table key, the matching entry is unpacked into the body, and the content type
 * follows from the key's ending. For HTML the body then goes through the policy step, which
 * rewrites it in place, so unpacking has to come first. Nothing is kept between requests.
 */
#include "manifest/asset_server.h"

#include <brotli/decode.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "manifest/assets.h"
#include "manifest/manifest.h"

namespace orvane::manifest {
namespace {

std::string asset_key(std::string_view path) {
  // Without "?" or "#" the search gives npos and substr keeps the whole path; "app.js?v=2" becomes
  // "app.js" here and "/app.js" below.
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty() || path == "/") return "/index.html";
  return path.starts_with('/') ? std::string(path) : "/" + std::string(path);
}

const Asset* find_asset(std::string_view key) {
  auto assets = compiled_assets();
  auto found = std::ranges::find(assets, key, &Asset::key);
  return found == assets.end() ? nullptr : &*found;
}

Result<std::string> decompress(const Asset& asset) {
  std::string bytes(asset.size, '\0');
  // Goes in as the buffer's capacity and comes out as the number of bytes written, so output
  // shorter than the recorded size is caught below as well.
  size_t decoded = bytes.size();
  auto outcome = BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &decoded,
                                         reinterpret_cast<uint8_t*>(bytes.data()));
  if (outcome != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
    return failure("The compiled-in file " + std::string(asset.key) + " could not be decompressed");
  }
  return bytes;
}

std::string content_type(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [extension, type] : types) {
    if (key.ends_with(extension)) return std::string(type);
  }
  return "application/octet-stream";
}

std::vector<std::string> script_hashes(std::string_view key) {
  for (const auto& page : compiled_script_hashes()) {
    if (page.key == key) return {page.sources.begin(), page.sources.end()};
  }
  return {};
}

}  // namespace

Result<webview::AssetResponse> serve_asset(const std::string& path, const NonceSource& nonces) {
  std::string key = asset_key(path);
  webview::AssetResponse response;
  // Added before the lookup, so the 404 response carries it too.
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(kAssetOrigin));
  const Asset* asset = find_asset(key);
  if (asset == nullptr) {
    response.status = 404;
    response.content_type = "text/plain; charset=utf-8";
    response.body = "Not found";
    return response;
  }
  response.body = TRY(decompress(*asset));
  response.content_type = content_type(key);
  if (key.ends_with(".html")) {
    auto policy = TRY(complete_policy(kContentSecurityPolicy, response.body, script_hashes(key), nonces));
    response.headers.emplace_back("Content-Security-Policy", std::move(policy));
  }
  return response;
}

}  // namespace orvane::manifest
