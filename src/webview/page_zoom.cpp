/*
 * Steps a zoom factor through a fixed ascending table and keeps the chosen factor as a line of
 * text in a small file. Reading accepts a finite number inside the table's range even when it is
 * not a step, so the two stepping functions also work from values between steps.
 */
#include "webview/page_zoom.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "os/files.h"

namespace orvane::webview {

namespace {

// The steps desktop browsers take, so the keys feel the same here.
constexpr std::array kSteps{0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// Steps are compared with room for what a zoom read back from text or the engine lost.
constexpr double kSlack = 0.001;
constexpr size_t kFileBound = 64;

}  // namespace

double zoom_in_from(double zoom) {
  // From 1.0 this finds 1.1. A stored 0.6699 counts as 0.67 and goes to 0.8, since 0.67 is not
  // above 0.6709.
  auto next = std::ranges::find_if(kSteps, [zoom](double step) { return step > zoom + kSlack; });
  return next != kSteps.end() ? *next : kSteps.back();
}

double zoom_out_from(double zoom) {
  auto next =
      std::ranges::find_if(kSteps.rbegin(), kSteps.rend(), [zoom](double step) { return step < zoom - kSlack; });
  return next != kSteps.rend() ? *next : kSteps.front();
}

double read_page_zoom(const std::string& path) {
  auto text = os::read_regular_file(path, kFileBound);
  if (!text) return kDefaultZoom;
  std::string_view value = *text;
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
  double zoom = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), zoom);
  // The number must fill the text, so "1.5x" is refused. NaN, which from_chars can parse, would
  // slip through both range comparisons below.
  if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(zoom)) return kDefaultZoom;
  if (zoom < kSteps.front() - kSlack || zoom > kSteps.back() + kSlack) return kDefaultZoom;
  return zoom;
}

Status write_page_zoom(const std::string& path, double zoom) {
  std::array<char, 32> text{};
  // One byte is held back for the newline.
  auto written = std::to_chars(text.data(), text.data() + text.size() - 1, zoom);
  *written.ptr++ = '\n';
  std::string temporary = path + ".tmp";
  TRY(os::write_file(temporary, std::string_view(text.data(), written.ptr), 0600));
  return os::rename_path(temporary, path);
}

}  // namespace orvane::webview
