// CPU cost of the waits: a 2 s Delay, and a 2 s WaitForAnswer on a pseudo-terminal that
// receives nothing. The counter cpu_percent is the process's CPU time (user + system) as a
// percentage of the wall time of the wait; the goal is under 1 % of one core.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <string>

#include "modem/command_channel.h"
#include "platform/clock.h"
#include "platform/com_port.h"

namespace {

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

template <typename Wait>
void Measure(benchmark::State& state, Wait wait) {
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    const double cpu_before = ProcessCpuSeconds();
    const auto wall_before = std::chrono::steady_clock::now();
    wait();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
    cpu += ProcessCpuSeconds() - cpu_before;
  }
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
  state.counters["cpu_ms_per_wait"] = 1000.0 * cpu / static_cast<double>(state.iterations());
}

void BM_Delay2s(benchmark::State& state) {
  Measure(state, [] { zan::platform::Delay(2000); });
}
BENCHMARK(BM_Delay2s)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WaitForAnswer2sNothingReceived(benchmark::State& state) {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  setenv("ZANFLASH_COM1", name, 1);
  {
    const zan::platform::ComMap com_map;
    zan::platform::ComPort port(com_map);
    port.SetOpen(true);
    Measure(state,
            [&] { benchmark::DoNotOptimize(zan::WaitForAnswer(port, "OK", zan::kTicks2s)); });
  }
  close(slave);
  close(master);
}
BENCHMARK(BM_WaitForAnswer2sNothingReceived)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
