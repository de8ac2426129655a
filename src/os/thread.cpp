/*
 * Runs a callable on a detached thread and turns a refused thread start into process exit 101, so
 * callers have no failure to handle.
 */
#include "os/thread.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "os/error.h"

namespace orvane::os {

void spawn_detached_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", error_text(error.code().value()).c_str());
    std::fflush(stderr);
    std::_Exit(101);
  }
}

}  // namespace orvane::os
