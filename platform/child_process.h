// Starting a helper process that belongs to this one: it runs in a process group of its own (a
// Ctrl-C at the terminal reaches this process alone, which decides what the helpers get), it is
// sent SIGTERM should this process die first, and it inherits the open descriptors chosen for it.
#pragma once

class QProcess;

namespace zan::platform {

// Sets up `process` (before its start) so that the child it starts is as described above and
// keeps `inherited_fd` and `second_fd` open across its exec (-1: none).
void MakeOwnedChild(QProcess& process, int inherited_fd, int second_fd = -1);

// Sends the signal to the child while it runs; nothing once it has ended or before it started.
void SignalChild(QProcess& process, int signal_number);

}  // namespace zan::platform
