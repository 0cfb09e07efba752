#include "tools/zanpack/cleanup.h"

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <stdexcept>

namespace zan::zanpack {

namespace {

// The names live in fixed storage that the handler reads without allocating. A slot is filled
// or emptied with the two signals blocked, so the handler never sees one half written.
constexpr int kSlots = 8;
constexpr std::size_t kPathMax = 4096;

struct Slot {
  volatile std::sig_atomic_t used;
  bool folder;
  char path[kPathMax];
};

Slot g_slots[kSlots];

// Only async-signal-safe calls: unlink, rmdir, signal, raise.
extern "C" void RemoveTemporariesAndEnd(int signal_number) {
  for (int i = kSlots - 1; i >= 0; --i) {
    if (g_slots[i].used != 0) {
      if (g_slots[i].folder) {
        ::rmdir(g_slots[i].path);
      } else {
        ::unlink(g_slots[i].path);
      }
    }
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);  // delivered as soon as the handler returns
}

}  // namespace

SignalsBlocked::SignalsBlocked() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalsBlocked::~SignalsBlocked() {
  ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

void InstallCleanupOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndEnd;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

Temporary::Temporary(const std::string& path, bool folder)
    : path_(path), folder_(folder), slot_(-1) {
  if (path.size() >= kPathMax) {
    throw std::runtime_error("the path " + path + " is too long");
  }
  const SignalsBlocked blocked;
  // Names are removed newest first: take the highest slot in use plus one.
  int free_slot = 0;
  for (int i = 0; i < kSlots; ++i) {
    if (g_slots[i].used != 0) {
      free_slot = i + 1;
    }
  }
  if (free_slot >= kSlots) {
    throw std::runtime_error("too many temporary files at once");
  }
  std::memcpy(g_slots[free_slot].path, path.c_str(), path.size() + 1);
  g_slots[free_slot].folder = folder;
  g_slots[free_slot].used = 1;
  slot_ = free_slot;
}

Temporary::~Temporary() {
  Remove();
}

void Temporary::Remove() noexcept {
  if (slot_ < 0) {
    return;
  }
  if (folder_) {
    ::rmdir(path_.c_str());
  } else {
    ::unlink(path_.c_str());
  }
  Forget();
}

void Temporary::Forget() noexcept {
  if (slot_ < 0) {
    return;
  }
  const SignalsBlocked blocked;
  g_slots[slot_].used = 0;
  slot_ = -1;
}

}  // namespace zan::zanpack
