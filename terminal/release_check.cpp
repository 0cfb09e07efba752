/*
 * Checks the named file by its path, then by its taken bytes, and turns the first objection into a
 * message on stderr and an exit status.
 */
#include "terminal/release_check.h"

#include <cstdio>

#include "payload/file_error_text.h"
#include "payload/own_texts.h"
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
      // Error number 0 carries no system error to describe, so the text comes from the exception
      // itself.
      why =
          error.error_number() == 0 ? FileErrorText(error) : SystemErrorText(error.error_number());
    }
  }
  if (why.empty()) {
    return 0;
  }
  if (given) {
    // The file name is outside text, so its control bytes are escaped before printing.
    std::fprintf(stderr, "zanflash-cli: %s\n",
                 Say(OwnText::kCliNotARelease, {EscapeControlBytes(program), why}).c_str());
  } else {
    std::fprintf(stderr, "zanflash-cli: %s\n", Say(OwnText::kCliNoFirmware, {why}).c_str());
  }
  return TerminalFrontEnd::kExitError;
}

}  // namespace zan
