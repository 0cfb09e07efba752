#include "terminal/release_check.h"

#include <cstdio>

#include "terminal/terminal_front_end.h"
#include "payload/release.h"
#include "payload/terminal_text.h"

namespace zan {

int RefuseNonRelease(const std::string& program, bool given) {
  const std::string why = WhyNotARelease(program);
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
