#include "platform/terminal.h"

#include "platform/output_queue.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace zan::platform {

bool IsTerminal(std::FILE* stream) {
  return ::isatty(StreamDescriptor(stream)) == 1;
}

int TerminalColumns(std::FILE* stream) {
  winsize size{};
  if (::ioctl(StreamDescriptor(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return 0;
}

}  // namespace zan::platform
