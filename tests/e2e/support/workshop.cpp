/*
 * Makes images and releases by running outside tools, and keeps their paths so that a later
 * request for the same one runs no tool again. Release gets its images through ImagePath, so one
 * call may run the image maker and then the packer. A tool that fails throws out of the method
 * that asked; a path is stored only after the last step, so the next request tries again. The maps
 * have no lock: use them from one thread at a time.
 */
#include "tests/e2e/support/workshop.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "payload/trailer.h"
#include "tests/e2e/support/tool_run.h"

namespace zan::test {

namespace {

// The name becomes the file name and the start of a release's key, so it must differ between
// images, even where size and seed are the same.
struct ImageRecipe {
  const char* name;
  int bytes;
  int seed;
};

ImageRecipe RecipeOf(Image image) {
  switch (image) {
    case Image::kMain:
      return {"main", 40000, 56};
    case Image::kBoot:
      return {"boot", 20000, 7};
    case Image::kBig:
      return {"big", 100000, 3};
    case Image::kMainBlankLineAfterEnd:
      return {"main-blank-line", 40000, 56};
  }
  // Reached only by a value outside the enumeration. Without a default case, a compiler can warn
  // about an enumerator that has no recipe.
  return {"main", 40000, 56};
}

// A time-out, a failed start and a nonzero exit status all become an exception with the tool's
// stderr, so callers use the output unchecked.
std::string Run(const std::string& program, const std::vector<std::string>& arguments) {
  const ToolResult result = RunTool(program, arguments, std::string(), {}, 60000);
  if (!result.finished || result.exit_status != 0) {
    throw std::runtime_error(program + " failed (" + std::to_string(result.exit_status) +
                             "): " + result.err);
  }
  return result.out;
}

// zanpack makes no release without main code: cut the main member out of the file (it lies just
// before the trailer) and write the trailer again with MainLength 0.
void DropMainCode(const std::string& path) {
  std::string bytes = ReadWholeFile(path);
  if (bytes.size() < static_cast<std::size_t>(kTrailerSize)) {
    throw std::runtime_error(path + " has no trailer");
  }
  TrailerBytes trailer{};
  std::copy(bytes.end() - kTrailerSize, bytes.end(), trailer.begin());
  TTrailerConfig config = DecodeTrailer(trailer);
  const std::size_t main = static_cast<std::size_t>(config.MainLength);
  // Cuts trailer and main member in one step; with MainLength 1000 the file ends up 1000 bytes
  // shorter once the trailer is back.
  bytes.resize(bytes.size() - kTrailerSize - main);
  // The other fields go back as they were decoded.
  config.MainLength = 0;
  trailer = EncodeTrailer(config);
  bytes.append(trailer.begin(), trailer.end());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Workshop& Workshop::Get() {
  static Workshop workshop;
  return workshop;
}

const std::string& Workshop::ImagePath(Image image) {
  // The returned reference stays valid while further images are added, since a std::map does not
  // move its elements.
  auto found = images_.find(image);
  if (found != images_.end()) {
    return found->second;
  }
  const ImageRecipe recipe = RecipeOf(image);
  const std::string path = Folder() + "/" + recipe.name + ".hex";
  Run(ZAN_PYTHON, {ZAN_MAKE_HEX, path, "--bytes", std::to_string(recipe.bytes), "--seed",
                   std::to_string(recipe.seed)});
  if (ReadWholeFile(path).find("\r\n") == std::string::npos) {
    throw std::runtime_error("the image maker no longer writes CR LF");
  }
  if (image == Image::kMainBlankLineAfterEnd) {
    // Adds two bytes and no ':', so UploadLine gives a size larger by 2 with the same number of
    // records. The temporary stream closes at the end of the statement, before anyone reads the
    // file.
    std::ofstream(path, std::ios::binary | std::ios::app) << "\r\n";
  }
  return images_[image] = path;
}

std::string Workshop::ImageText(Image image) {
  return ReadWholeFile(ImagePath(image));
}

std::string Workshop::UploadLine(Image image) {
  const std::string text = ImageText(image);
  // Each Intel HEX record starts with one ':'. A text of just ":00000001FF" with CR LF would give
  // bytes=13 records=1.
  const auto records = std::count(text.begin(), text.end(), ':');
  return "upload bytes=" + std::to_string(text.size()) + " records=" + std::to_string(records) +
         " check=good verdict=success";
}

const std::string& Workshop::Release(const ReleaseSpec& recipe) {
  // Every field that changes the file must be in the key, or two recipes would share one release.
  // The default recipe gives "main-ZQ3M56-en-ZAN 56K q3-c0". The boot model counts only with boot
  // code, as it is passed to the packer only then.
  std::string key = RecipeOf(recipe.main).name;
  key += recipe.with_boot ? "+boot-" + recipe.boot_model : "";
  key += recipe.boot_only ? "-boot-only" : "";
  key += "-" + recipe.main_model + "-" + recipe.language + "-" + recipe.ati3;
  for (const int country : recipe.countries) {
    key += "-c" + std::to_string(country);
  }
  auto found = releases_.find(key);
  if (found != releases_.end()) {
    return found->second;
  }
  std::vector<std::string> arguments{
      "build", "--program", ZAN_FLASH_CLI, "--main", ImagePath(recipe.main), "--ati3", recipe.ati3};
  if (recipe.with_boot) {
    arguments.insert(arguments.end(), {"--boot", ImagePath(Image::kBoot)});
    if (!recipe.boot_model.empty()) {
      arguments.insert(arguments.end(), {"--boot-model", recipe.boot_model});
    }
  }
  if (!recipe.main_model.empty()) {
    arguments.insert(arguments.end(), {"--main-model", recipe.main_model});
  }
  arguments.insert(arguments.end(), {"--language", recipe.language});
  for (const int country : recipe.countries) {
    arguments.insert(arguments.end(), {"--country", std::to_string(country)});
  }
  // Numbered by the releases stored so far, from release-0; entries are never removed, so no
  // stored path is used twice.
  const std::string path = Folder() + "/release-" + std::to_string(releases_.size());
  arguments.insert(arguments.end(), {"-o", path});
  Run(ZAN_PACK, arguments);
  if (recipe.boot_only) {
    DropMainCode(path);
  }
  return releases_[key] = path;
}

// Runs the packer on each call. The label must match from the first character of the line, blanks
// included, and the first match wins.
std::string Workshop::InfoLine(const std::string& release, const std::string& label) {
  for (const std::string& line : Lines(Run(ZAN_PACK, {"info", release}))) {
    if (line.compare(0, label.size(), label) == 0) {
      return line;
    }
  }
  return std::string();
}

}  // namespace zan::test
