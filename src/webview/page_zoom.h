#pragma once
// The page's zoom: the steps the zoom keys go through, and the small file that keeps the
// chosen one from one start to the next.
#include <string>

#include "base/result.h"

namespace orvane::webview {

inline constexpr double kDefaultZoom = 1.0;

/// The next step up from `zoom`, or the largest when there is none.
double zoom_in_from(double zoom);
/// The next step down from `zoom`, or the smallest when there is none.
double zoom_out_from(double zoom);

/// The zoom kept in the file at `path`; the default when the file is missing, damaged or
/// names a zoom outside the steps' range.
double read_page_zoom(const std::string& path);
/// Keeps `zoom` in the file at `path`, written whole beside it and renamed into place, so
/// a start never reads half a file.
Status write_page_zoom(const std::string& path, double zoom);

}  // namespace orvane::webview
