#pragma once
#include <chrono>
#include <functional>
#include <string>

#include "base/result.h"
#include "webview/app.h"

namespace orvane {

/// The bodies of the worker threads that setup starts. The program uses the defaults; the
/// system tests pass bodies with shorter timings.
struct WorkerThreads {
  std::function<void(webview::App, std::string)> supervisor;
  std::function<void(webview::App)> show_fallback;
  std::function<void(webview::App, std::string)> update_check;

  static WorkerThreads defaults();
};

/// Runs once when the event loop is ready: the data folder (0700, markers removed), the
/// shared state, the worker threads, the main window and the tray.
Status setup_application(const webview::App& app, const WorkerThreads& workers = WorkerThreads::defaults());

}  // namespace orvane
