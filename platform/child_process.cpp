#include "platform/child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QProcess>
#include <csignal>

namespace zan::platform {

void MakeOwnedChild(QProcess& process, int inherited_fd, int second_fd) {
  const pid_t parent = ::getpid();
  // Runs in the child between fork and exec: async-signal-safe calls only.
  process.setChildProcessModifier([parent, inherited_fd, second_fd] {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) {
      ::_exit(127);  // the parent died before the death signal was armed
    }
    for (const int fd : {inherited_fd, second_fd}) {
      if (fd >= 0) {
        ::fcntl(fd, F_SETFD, 0);
      }
    }
  });
}

void SignalChild(QProcess& process, int signal_number) {
  if (process.state() != QProcess::NotRunning && process.processId() > 0) {
    ::kill(static_cast<pid_t>(process.processId()), signal_number);
  }
}

}  // namespace zan::platform
