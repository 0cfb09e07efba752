// The run's events as JSON Lines: the time's form, the texts turned into UTF-8 at the edge, the
// way back for the bench, and every object against the schema in docs/.
#include "engine/event_json.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/run_outcome.h"
#include "tests/engine/run_script.h"

namespace zan {
namespace {

using testing_events::RunScript;

QJsonObject Parsed(const std::string& line) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
  return document.object();
}

TEST(EventJsonTest, TimeIsUtcWithMilliseconds) {
  const struct {
    EventTime time;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {RunScript::kStart + 123, "2026-12-18T21:50:00.123Z"},
      {RunScript::kStart - 1, "2026-12-18T21:49:59.999Z"},
      {951782400000 + 86399999, "2000-02-29T23:59:59.999Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Rfc3339Utc(c.time), c.text);
    const std::optional<RunEvent> back =
        DecodeEvent(std::string(R"({"type":"log","time":")") + c.text +
                    R"(","text":"x","catalogue_row":null})");
    ASSERT_TRUE(back.has_value()) << c.text;
    EXPECT_EQ(back->time, c.time);
  }
}

TEST(EventJsonTest, EngineTextsBecomeUtf8AndOtherTextsStayWellFormed) {
  RunEvent log;
  log.time = RunScript::kStart;
  // "Gerät" with the euro sign and a quote, a back-slash and a control byte.
  log.body = LogLineEvent{"Ger\xE4t \x80 \"q\" \\ \x01", 17};
  EXPECT_EQ(EncodeEvent(log),
            "{\"type\":\"log\",\"time\":\"2026-12-18T21:50:00.000Z\",\"text\":\"Ger\xC3\xA4t "
            "\xE2\x82\xAC \\\"q\\\" \\\\ \\u0001\",\"catalogue_row\":17}");

  RunEvent port;
  port.row = 2;
  port.has_device = true;
  port.device = std::string("/dev/tty\xFF\xC3");  // bytes that are no UTF-8
  PortEvent body;
  body.found = PortFound::kOtherProduct;
  body.product = "MOD\xE8M";
  port.body = body;
  const QJsonObject object = Parsed(EncodeEvent(port));
  EXPECT_EQ(object["device"].toString().toStdString(), "/dev/tty\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(object["product"].toString().toStdString(), "MOD\xC3\xA8M");
  EXPECT_EQ(object["row"].toInt(), 2);

  // Without a row and a device, neither is written; a device that is none is null.
  EXPECT_FALSE(Parsed(EncodeEvent(log)).contains("row"));
  EXPECT_FALSE(Parsed(EncodeEvent(log)).contains("device"));
  port.device.reset();
  EXPECT_TRUE(Parsed(EncodeEvent(port))["device"].isNull());
}

// One event of every type, as a flash run and a bench would write them.
std::vector<RunEvent> EveryType() {
  RunScript run = RunScript::Flashed();
  run.Log("ZAN 56K q3 flash utility initialized...", 17)
      .Error(ErrorKind::kBusy, "COM1 (/dev/ttyUSB0): the port is in use", false)
      .Interrupt(SIGTERM, true, true);
  PortEvent refused;
  refused.found = PortFound::kPermission;
  refused.reason = "permission denied";
  refused.owner = "root";
  refused.group = "dialout";
  RunEvent port;
  port.row = 3;
  port.has_device = true;
  port.device = "/dev/ttyS2";
  port.body = refused;
  run.events.push_back(port);
  RunEvent verdict;
  verdict.time = RunScript::kStart + 99999;
  verdict.row = 1;
  verdict.has_device = true;
  verdict.device = "/dev/ttyUSB0";
  verdict.body = VerdictOf(DeriveOutcome(RunScript::Flashed().events));
  run.events.push_back(verdict);
  BenchEvent bench;
  bench.rows.push_back(
      {std::string("/dev/ttyUSB0"), "ZAN 56K q3", OutcomeKind::kFlashed, 1000, 12.5});
  bench.rows.push_back({std::nullopt, "No modem found.", OutcomeKind::kNoModem, std::nullopt, 0});
  bench.exit_status = 0;
  RunEvent table;
  table.body = bench;
  run.events.push_back(table);
  // --identify: a modem that fits, with its country, and one in its boot loader without one.
  IdentifyEvent fits;
  fits.source = PortSource::kOption;
  fits.found = PortFound::kModem;
  fits.product = "ZAN 56K q3";
  fits.country_code = "016";
  fits.country_name = "Germany";
  fits.code = CodeState::kOk;
  fits.fits = IdentifyFit::kFits;
  IdentifyEvent damaged;
  damaged.source = PortSource::kDiscovered;
  damaged.found = PortFound::kBootLoader;
  damaged.code = CodeState::kMissing;
  damaged.boot_loader = true;
  damaged.fits = IdentifyFit::kOtherCountry;
  for (const IdentifyEvent& body : {fits, damaged}) {
    RunEvent identify;
    identify.row = body.boot_loader ? 2 : 1;
    identify.has_device = true;
    identify.device = body.boot_loader ? "/dev/ttyS1" : "/dev/ttyUSB0";
    identify.body = body;
    run.events.push_back(identify);
  }
  return run.events;
}

TEST(EventJsonTest, EveryObjectReadsBackAsItWasWritten) {
  for (const RunEvent& event : EveryType()) {
    const std::string line = EncodeEvent(event);
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const std::optional<RunEvent> back = DecodeEvent(line);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->body.index(), event.body.index());
    EXPECT_EQ(EncodeEvent(*back), line);
  }
}

TEST(EventJsonTest, LinesThatAreNoEventAreRefused) {
  const char* const lines[] = {
      "",
      "not json",
      "[1,2]",
      R"({"type":"log"})",
      R"({"type":"log","time":"2026-12-18 21:50:00"})",
      R"({"type":"launch","time":"2026-12-18T21:50:00.000Z"})",
      R"({"type":"port","time":"2026-12-18T21:50:00.000Z","source":"option","found":"ghost"})",
      R"({"type":"verdict","time":"2026-12-18T21:50:00.000Z","outcome":"great","reason":"none"})",
  };
  for (const char* line : lines) {
    EXPECT_FALSE(DecodeEvent(line).has_value()) << line;
  }
}

TEST(EventJsonTest, CountsThatAreNoWholeNumberInRangeReadAsNothing) {
  const std::string head = R"({"type":"progress","time":"2026-12-18T21:50:00.000Z","image":)";
  const struct {
    const char* total;
    std::int64_t read;
  } cases[] = {
      {"1e300", 0}, {"-1e300", 0}, {"2.5", 0}, {"9.3e18", 0}, {"\"12\"", 0}, {"4096", 4096},
  };
  for (const auto& c : cases) {
    const std::string line = head + R"("main","bytes":1,"total":)" + c.total + "}";
    SCOPED_TRACE(line);
    const std::optional<RunEvent> back = DecodeEvent(line);
    ASSERT_TRUE(back.has_value());
    const auto* progress = std::get_if<ProgressEvent>(&back->body);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->total, c.read);
    EXPECT_EQ(EncodeEvent(*DecodeEvent(EncodeEvent(*back))), EncodeEvent(*back));
  }
}

// Runs the schema's validator on lines; its exit status (77: it is not installed).
int Validate(const std::vector<std::string>& lines, const std::string& options = std::string()) {
  char path[] = "/tmp/zan-events-XXXXXX";
  const int fd = ::mkstemp(path);
  EXPECT_GE(fd, 0);
  ::close(fd);
  {
    std::ofstream out(path);
    for (const std::string& line : lines) {
      out << line << "\n";
    }
  }
  const std::string command = std::string(ZAN_PYTHON) + " " + ZAN_VALIDATE_EVENTS + " " +
                              ZAN_EVENTS_SCHEMA + " " + options + " " + path;
  const int raw = std::system(command.c_str());
  ::unlink(path);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(EventJsonTest, EveryObjectFitsTheSchemaAndABrokenOneDoesNot) {
  std::vector<std::string> lines;
  for (const RunEvent& event : EveryType()) {
    lines.push_back(EncodeEvent(event));
  }
  const int status = Validate(lines);
  if (status == 77) {
    GTEST_SKIP() << "python3-jsonschema is missing (scripts/setup.sh installs it)";
  }
  EXPECT_EQ(status, 0);

  // Each of these breaks one rule of the schema: the validator must say so.
  const char* const broken[] = {
      R"({"type":"log","time":"2026-12-18T21:50:00.000Z","text":"x"})",
      R"({"type":"log","time":"2026-12-18T21:50:00Z","text":"x","catalogue_row":1})",
      R"({"type":"state","time":"2026-12-18T21:50:00.000Z","state":"21","name":"x"})",
      R"({"type":"progress","time":"2026-12-18T21:50:00.000Z","image":"both","bytes":1,"total":2})",
      R"({"type":"identify","time":"2026-12-18T21:50:00.000Z","row":1,"device":null,)"
      R"("source":"none","found":"nothing","product":null,"country":null,"code":"broken",)"
      R"("boot_loader":false,"fits":"no-modem"})",
      R"({"type":"identify","time":"2026-12-18T21:50:00.000Z","row":1,"device":"/dev/ttyS0",)"
      R"("source":"none","found":"modem","product":"ZAN 56K q3","country":{"code":"016"},)"
      R"("code":"ok","boot_loader":false,"fits":"fits"})",
  };
  for (const char* line : broken) {
    EXPECT_EQ(Validate({line}), 1) << line;
  }
}

TEST(EventJsonTest, ARunsStreamStartsWithItsStartAndEndsWithItsOneVerdict) {
  RunScript run = RunScript::Flashed();
  std::vector<std::string> lines;
  for (const RunEvent& event : run.events) {
    lines.push_back(EncodeEvent(event));
  }
  RunEvent verdict;
  verdict.body = VerdictOf(DeriveOutcome(run.events));
  std::vector<std::string> whole = lines;
  whole.push_back(EncodeEvent(verdict));
  const int status = Validate(whole, "--run --exit 0");
  if (status == 77) {
    GTEST_SKIP() << "python3-jsonschema is missing (scripts/setup.sh installs it)";
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Validate(whole, "--run --exit 1"), 1);  // the status is checked
  EXPECT_EQ(Validate(lines, "--run"), 1);           // no verdict at the end
  std::vector<std::string> headless(whole.begin() + 1, whole.end());
  EXPECT_EQ(Validate(headless, "--run"), 1);  // no start first
}

}  // namespace
}  // namespace zan
