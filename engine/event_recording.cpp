// The engine's typed events: what each step, probe, check, upload and error came to, recorded
// beside the event-log lines (which they leave exactly as they are).
#include <QCryptographicHash>
#include <cctype>
#include <vector>

#include "engine/engine.h"
#include "engine/probe_reason_text.h"
#include "modem/command_channel.h"
#include "payload/config.h"
#include "platform/device_owner.h"
#include "platform/file_identity.h"
#include "platform/places.h"

namespace zan {

namespace {

// The index counts from 1, so 3 gives "fr"; anything outside 1 to 5 falls back to English.
const char* LanguageCode(int language_index) {
  static const char* const kCodes[] = {"en", "de", "fr", "it", "es"};
  return language_index >= 1 && language_index <= 5 ? kCodes[language_index - 1] : "en";
}

// The legacy source is reported as the environment. With no default label, compilers that check
// switches over enums can point out a new source.
PortSource SourceOf(platform::ComSource source) {
  switch (source) {
    case platform::ComSource::kOption:
      return PortSource::kOption;
    case platform::ComSource::kEnvironment:
    case platform::ComSource::kLegacy:
      return PortSource::kEnvironment;
    case platform::ComSource::kDiscovered:
      return PortSource::kDiscovered;
    case platform::ComSource::kNone:
      break;
  }
  return PortSource::kNone;
}

ImageKind KindOf(int image) {
  return image == 1 ? ImageKind::kBoot : ImageKind::kMain;
}

// The catalogue row an event-log line in the language column begins with (the product's
// announcement ends with its row), none for a line of no row.
std::optional<int> CatalogueRowOf(const std::string& text, int language_index) {
  // The announcement is tried first and compared with the end of the line, since its row does not
  // stand at the start.
  const std::string announced = CatalogueText(CatalogueRow::kUtilityInitialized, language_index);
  if (text.size() >= announced.size() &&
      text.compare(text.size() - announced.size(), announced.size(), announced) == 0) {
    return static_cast<int>(CatalogueRow::kUtilityInitialized);
  }
  std::optional<int> best;
  std::size_t best_size = 0;
  for (int row = 0; row < kCatalogueRows; ++row) {
    const std::string entry = CatalogueText(static_cast<CatalogueRow>(row), language_index);
    // The longest matching row wins: if one row read "Port" and another "Port busy", the line
    // "Port busy now" would get the second. Rows of equal length keep the lower number. Empty rows
    // are skipped because they would match every line.
    if (!entry.empty() && entry.size() > best_size && text.compare(0, entry.size(), entry) == 0) {
      best = row;
      best_size = entry.size();
    }
  }
  return best;
}

// The three digits of a country code at the end of what the modem said, none without them.
std::optional<std::string> CountryCodeIn(const std::string& heard) {
  // Walks back from the end, so the last three digits in a row win: "049 OK" gives "049" and
  // "0123" gives "123". Stopping at 3 keeps end - 3 from going below zero.
  for (std::size_t end = heard.size(); end >= 3; --end) {
    const std::string code = heard.substr(end - 3, 3);
    if (std::isdigit(static_cast<unsigned char>(code[0])) &&
        std::isdigit(static_cast<unsigned char>(code[1])) &&
        std::isdigit(static_cast<unsigned char>(code[2]))) {
      return code;
    }
  }
  return std::nullopt;
}

}  // namespace

// Has to run before the first step, error or log line, because RecordStart copies these values
// once and does not come back for later changes.
void Engine::SetProgram(std::string program, std::string version, bool flash) {
  program_ = std::move(program);
  version_ = std::move(version);
  flash_asked_ = flash;
}

// Gives none both for a row outside 1 to 4 and for a row without a path, so callers need no range
// check.
std::optional<std::string> Engine::RowDevice(int n) const {
  const std::string device = n >= 1 && n <= 4 ? com_map_.DevicePath(n) : std::string();
  return device.empty() ? std::nullopt : std::optional<std::string>(device);
}

// Returns 0 outside a flash, which RecordStep and RecordError take as "no port": they then record
// the event without row or device.
int Engine::FlashRow() const {
  return flash_running_ ? state_.SelectedPort : 0;
}

// Records the start event once. RecordStep, RecordError and RecordLog call it first, so whichever
// comes earliest puts the start ahead of itself; the other recording methods do not.
void Engine::RecordStart() {
  if (start_recorded_) {
    return;
  }
  start_recorded_ = true;
  StartEvent start;
  start.program = program_;
  start.version = version_;
  start.release_path = config_.ExeName;
  start.product = config_.Published.ATI3Response;
  start.language = LanguageCode(config_.LanguageIndex);
  for (int index = 0; index < kCountries; ++index) {
    if (config_.TrailerConfig.Countries[static_cast<std::size_t>(index)]) {
      start.countries.push_back({CountryCode(index), CountryNames[index]});
    }
  }
  // A length of 0 means that the release has no such image, and it is left out of the list.
  if (config_.Published.BootLength > 0) {
    start.images.push_back({ImageKind::kBoot, config_.Published.BootLength});
  }
  if (config_.Published.MainLength > 0) {
    start.images.push_back({ImageKind::kMain, config_.Published.MainLength});
  }
  start.flash = flash_asked_;
  recorder_.Add(std::move(start));
}

void Engine::RecordStep(Step step) {
  RecordStart();
  StateEvent event{StepNumber(step), StepName(step), in_boot_loader_};
  const int row = FlashRow();
  if (row != 0) {
    recorder_.Add(row, RowDevice(row), std::move(event));
  } else {
    recorder_.Add(std::move(event));
  }
}

// Call it right after the probe of port n: for another product the name comes from the last answer
// heard, which a later exchange would replace.
void Engine::RecordPort(int n) {
  const auto at = static_cast<std::size_t>(n);
  PortEvent port;
  port.source = SourceOf(com_map_.AssignmentOf(n).source);
  port.selectable = state_.ModelMatched[at] == 1;
  port.reason = ProbeReasonText(reasons_.Port[at]);
  switch (reasons_.Port[at]) {
    case ProbeReason::kNone:
      // Something answered: the product, or another one (whose ATI3 answer was the last heard).
      if (state_.ModelMatched[at] == 1) {
        port.found = PortFound::kModem;
        port.product = config_.Published.ATI3Response;
      } else {
        port.found = PortFound::kOtherProduct;
        const std::string answer = AnswerLine(LastAnswerHeard(), "ATI3");
        // With no usable answer the product stays unset, which is written as null and not as an
        // empty name.
        if (!answer.empty()) {
          port.product = answer;
        }
      }
      break;
    case ProbeReason::kNoSuchDevice:
      port.found = PortFound::kNoDevice;
      break;
    case ProbeReason::kNotSerial:
      port.found = PortFound::kNotSerial;
      break;
    case ProbeReason::kPermissionDenied:
      port.found = PortFound::kPermission;
      if (const std::optional<platform::DeviceOwner> owner =
              RowDevice(n) ? platform::OwnerOf(*RowDevice(n)) : std::nullopt) {
        port.owner = owner->owner;
        port.group = owner->group;
      }
      break;
    case ProbeReason::kBusy:
      port.found = PortFound::kBusy;
      break;
    case ProbeReason::kPortFailed:
    case ProbeReason::kNothingAnswered:
      port.found = PortFound::kNothing;
      break;
    // A port that gave no start answer is reported as a modem sitting in its boot loader.
    case ProbeReason::kNoStartAnswer:
      port.found = PortFound::kBootLoader;
      break;
  }
  recorder_.Add(n, RowDevice(n), std::move(port));
}

// Reads the code out of the last answer heard, so it must run before another command is sent.
// Whether the country fits comes from the mismatch state, not from the code.
void Engine::RecordCountry() {
  CountryEvent country;
  country.fits = state_.CountryMismatch == 0;
  country.code = CountryCodeIn(LastAnswerHeard());
  if (country.code) {
    // Three digits give 0 to 999, so the conversion cannot throw, and "049" is read as decimal 49.
    // A number past the country table keeps its code and gets an empty name.
    const int index = std::stoi(*country.code);
    country.name = index < kCountries ? CountryNames[index] : "";
  }
  const int row = state_.SelectedPort;
  recorder_.Add(row, RowDevice(row), std::move(country));
}

// Fills in what the caller left open from the values remembered per image, slot 1 for boot and
// slot 2 for main. A model or hash that the caller set is kept.
void Engine::RecordImage(ImageEvent image) {
  const auto at = static_cast<std::size_t>(image.kind == ImageKind::kBoot ? 1 : 2);
  if (!image.model) {
    image.model = image_model_[at];
  }
  if (!image.sha256) {
    image.sha256 = image_sha256_[at];
  }
  image.boot_loader = in_boot_loader_;
  const int row = state_.SelectedPort;
  recorder_.Add(row, RowDevice(row), std::move(image));
}

void Engine::RecordProgress() {
  const std::int64_t bytes = protocol_.BytesTransferred();
  // Drops repeats, so calling it often while the count stands still adds no events.
  if (bytes == last_progress_bytes_) {
    return;
  }
  last_progress_bytes_ = bytes;
  const int row = state_.SelectedPort;
  recorder_.Add(row, RowDevice(row),
                ProgressEvent{KindOf(state_.UploadPhase), bytes, members_.image_size});
}

void Engine::RecordError(ErrorKind kind, const std::string& what) {
  RecordStart();
  const int row = FlashRow();
  if (row != 0) {
    recorder_.Add(row, RowDevice(row), ErrorEvent{kind, what, in_boot_loader_});
  } else {
    recorder_.Add(ErrorEvent{kind, what, in_boot_loader_});
  }
}

void Engine::RecordLog(const std::string& text) {
  RecordStart();
  recorder_.Add(LogLineEvent{text, CatalogueRowOf(text, config_.LanguageIndex)});
}

void Engine::RecordUploadStart(int image) {
  // Differs from a count of 0, so the first progress of each image is recorded even before a byte
  // has gone out, and even if the previous image ended on the same count.
  last_progress_bytes_ = -1;
  // The SHA-256 of the text about to be sent, read without moving the descriptor it goes out
  // through.
  QCryptographicHash hash(QCryptographicHash::Sha256);
  std::vector<char> block(64 * 1024);
  std::int64_t at = 0;
  // Reads at explicit offsets and advances by what was actually read, so short reads are fine. A
  // text of 100000 bytes takes 65536, then 34464, and the next read of 0 ends the loop.
  for (std::size_t got; members_.image_file.is_open() &&
                        (got = members_.image_file.ReadAt(block.data(), block.size(), at)) > 0;
       at += static_cast<std::int64_t>(got)) {
    hash.addData(QByteArrayView(block.data(), static_cast<qsizetype>(got)));
  }
  // Kept for RecordImage, which puts it into the image event once the upload has its verdict.
  image_sha256_[static_cast<std::size_t>(image)] = hash.result().toHex().toStdString();
}

// Sums up an upload that ran. The protocol's byte count must still be that of this image, and its
// size must already be in outcome_. Verdict 1 with start answer 3 gives programmed true,
// start_answer "Corrupt" and started false.
void Engine::RecordVerdict(int image, int verdict, int start_answer) {
  static const char* const kVerdicts[] = {nullptr, "Program was successful", "No RX data timeout"};
  static const char* const kStartAnswers[] = {nullptr, "OK", "Starting", "Corrupt"};
  ImageEvent done;
  done.kind = KindOf(image);
  done.bytes = outcome_.image[static_cast<std::size_t>(image)].bytes;
  done.sent = protocol_.BytesTransferred();
  done.uploaded = true;
  done.programmed = verdict == 1;
  // Slot 0 of both tables is a null pointer, and building a string from it would be undefined, so
  // other values leave the answers unset.
  if (verdict == 1 || verdict == 2) {
    done.answer = kVerdicts[verdict];
  }
  if (start_answer >= 1 && start_answer <= 3) {
    done.start_answer = kStartAnswers[start_answer];
  }
  // Just "Starting" counts as started; "OK" does not.
  done.started = start_answer == 2;
  RecordImage(done);
}

// Sorts a port error into the coarser kinds of the event stream. A device that is missing or is no
// longer a serial one counts as unplugged.
ErrorKind Engine::ErrorKindOf(const platform::ComPortError& error) const {
  switch (error.kind()) {
    case platform::ComPortError::Kind::kNoSuchDevice:
    case platform::ComPortError::Kind::kNotSerial:
      return ErrorKind::kUnplugged;
    case platform::ComPortError::Kind::kPermissionDenied:
      return ErrorKind::kPermission;
    case platform::ComPortError::Kind::kBusy:
      return ErrorKind::kBusy;
    case platform::ComPortError::Kind::kGone: {
      // A device that failed and whose node has gone since was pulled out. The name the port
      // was given (a by-id link, say) goes first: the node behind it lives on while it is open.
      const auto gone = [](const std::string& path) {
        // Comparing a path with itself serves as the test that it exists. An empty path says
        // nothing and does not count as gone.
        return !path.empty() && !platform::SameExistingFile(path, path);
      };
      const std::string given =
          error.com_number() > 0 ? com_map_.DevicePath(error.com_number()) : std::string();
      return gone(given) || gone(error.device()) ? ErrorKind::kUnplugged : ErrorKind::kPortFailed;
    }
    case platform::ComPortError::Kind::kTransmitOverflow:
      break;
  }
  return ErrorKind::kPortFailed;
}

void Engine::RecordRefusal(ErrorKind kind, const std::string& text) {
  RecordError(kind, text);
}

}  // namespace zan
