// Time from launching the demo local host until it answers its health check, through the
// supervisor's own launch and readiness wait (40 ms passes), against Node running the same
// script alone and probed as fast as possible.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>

#include <string>
#include <thread>

#include "localhost/launch.h"
#include "localhost/readiness.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/spawn.h"

namespace {

using namespace orvane;

std::string demo_root() { return ORVANE_BENCH_SOURCE_ROOT; }

// A fresh application-data folder per iteration, so no host.json of an earlier run helps.
std::string fresh_data_dir() {
  // mkdtemp writes the chosen name over the six X's in place, so the template has to be a writable
  // string of our own, and the same string is then the result.
  std::string pattern = "/tmp/orvane-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

// The clock covers the launch and the readiness wait; creating the folder, stopping the host and
// removing its data fall outside it.
void BM_SupervisorLaunchToHealthy(benchmark::State& state) {
  for (auto _ : state) {
    std::string data = fresh_data_dir();
    localhost::LocalHost local_host;
    auto started = os::MonotonicClock::now();
    auto recorded = localhost::launch_local_host({"node", demo_root() + "/apps/daemon/start.mjs", demo_root()}, data,
                                                 ORVANE_BENCH_VERSION, local_host);
    if (!recorded) {
      state.SkipWithError(recorded.error().text().c_str());
      break;
    }
    auto ready = localhost::wait_until_ready(local_host, data, *recorded);
    auto elapsed = os::MonotonicClock::now() - started;
    // Manual time is given in seconds: a start of 250 ms is passed as 0.25 and shown as 250 in the
    // unit registered below.
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    localhost::stop_local_host(local_host);
    // The pid is read from the slot after the stop, so this relies on the slot still holding its
    // process then.
    int32_t pid = local_host.with_slot([](localhost::LocalHost::Slot& slot) { return slot.process->pid; });
    (void)os::wait_for(pid);
    (void)os::remove_all(data);
    // A failed wait is reported only here, after the host is reaped and its folder removed, so the
    // error path cleans up too.
    if (!ready) {
      state.SkipWithError(ready.error().text().c_str());
      break;
    }
  }
}

void BM_NodeAloneToHealthy(benchmark::State& state) {
  for (auto _ : state) {
    std::string data = fresh_data_dir();
    os::SpawnOptions options{"node", {demo_root() + "/apps/daemon/start.mjs"}, demo_root()};
    options.env_overrides = {{"ORVANE_DESKTOP_DATA_DIR", data}};
    options.out = os::Stdio::null();
    auto started = os::MonotonicClock::now();
    auto child = os::spawn(options);
    if (!child) {
      state.SkipWithError(child.error().text().c_str());
      break;
    }
    bool healthy = false;
    // The 30 second limit ends the loop if the host never answers.
    while (!healthy && os::MonotonicClock::now() - started < std::chrono::seconds(30)) {
      auto probed = localhost::probe_health(data);
      // A probe that fails and one that finds no port both count as not ready yet.
      healthy = probed && probed->has_value();
      // Sleeping only after a miss keeps the pause out of the time once the host has answered.
      if (!healthy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto elapsed = os::MonotonicClock::now() - started;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    ::kill(child->pid, SIGTERM);
    (void)os::wait_for(child->pid);
    (void)os::remove_all(data);
    if (!healthy) {
      state.SkipWithError("node did not get healthy");
      break;
    }
  }
}

// The count is fixed at 20 because each iteration starts a real process; otherwise the library
// would choose the count itself.
BENCHMARK(BM_SupervisorLaunchToHealthy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_NodeAloneToHealthy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
