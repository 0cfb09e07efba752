// Loaded with LD_PRELOAD into the window program for the start-up benchmark. The event log is a
// QPlainTextEdit filled through appendPlainText; this library puts its own definition of that
// function in front of the toolkit's. On the first call it appends one line to the file named by
// ZANFLASH_BENCH_FIRST_LINE: the CLOCK_MONOTONIC time in seconds, a blank, and the text. Every
// call is then passed on to the toolkit unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QPlainTextEdit>
#include <QString>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

std::atomic<bool> g_noted{false};

void NoteFirstLine(const QString& text) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const char* path = std::getenv("ZANFLASH_BENCH_FIRST_LINE");
  if (path == nullptr || *path == '\0') {
    return;
  }
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    return;
  }
  const QByteArray utf8 = text.toUtf8();
  char line[512];
  const int n = std::snprintf(line, sizeof line, "%lld.%09ld %s\n",
                              static_cast<long long>(now.tv_sec), now.tv_nsec, utf8.constData());
  if (n > 0) {
    const auto length =
        static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1;
    (void)!::write(fd, line, length);
  }
  ::close(fd);
}

using AppendFunction = void (*)(QPlainTextEdit*, const QString&);

AppendFunction ToolkitAppend() {
  static const AppendFunction real = [] {
    void* symbol = ::dlvsym(RTLD_NEXT, "_ZN14QPlainTextEdit15appendPlainTextERK7QString", "Qt_6");
    if (symbol == nullptr) {
      symbol = ::dlsym(RTLD_NEXT, "_ZN14QPlainTextEdit15appendPlainTextERK7QString");
    }
    return reinterpret_cast<AppendFunction>(symbol);  // NOLINT(*-reinterpret-cast)
  }();
  return real;
}

}  // namespace

void QPlainTextEdit::appendPlainText(const QString& text) {
  if (!g_noted.exchange(true)) {
    NoteFirstLine(text);
  }
  const AppendFunction real = ToolkitAppend();
  if (real == nullptr) {
    std::abort();
  }
  real(this, text);
}
