/*
 * Starts the collector. It parses the command line (exit 2 on error), blocks SIGTERM and SIGINT,
 * then starts the app and serves on the main thread. A second thread waits for a stop signal and
 * calls Stop. The process exits 0 after a signal-driven stop, and 1 if the app cannot start or
 * Serve returns false.
 */
#include <signal.h>

#include <cstdio>
#include <thread>

#include "collector_app.h"
#include "command_line.h"
#include "log_line.h"

#ifndef COLLECTOR_DEFAULT_STACKWALK
#define COLLECTOR_DEFAULT_STACKWALK "minidump_stackwalk"
#endif

int main(int argc, char** argv) {
  collector::Settings settings;
  settings.stackwalk_path = COLLECTOR_DEFAULT_STACKWALK;
  std::string error;
  if (collector::WantsHelp(argc, argv)) {
    std::fputs(collector::Help().c_str(), stdout);
    return 0;
  }
  if (!collector::ParseCommandLine(argc, argv, settings, error)) {
    std::fprintf(stderr, "quorvel-collector: %s\n", error.c_str());
    return 2;
  }
  // Blocked before any thread starts, so only the waiter below sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Writing to a closed connection then fails with EPIPE instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  try {
    collector::CollectorApp app(settings);
    if (!app.Start(error)) {
      collector::LogLine(error);
      return 1;
    }
    collector::LogLine("listening on " + settings.listen_host + ":" + std::to_string(app.port()) + ", data " +
                       settings.data_dir);
    std::thread waiter([&] {
      int sig = 0;
      sigwait(&stop_signals, &sig);
      collector::LogLine("stopping on signal " + std::to_string(sig));
      app.Stop();
    });
    bool served = app.Serve();
    if (!served) {
      // The server ended by itself: wake the waiter so it can be joined.
      kill(getpid(), SIGTERM);
    }
    waiter.join();
    collector::LogLine("stopped");
    return served ? 0 : 1;
  } catch (const std::exception& e) {
    collector::LogLine(std::string("cannot start: ") + e.what());
    return 1;
  }
}
