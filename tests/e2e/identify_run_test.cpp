// Whole runs of zanflash-cli --identify against simulated modems: for each kind of modem, what
// each row reports (plain on stderr, and as identify objects with --json, every object against
// the schema in docs/), the exit status, the verdict last, and the simulators' transcripts,
// which must hold nothing but the scan's own commands and the one country query.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/support/whole_run_fixture.h"

namespace zan::test {
namespace {

QJsonObject Object(const std::string& line) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
}

std::string Text(const QJsonObject& object, const char* key) {
  return object[key].toString().toStdString();
}

// The schema's validator on one run's stream: 0 when it holds (77: it is not installed).
int Validate(const std::vector<std::string>& stream, int exit_status, const std::string& folder) {
  const std::string path = folder + "/identify.jsonl";
  {
    std::ofstream out(path);
    for (const std::string& line : stream) {
      out << line << "\n";
    }
  }
  const std::string command = std::string(ZAN_PYTHON) + " " + ZAN_VALIDATE_EVENTS + " " +
                              ZAN_EVENTS_SCHEMA + " --run --exit " + std::to_string(exit_status) +
                              " " + path;
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// What one row must report; "" stands for null.
struct Row {
  int row;
  const char* found;
  const char* product;
  const char* country_code;
  const char* country_name;
  const char* code;
  bool boot_loader;
  const char* fits;
};

struct Case {
  const char* name;
  std::vector<int> countries;                                  // the release's
  std::vector<std::pair<int, std::vector<std::string>>> sims;  // COMn and its options
  std::vector<std::string> arguments;                          // "@2" stands for COM2's path
  int exit_status;
  const char* outcome;
  const char* reason;
  int verdict_row;  // 0: the verdict names no row
  std::vector<Row> rows;
  int flash_exit;  // what --flash does with the same modems, -1 when not tried here
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class IdentifyRunTest : public WholeRunFixture, public testing::WithParamInterface<Case> {
 protected:
  std::vector<std::string> Arguments(const std::vector<std::string>& extra) const {
    std::vector<std::string> arguments = GetParam().arguments;
    for (std::string& argument : arguments) {
      if (argument == "@2") {
        argument = ComPath(2);
      }
    }
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }
  void StartAll() {
    for (const auto& [n, options] : GetParam().sims) {
      StartSim(n, options);
    }
  }
};

TEST_P(IdentifyRunTest, ReportsEachPortAndChangesNothing) {
  const Case& c = GetParam();
  ReleaseSpec wanted;
  wanted.countries = c.countries;
  const std::string release = Workshop::Get().Release(wanted);
  StartAll();

  const CliRun json = RunCli(release, Arguments({"--identify", "--json"}));
  ASSERT_TRUE(json.finished);
  EXPECT_EQ(json.exit_status, c.exit_status) << json.err;
  ASSERT_GE(json.out.size(), 6u) << json.err;
  const int valid = Validate(json.out, json.exit_status, DriveC() + "/..");
  if (valid != 77) {
    EXPECT_EQ(valid, 0) << json.out.back();
  }

  // One identify object per row, in row order, right before the verdict.
  std::vector<QJsonObject> identify;
  for (const std::string& line : json.out) {
    if (Text(Object(line), "type") == "identify") {
      identify.push_back(Object(line));
    }
  }
  ASSERT_EQ(identify.size(), 4u);
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(identify[static_cast<std::size_t>(n - 1)]["row"].toInt(), n);
    EXPECT_EQ(Object(json.out[json.out.size() - 6 + static_cast<std::size_t>(n)])["row"].toInt(),
              n);
  }
  const auto text_or_null = [](const QJsonValue& value) {
    return value.isNull() ? std::string() : value.toString().toStdString();
  };
  for (const Row& want : c.rows) {
    SCOPED_TRACE("COM" + std::to_string(want.row));
    const QJsonObject& got = identify.at(static_cast<std::size_t>(want.row - 1));
    EXPECT_EQ(Text(got, "found"), want.found);
    EXPECT_EQ(text_or_null(got["product"]), want.product);
    EXPECT_EQ(text_or_null(got["country"].toObject()["code"]), want.country_code);
    EXPECT_EQ(text_or_null(got["country"].toObject()["name"]), want.country_name);
    EXPECT_EQ(got["country"].isNull(), std::string(want.country_code).empty());
    EXPECT_EQ(text_or_null(got["code"]), want.code);
    EXPECT_EQ(got["boot_loader"].toBool(), want.boot_loader);
    EXPECT_EQ(Text(got, "fits"), want.fits);
  }
  const QJsonObject verdict = Object(json.out.back());
  EXPECT_EQ(Text(verdict, "type"), "verdict");
  EXPECT_EQ(Text(verdict, "outcome"), c.outcome);
  EXPECT_EQ(Text(verdict, "reason"), c.reason);
  EXPECT_EQ(verdict["exit_status"].toInt(), c.exit_status);
  if (c.verdict_row == 0) {
    EXPECT_FALSE(verdict.contains("row"));
  } else {
    EXPECT_EQ(verdict["row"].toInt(), c.verdict_row);
  }

  // Without --json: the same log lines on stdout, each row on stderr, the same closing line.
  const CliRun plain = RunCli(release, Arguments({"--identify"}));
  EXPECT_EQ(plain.exit_status, c.exit_status);
  std::vector<std::string> logged;
  for (const std::string& line : json.out) {
    if (Text(Object(line), "type") == "log") {
      logged.push_back(Text(Object(line), "text"));
    }
  }
  EXPECT_EQ(plain.out, logged);
  const std::vector<std::string> err = Lines(plain.err);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), "zanflash-cli: " + Text(verdict, "message"));
  EXPECT_EQ(Lines(json.err).back(), err.back());
  for (int n = 1; n <= 4; ++n) {
    EXPECT_NE(std::find_if(err.begin(), err.end(),
                           [n](const std::string& line) {
                             return line.rfind("COM" + std::to_string(n) + "  ", 0) == 0;
                           }),
              err.end())
        << plain.err;
  }
  StopSims();

  // Both runs sent the scan's commands and the country query, and nothing else: no command
  // that enters the boot loader, programs it or rewrites the stored profiles.
  const std::set<std::string> allowed = {"command AT", "command ATI3", "command ATY14",
                                         "boot AT",    "boot ATGM",    "boot ATI3"};
  for (const auto& [n, options] : c.sims) {
    SCOPED_TRACE("transcript of COM" + std::to_string(n));
    const std::vector<std::string> transcript = Transcript(n);
    EXPECT_FALSE(transcript.empty());
    for (const std::string& line : transcript) {
      EXPECT_EQ(allowed.count(line), 1u) << line;
    }
    // A modem of the product whose code runs is asked its country once a run.
    const auto asked = std::count(transcript.begin(), transcript.end(), "command ATY14");
    const bool queried = std::any_of(c.rows.begin(), c.rows.end(), [&](const Row& row) {
      return row.row == n && std::string(row.country_code).size() == 3;
    });
    EXPECT_EQ(asked, queried ? 2 : 0);
  }

  // What a flash run does with the same modems agrees with what the scan said of them.
  if (c.flash_exit >= 0) {
    StartAll();
    const CliRun flash = RunCli(release, Arguments({"--flash"}));
    EXPECT_EQ(flash.exit_status, c.flash_exit) << flash.err;
    StopSims();
  }
}

const std::vector<std::string> kCorrupt = {"--start", "boot", "--code", "corrupt"};
const std::vector<std::string> kMissing = {"--start", "boot", "--code", "missing"};
const std::vector<std::string> kOtherProduct = {"--ati3", "QX 33.6 Voice"};

INSTANTIATE_TEST_SUITE_P(
    Modems, IdentifyRunTest,
    testing::Values(
        Case{"fits",
             {0, 1},
             {{2, {"--country", "001"}}},
             {},
             0,
             "found",
             "none",
             2,
             {{2, "modem", "ZAN 56K q3", "001", "Japan", "ok", false, "fits"},
              {1, "no-device", "", "", "", "", false, "no-modem"}},
             -1},
        Case{"another_country",
             {5},
             {{2, {"--country", "016"}}},
             {},
             3,
             "incompatible",
             "country",
             2,
             {{2, "modem", "ZAN 56K q3", "016", "Germany", "ok", false, "other-country"}},
             3},
        Case{"another_product",
             {0},
             {{3, kOtherProduct}},
             {},
             3,
             "incompatible",
             "other-product",
             3,
             {{3, "other-product", "QX 33.6 Voice", "", "", "", false, "other-product"}},
             2},
        Case{"boot_loader_corrupt_code",
             {0},
             {{1, kCorrupt}},
             {},
             0,
             "found",
             "none",
             1,
             {{1, "boot-loader", "", "", "", "corrupt", true, "fits"}},
             -1},
        // Its boot loader names no country, which only a release for US/Canada alone takes.
        Case{"boot_loader_missing_code_several_countries",
             {0, 16},
             {{4, kMissing}},
             {},
             3,
             "incompatible",
             "country",
             4,
             {{4, "boot-loader", "", "", "", "missing", true, "other-country"}},
             3},
        Case{"one_fits_beside_another_product",
             {0, 16},
             {{1, kOtherProduct}, {3, {"--country", "016", "--lowercase"}}},
             {},
             0,
             "found",
             "none",
             3,
             {{1, "other-product", "QX 33.6 Voice", "", "", "", false, "other-product"},
              {3, "modem", "ZAN 56K q3", "016", "Germany", "ok", false, "fits"}},
             -1},
        Case{"none_found", {0}, {}, {}, 2, "no-modem", "none", 0, {}, -1},
        Case{"none_found_on_the_one_device",
             {0},
             {},
             {"--port", "@2"},
             2,
             "no-modem",
             "no-device",
             0,
             {{1, "no-device", "", "", "", "", false, "no-modem"}},
             -1}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zan::test
