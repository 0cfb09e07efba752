/*
 * Links the engine's run to the main window and the terminal. As a sink of the recorder it passes
 * each port event on to the window's rows; through signals it learns when a flash starts, ends or
 * is abandoned. flash_run_ is set at the start and cleared by whichever ending comes first, so one
 * flash run gets one verdict, one exit status and one closing line.
 */
#include "window/window_run.h"

#include "engine/engine.h"
#include "engine/run_log.h"
#include "engine/run_outcome.h"
#include "engine/verdict.h"
#include "payload/own_texts.h"
#include "window/flash1.h"

namespace zan {

WindowRun::WindowRun(Engine& engine, Form1& form1, RunLog* run_log, std::string program,
                     std::FILE* err)
    : engine_(engine), form1_(form1), run_log_(run_log), program_(std::move(program)), err_(err) {
  engine_.Recorder().AddSink(this);
  connect(&engine_, &Engine::FlashStarted, this, &WindowRun::OnFlashStarted);
  connect(&engine_, &Engine::RunEnded, this, &WindowRun::OnRunEnded);
  connect(&form1_, &Form1::flashRunAbandoned, this, &WindowRun::OnAbandoned);
}

WindowRun::~WindowRun() {
  // The recorder was given this object's address, so the engine must outlive it and the sink is
  // taken out here.
  engine_.Recorder().RemoveSink(this);
}

void WindowRun::Take(const RunEvent& event) {
  if (const auto* port = std::get_if<PortEvent>(&event.body)) {
    RunOutcome::Probe probe;
    probe.row = event.row;
    probe.device = event.has_device ? event.device : std::nullopt;
    probe.found = port->found;
    probe.selectable = port->selectable;
    probe.product = port->product;
    probe.owner = port->owner;
    probe.group = port->group;
    form1_.SetRowProbe(probe);
  }
}

void WindowRun::OnFlashStarted() {
  flash_run_ = true;
  form1_.SetFlashRunning(true);
}

void WindowRun::Tell(const std::string& line) {
  std::fprintf(err_, "%s: %s\n", program_.c_str(), line.c_str());
  std::fflush(err_);
}

void WindowRun::OnRunEnded() {
  if (!flash_run_) {
    return;  // a scan: the window's rows and log tell it
  }
  flash_run_ = false;
  // The run log has added the verdict to the run's events already; without one, it is added here.
  const RunOutcome outcome = run_log_ != nullptr
                                 ? engine_.Recorder().Outcome(engine_.FlashSeconds())
                                 : engine_.Recorder().AddVerdict(engine_.FlashSeconds());
  exit_status_ = outcome.exit_status;
  Tell(OutcomeText(outcome));
  form1_.ShowVerdict(outcome);
}

void WindowRun::OnAbandoned() {
  if (!flash_run_) {
    return;
  }
  // Cleared before the interruption, so a RunEnded that follows from it returns early in
  // OnRunEnded and adds no second verdict.
  flash_run_ = false;
  // Signal 0: the user, not a signal, ended the program in the middle of the run.
  engine_.Interrupt(0);
  const RunOutcome outcome = engine_.Recorder().AddVerdict(engine_.FlashSeconds());
  exit_status_ = outcome.exit_status;
  if (run_log_ != nullptr) {
    std::string error;
    // An empty result means the log was not written; that is told on the terminal, and the verdict
    // still follows.
    if (run_log_->Write(ClosingVerdict(outcome), &error).empty()) {
      Tell(Say(OwnText::kNoRunLog, {error}));
    }
  }
  Tell(OutcomeText(outcome));
  form1_.ShowVerdict(outcome);
}

}  // namespace zan
