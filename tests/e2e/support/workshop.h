// The firmware images and the releases that the whole runs use, made on first use by the Python
// image maker and zanpack, in a folder that lives as long as the test program.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/platform/support/pty_peer.h"

namespace zan::test {

enum class Image {
  kMain,  // about 40 KB, the main code of most runs
  kBoot,  // about 20 KB, other content: the boot code
  kBig,   // about 100 KB: the run at the real line rate, the unplug
  // kMain with a blank line after its end record, as another tool may leave it: the boot loader
  // passes over it, and it goes to the modem as it is.
  kMainBlankLineAfterEnd,
};

struct ReleaseSpec {
  Image main = Image::kMain;
  bool with_boot = false;  // carries Image::kBoot as its boot code
  bool boot_only = false;  // with_boot, and no main code at all (MainLength 0)
  std::string boot_model;
  std::string main_model = "ZQ3M56";
  std::string language = "en";
  std::string ati3 = "ZAN 56K q3";  // the product text
  std::vector<int> countries{0};
};

class Workshop {
 public:
  static Workshop& Get();

  // The image as the boot loader must receive it: Intel HEX with CR LF after every record.
  const std::string& ImagePath(Image image);
  std::string ImageText(Image image);
  // The transcript line of the simulator for a complete upload of the image.
  std::string UploadLine(Image image);

  // A zanflash-cli with the payload of the recipe behind it (product text `ati3`), its images
  // as ImagePath has them.
  const std::string& Release(const ReleaseSpec& recipe);
  // The line that zanpack info gives for a field of the release's trailer, such as
  // "Main Length  = " (the label included); "" when there is none.
  static std::string InfoLine(const std::string& release, const std::string& label);

 private:
  Workshop() = default;
  std::string Folder() const { return dir_.Path(); }

  TempDir dir_;
  std::map<Image, std::string> images_;
  std::map<std::string, std::string> releases_;
};

// The whole content of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);

}  // namespace zan::test
