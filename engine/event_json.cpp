/*
 * Writes a run's events as single-line JSON objects and reads such lines back into typed events.
 * EncodeEvent puts down the envelope (type, time, row, device), then std::visit hands the body to
 * the BodyWriter overload for its type, which adds its keys to the same flat object. DecodeEvent
 * goes the other way: Qt parses the line, the time must fit the written form, and ReadBody picks
 * the fields by type. The two sides are joined just by the spelling of keys and by each text's
 * encoding, so a change in BodyWriter needs its twin in ReadBody. Nothing is kept between calls.
 */
#include "engine/event_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "payload/catalogue.h"

namespace zan {

namespace {

// The bytes of a well-formed UTF-8 sequence starting at text[at], 0 when there is none.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  // The cast keeps bytes from 0x80 up positive where char is signed; the range tests below depend
  // on it. The caller must pass an index inside the text, since the lead byte is read before any
  // length check.
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  // These bounds apply to the second byte alone; later bytes are held to 0x80..0xBF. Some lead
  // bytes narrow them below.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After 0xE0 a second byte below 0xA0 would be an overlong form, so E0 80 80 gives 0 while E2
    // 82 AC gives 3.
    low = lead == 0xE0 ? 0xA0 : 0x80;
    // After 0xED a second byte above 0x9F would encode a UTF-16 surrogate, which UTF-8 does not
    // allow.
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // The same two limits for four bytes: F0 needs 0x90 or more to rule out overlong forms, and F4
    // stops at 0x8F because code points end at U+10FFFF.
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed, and the loop below relies on
  // this to stay inside the string.
  if (at + length > text.size()) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char c = byte(at + i);
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) {
      return 0;
    }
  }
  return length;
}

// Copies well-formed sequences unchanged and replaces what Utf8Length rejects. A replacement takes
// three bytes for one, so the result can outgrow the reserved size.
std::string ValidUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8Length(text, at);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte, not by the length the lead byte promised, so a good character after
      // a broken one survives: E2 followed by 'A' becomes U+FFFD and then 'A'.
      ++at;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  return out;
}

// A JSON string of UTF-8 text.
std::string Quote(const std::string& utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// An object written key by key, in the order given.
class Writer {
 public:
  // The value goes in verbatim, so it must already be finished JSON. The other setters end up here
  // after quoting or formatting theirs.
  Writer& Raw(const char* key, const std::string& json) {
    text_ += (text_.empty() ? "{" : ",") + Quote(key) + ":" + json;
    return *this;
  }
  // A text the engine holds (Windows-1252).
  Writer& Engine(const char* key, const std::string& win1252) {
    return Raw(key, Quote(Win1252ToUtf8(win1252)));
  }
  // An absent text is written as null and an empty one as "", which lets the reader tell them
  // apart.
  Writer& Engine(const char* key, const std::optional<std::string>& win1252) {
    return win1252 ? Engine(key, *win1252) : Raw(key, "null");
  }
  // A text of the system or of our own (UTF-8, or bytes that should be).
  Writer& Text(const char* key, const std::string& utf8) {
    return Raw(key, Quote(ValidUtf8(utf8)));
  }
  Writer& Text(const char* key, const std::optional<std::string>& utf8) {
    return utf8 ? Text(key, *utf8) : Raw(key, "null");
  }
  // Skips the UTF-8 repair that Text does, so it suits names already known to be well formed. The
  // pointer must not be null.
  Writer& Name(const char* key, const char* name) { return Raw(key, Quote(name)); }
  Writer& Int(const char* key, std::int64_t value) { return Raw(key, std::to_string(value)); }
  Writer& Bool(const char* key, bool value) { return Raw(key, value ? "true" : "false"); }
  Writer& Seconds(const char* key, double value) {
    char text[32];
    // JSON has no NaN or infinity, so those are written as 0.000, as are negative values. 1.23456
    // becomes 1.235.
    std::snprintf(text, sizeof text, "%.3f", std::isfinite(value) && value > 0.0 ? value : 0.0);
    return Raw(key, text);
  }
  // With no key written there is no opening brace either, hence the separate case for an empty
  // object.
  std::string Done() const { return text_.empty() ? "{}" : text_ + "}"; }

 private:
  std::string text_;
};

// Shared by the image event, whose keys lie flat in the event's own object, and by the verdict,
// which lists images as nested objects. A key added here shows up in both, and ReadImage reads
// both.
void ImageFields(Writer& w, const ImageEvent& image) {
  w.Name("kind", KindName(image.kind))
      .Int("bytes", image.bytes)
      .Bool("programmed", image.programmed)
      .Engine("answer", image.answer)
      .Text("sha256", image.sha256)
      .Int("sent", image.sent)
      .Bool("needed", image.needed)
      .Bool("uploaded", image.uploaded)
      .Engine("start_answer", image.start_answer)
      .Bool("started", image.started)
      .Name("failure", FailureName(image.failure))
      .Engine("model", image.model)
      .Bool("boot_loader", image.boot_loader);
}

std::string ImageJson(const ImageEvent& image) {
  Writer w;
  ImageFields(w, image);
  return w.Done();
}

// The make function must return finished JSON for one item. An empty vector gives [].
template <typename Item, typename Make>
std::string Array(const std::vector<Item>& items, Make make) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += (i == 0 ? "" : ",") + make(items[i]);
  }
  return out + "]";
}

// Holds the caller's Writer by reference, so what the visited overload adds lands after the
// envelope keys. An event type that no overload accepts makes std::visit fail to compile.
struct BodyWriter {
  Writer& w;

  // The release is built in a Writer of its own and goes in as a nested object, while schema,
  // program, version and flash stay at the top level.
  void operator()(const StartEvent& e) const {
    Writer release;
    release.Text("path", e.release_path)
        .Engine("product", e.product)
        .Name("language", e.language.c_str())
        .Raw("countries", Array(e.countries,
                                [](const StartEvent::Country& c) {
                                  Writer country;
                                  country.Text("code", c.code).Engine("name", c.name);
                                  return country.Done();
                                }))
        .Raw("images", Array(e.images, [](const StartEvent::Image& image) {
               Writer one;
               one.Name("kind", KindName(image.kind)).Int("bytes", image.bytes);
               return one.Done();
             }));
    w.Int("schema", kEventSchema)
        .Text("program", e.program)
        .Text("version", e.version)
        .Raw("release", release.Done())
        .Bool("flash", e.flash);
  }
  void operator()(const PortEvent& e) const {
    w.Name("source", SourceName(e.source))
        .Name("found", FoundName(e.found))
        .Engine("product", e.product)
        .Bool("selectable", e.selectable)
        .Engine("reason", e.reason)
        .Text("owner", e.owner)
        .Text("group", e.group);
  }
  void operator()(const StateEvent& e) const {
    w.Int("state", e.state).Text("name", e.name).Bool("boot_loader", e.boot_loader);
  }
  void operator()(const LogLineEvent& e) const {
    w.Engine("text", e.text);
    // Int has no optional form, so the missing row is written as null by hand. Row 0 is a real row
    // and must not stand for "none".
    if (e.catalogue_row) {
      w.Int("catalogue_row", *e.catalogue_row);
    } else {
      w.Raw("catalogue_row", "null");
    }
  }
  void operator()(const ProgressEvent& e) const {
    w.Name("image", KindName(e.image)).Int("bytes", e.bytes).Int("total", e.total);
  }
  void operator()(const CountryEvent& e) const {
    w.Text("code", e.code).Engine("name", e.name).Bool("fits", e.fits);
  }
  void operator()(const ImageEvent& e) const { ImageFields(w, e); }
  void operator()(const ErrorEvent& e) const {
    w.Name("kind", ErrorKindName(e.kind)).Text("text", e.text).Bool("boot_loader", e.boot_loader);
  }
  void operator()(const InterruptEvent& e) const {
    // Signals other than these three get an empty name. The number is written beside it, and that
    // is what ReadBody takes back.
    const char* name = e.signal == 1    ? "SIGHUP"
                       : e.signal == 2  ? "SIGINT"
                       : e.signal == 15 ? "SIGTERM"
                                        : "";
    // The explicit std::string picks the overload: a bare char pointer would convert equally well
    // to the plain and the optional form, and the call would be ambiguous.
    w.Text("signal", std::string(name))
        .Int("number", e.signal)
        .Bool("in_flash", e.in_flash)
        .Bool("boot_loader", e.boot_loader);
  }
  void operator()(const VerdictEvent& e) const {
    w.Name("outcome", OutcomeName(e.outcome))
        .Name("reason", ReasonName(e.reason))
        .Text("message", e.message)
        .Raw("images", Array(e.images, ImageJson))
        .Bool("boot_loader", e.boot_loader)
        .Text("next", e.next)
        .Int("exit_status", e.exit_status);
  }
  void operator()(const BenchEvent& e) const {
    w.Raw("rows", Array(e.rows,
                        [](const BenchEvent::Row& row) {
                          Writer one;
                          // Device and product count as UTF-8 here, unlike the product of the
                          // start, port and identify events, which is Windows-1252. ReadBody makes
                          // the same distinction.
                          one.Text("device", row.device)
                              .Text("product", row.product)
                              .Name("outcome", OutcomeName(row.outcome))
                              .Raw("bytes", row.bytes ? std::to_string(*row.bytes) : "null")
                              .Seconds("seconds", row.seconds);
                          return one.Done();
                        }))
        .Int("exit_status", e.exit_status);
  }
  void operator()(const IdentifyEvent& e) const {
    // Without a country code the whole country is null, and a name held without a code is not
    // written.
    std::string country = "null";
    if (e.country_code) {
      Writer one;
      one.Text("code", e.country_code).Engine("name", e.country_name);
      country = one.Done();
    }
    w.Name("source", SourceName(e.source))
        .Name("found", FoundName(e.found))
        .Engine("product", e.product)
        .Raw("country", country)
        .Raw("code",
             e.code == CodeState::kUnknown ? std::string("null") : Quote(CodeStateName(e.code)))
        .Bool("boot_loader", e.boot_loader)
        .Name("fits", FitName(e.fits));
  }
};

}  // namespace

std::string Rfc3339Utc(EventTime time) {
  // Rounds down for times before 1970 too, where plain division would round towards zero and leave
  // negative milliseconds. For -1 this gives second -1 and 999 milliseconds, that is
  // 1969-12-31T23:59:59.999Z.
  const std::int64_t seconds = time >= 0 ? time / 1000 : (time - 999) / 1000;
  const auto millis = static_cast<int>(time - seconds * 1000);
  const auto whole = static_cast<std::time_t>(seconds);
  std::tm parts{};
  // Breaks the time down in UTC, whatever the local zone, into the caller's own structure instead
  // of a shared static one.
  gmtime_r(&whole, &parts);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
  return text;
}

std::string EncodeEvent(const RunEvent& event) {
  Writer w;
  w.Name("type", TypeName(event.body)).Name("time", Rfc3339Utc(event.time).c_str());
  // Other row numbers mean that the event belongs to no port; the key is left out and DecodeEvent
  // reads its absence as 0.
  if (event.row >= 1 && event.row <= 4) {
    w.Int("row", event.row);
  }
  // Three cases are kept apart: no key when the event has no device field, null when the field is
  // there but empty of a path, and otherwise the path.
  if (event.has_device) {
    w.Text("device", event.device);
  }
  std::visit(BodyWriter{w}, event.body);
  return w.Done();
}

namespace {

// Reading back.

std::string Utf8(const QJsonValue& value) {
  return value.toString().toStdString();
}

std::optional<std::string> OptionalUtf8(const QJsonValue& value) {
  return value.isString() ? std::optional<std::string>(Utf8(value)) : std::nullopt;
}

// A text with characters that Windows-1252 cannot hold is kept as UTF-8 instead of being dropped.
std::string Engine(const QJsonValue& value) {
  const std::string utf8 = Utf8(value);
  return Utf8ToWin1252(utf8).value_or(utf8);
}

std::optional<std::string> OptionalEngine(const QJsonValue& value) {
  return value.isString() ? std::optional<std::string>(Engine(value)) : std::nullopt;
}

// A count: a number that is no whole number within 64 bits (1e300, 2.5) reads as 0, as a missing
// one does; casting it would be undefined.
std::int64_t Int(const QJsonValue& value) {
  return value.toInteger(0);
}

template <typename Enum>
bool Named(const QJsonValue& value, std::optional<Enum> (*from)(const std::string&), Enum& out) {
  const std::optional<Enum> found = from(Utf8(value));
  if (found) {
    out = *found;
  }
  return found.has_value();
}

bool ReadImage(const QJsonObject& o, ImageEvent& image) {
  image.bytes = Int(o["bytes"]);
  image.sent = Int(o["sent"]);
  // A missing key reads as true here, while the other flags read as false.
  image.needed = o["needed"].toBool(true);
  image.uploaded = o["uploaded"].toBool();
  image.programmed = o["programmed"].toBool();
  image.answer = OptionalEngine(o["answer"]);
  image.start_answer = OptionalEngine(o["start_answer"]);
  image.started = o["started"].toBool();
  image.model = OptionalEngine(o["model"]);
  image.sha256 = OptionalUtf8(o["sha256"]);
  image.boot_loader = o["boot_loader"].toBool();
  // The failure may be missing, which leaves the event's initial value, but a name that is present
  // and unknown rejects the image.
  if (o.contains("failure") && !Named(o["failure"], FailureFromName, image.failure)) {
    return false;
  }
  return Named(o["kind"], KindFromName, image.kind);
}

// Time back from its text; none when it is not of the stream's form.
std::optional<EventTime> ParseTime(const std::string& text) {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millis = 0;
  char zone = 0;
  // The form has exactly 24 characters. The length test turns away trailing text, which sscanf
  // would ignore, and years of five digits; the count of 8 makes sure that each field was filled.
  if (text.size() != 24 ||
      std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &year, &month, &day, &hour,
                  &minute, &second, &millis, &zone) != 8 ||
      zone != 'Z') {
    return std::nullopt;
  }
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // timegm reads the parts as UTC where mktime would apply the local zone. Milliseconds are added
  // even to negative seconds, which undoes the rounding down in Rfc3339Utc: -1 * 1000 + 999 is -1
  // again.
  return static_cast<EventTime>(timegm(&parts)) * 1000 + millis;
}

// Names of kinds, sources and outcomes must be known or the event is refused, while missing texts,
// numbers and flags fall back to empty, 0 and false. Keys that are not asked for are ignored, so a
// line with extra keys still reads.
std::optional<EventBody> ReadBody(const std::string& type, const QJsonObject& o) {
  if (type == "start") {
    StartEvent e;
    e.program = Utf8(o["program"]);
    e.version = Utf8(o["version"]);
    e.flash = o["flash"].toBool();
    const QJsonObject release = o["release"].toObject();
    e.release_path = Utf8(release["path"]);
    e.product = Engine(release["product"]);
    e.language = Utf8(release["language"]);
    for (const QJsonValue c : release["countries"].toArray()) {
      e.countries.push_back({Utf8(c.toObject()["code"]), Engine(c.toObject()["name"])});
    }
    for (const QJsonValue i : release["images"].toArray()) {
      StartEvent::Image image;
      // One unknown image kind rejects the whole start event, not just that image.
      if (!Named(i.toObject()["kind"], KindFromName, image.kind)) {
        return std::nullopt;
      }
      image.bytes = Int(i.toObject()["bytes"]);
      e.images.push_back(image);
    }
    return e;
  }
  if (type == "port") {
    PortEvent e;
    if (!Named(o["source"], SourceFromName, e.source) ||
        !Named(o["found"], FoundFromName, e.found)) {
      return std::nullopt;
    }
    e.product = OptionalEngine(o["product"]);
    e.selectable = o["selectable"].toBool();
    e.reason = Engine(o["reason"]);
    e.owner = OptionalUtf8(o["owner"]);
    e.group = OptionalUtf8(o["group"]);
    return e;
  }
  if (type == "state") {
    return StateEvent{static_cast<int>(Int(o["state"])), Utf8(o["name"]),
                      o["boot_loader"].toBool()};
  }
  if (type == "log") {
    LogLineEvent e;
    e.text = Engine(o["text"]);
    // Tests the type first because Int would turn null into 0, which is a catalogue row of its
    // own.
    if (o["catalogue_row"].isDouble()) {
      e.catalogue_row = static_cast<int>(Int(o["catalogue_row"]));
    }
    return e;
  }
  if (type == "progress") {
    ProgressEvent e;
    if (!Named(o["image"], KindFromName, e.image)) {
      return std::nullopt;
    }
    e.bytes = Int(o["bytes"]);
    e.total = Int(o["total"]);
    return e;
  }
  if (type == "country") {
    return CountryEvent{OptionalUtf8(o["code"]), Engine(o["name"]), o["fits"].toBool()};
  }
  if (type == "image") {
    ImageEvent e;
    if (!ReadImage(o, e)) {
      return std::nullopt;
    }
    return e;
  }
  if (type == "error") {
    ErrorEvent e;
    if (!Named(o["kind"], ErrorKindFromName, e.kind)) {
      return std::nullopt;
    }
    e.text = Utf8(o["text"]);
    e.boot_loader = o["boot_loader"].toBool();
    return e;
  }
  if (type == "interrupt") {
    return InterruptEvent{static_cast<int>(Int(o["number"])), o["in_flash"].toBool(),
                          o["boot_loader"].toBool()};
  }
  if (type == "verdict") {
    VerdictEvent e;
    if (!Named(o["outcome"], OutcomeFromName, e.outcome) ||
        !Named(o["reason"], ReasonFromName, e.reason)) {
      return std::nullopt;
    }
    e.message = Utf8(o["message"]);
    for (const QJsonValue i : o["images"].toArray()) {
      ImageEvent image;
      if (!ReadImage(i.toObject(), image)) {
        return std::nullopt;
      }
      e.images.push_back(image);
    }
    e.boot_loader = o["boot_loader"].toBool();
    e.next = OptionalUtf8(o["next"]);
    e.exit_status = static_cast<int>(Int(o["exit_status"]));
    return e;
  }
  if (type == "bench") {
    BenchEvent e;
    for (const QJsonValue r : o["rows"].toArray()) {
      const QJsonObject ro = r.toObject();
      BenchEvent::Row row;
      row.device = OptionalUtf8(ro["device"]);
      row.product = Utf8(ro["product"]);
      if (!Named(ro["outcome"], OutcomeFromName, row.outcome)) {
        return std::nullopt;
      }
      // Null means that no byte count was known and leaves the field unset, apart from a real
      // count of 0.
      if (ro["bytes"].isDouble()) {
        row.bytes = Int(ro["bytes"]);
      }
      row.seconds = ro["seconds"].toDouble();
      e.rows.push_back(row);
    }
    e.exit_status = static_cast<int>(Int(o["exit_status"]));
    return e;
  }
  if (type == "identify") {
    IdentifyEvent e;
    if (!Named(o["source"], SourceFromName, e.source) ||
        !Named(o["found"], FoundFromName, e.found) || !Named(o["fits"], FitFromName, e.fits)) {
      return std::nullopt;
    }
    e.product = OptionalEngine(o["product"]);
    if (o["country"].isObject()) {
      const QJsonObject country = o["country"].toObject();
      e.country_code = OptionalUtf8(country["code"]);
      e.country_name = Engine(country["name"]);
    }
    // Null is what the writer puts for an unknown state, so it is accepted; a string that names no
    // state is not.
    if (o["code"].isString() && !Named(o["code"], CodeStateFromName, e.code)) {
      return std::nullopt;
    }
    e.boot_loader = o["boot_loader"].toBool();
    return e;
  }
  // A type that none of the branches knows is no event of this stream.
  return std::nullopt;
}

}  // namespace

std::optional<RunEvent> DecodeEvent(const std::string& line) {
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(line.data(), static_cast<qsizetype>(line.size())), &error);
  // A line can be valid JSON and still be an array, so the object test is needed beside the
  // parser's error.
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    return std::nullopt;
  }
  const QJsonObject o = document.object();
  const std::optional<EventTime> time = ParseTime(Utf8(o["time"]));
  if (!time) {
    return std::nullopt;
  }
  std::optional<EventBody> body = ReadBody(Utf8(o["type"]), o);
  if (!body) {
    return std::nullopt;
  }
  RunEvent event;
  event.time = *time;
  // A missing row reads as 0. The range 1 to 4 is applied on writing, not here.
  event.row = o["row"].isDouble() ? static_cast<int>(Int(o["row"])) : 0;
  // Asks for the key, not for a value, because a null device still means that the event had the
  // field.
  event.has_device = o.contains("device");
  event.device = OptionalUtf8(o["device"]);
  event.body = std::move(*body);
  return event;
}

}  // namespace zan
