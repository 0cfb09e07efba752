#include "terminal/release_check.h"

#include <cstdio>
#include <cstring>

#include "payload/release.h"
#include "payload/terminal_text.h"
#include "terminal/terminal_front_end.h"

namespace zan {

int RefuseNonRelease(const std::string& program, bool given) {
  std::string why = WhyNotARelease(program);
  if (why.empty()) {
    // The bytes the run will use are taken now, once, and they are what is checked.
    try {
      why = WhyNotARelease(TakeRelease(program));
    } catch (const platform::FileError& error) {
      why = error.error_number() == 0 ? std::string(error.what())
                                      : std::string(std::strerror(error.error_number()));
    }
  }
  if (why.empty()) {
    return 0;
  }
  if (given) {
    std::fprintf(stderr, "zanflash-cli: not a release: %s: %s\n",
                 EscapeControlBytes(program).c_str(), why.c_str());
  } else {
    std::fprintf(stderr,
                 "zanflash-cli: this program carries no firmware (%s). Run a release of the "
                 "utility (made with zanpack build), or name one: zanflash-cli --build RELEASE\n",
                 why.c_str());
  }
  return TerminalFrontEnd::kExitError;
}

}  // namespace zan
