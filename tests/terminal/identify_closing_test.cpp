#include <gtest/gtest.h>

#include "terminal/identify_scan.h"

namespace zan {
namespace {

IdentifyEvent Row(IdentifyFit fit, PortFound found = PortFound::kModem) {
  IdentifyEvent row;
  row.found = found;
  row.fits = fit;
  return row;
}

// The closing line of --identify over four rows: a fitting modem anywhere wins, with the first
// fitting row; else modems that do not fit give 3, with the country as the reason as soon as one
// is of another country; else no modem, whose reason is that of the one device probed.
TEST(IdentifyClosingTest, StatusRowAndReasonFromTheRows) {
  using Fit = IdentifyFit;
  struct Case {
    const char* what;
    std::array<IdentifyEvent, 5> rows;
    std::array<bool, 5> devices;
    int exit_status;
    int row;
    OutcomeKind outcome;
    OutcomeReason reason;
    const char* message;
  };
  const IdentifyEvent none = Row(Fit::kNoModem, PortFound::kNoDevice);
  const IdentifyEvent fits = Row(Fit::kFits);
  const IdentifyEvent product = Row(Fit::kOtherProduct, PortFound::kOtherProduct);
  const IdentifyEvent country = Row(Fit::kOtherCountry);
  const IdentifyEvent silent = Row(Fit::kNoModem, PortFound::kNothing);
  const Case cases[] = {
      {"refused first, then two that fit",
       {none, product, fits, none, fits},
       {false, true, true, true, true},
       0,
       2,
       OutcomeKind::kFound,
       OutcomeReason::kNone,
       "this release fits the modem on COM2, COM4."},
      {"another product, then another country",
       {none, product, country, none, none},
       {false, true, true, true, true},
       3,
       1,
       OutcomeKind::kIncompatible,
       OutcomeReason::kCountry,
       "this release fits no modem found: COM1 is another product, COM2 is for another "
       "country."},
      {"another product alone",
       {none, none, none, product, none},
       {false, true, true, true, true},
       3,
       3,
       OutcomeKind::kIncompatible,
       OutcomeReason::kOtherProduct,
       "this release fits no modem found: COM3 is another product."},
      {"nothing on four devices",
       {none, silent, none, none, none},
       {false, true, true, true, true},
       2,
       0,
       OutcomeKind::kNoModem,
       OutcomeReason::kNone,
       "no modem found."},
      {"nothing on the one device",
       {none, silent, none, none, none},
       {false, true, false, false, false},
       2,
       0,
       OutcomeKind::kNoModem,
       OutcomeReason::kNothingAnswered,
       "no modem found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const IdentifyScan::Closing closing = IdentifyScan::Decide(c.rows, c.devices);
    EXPECT_EQ(closing.exit_status, c.exit_status);
    EXPECT_EQ(closing.row, c.row);
    EXPECT_EQ(closing.outcome, c.outcome);
    EXPECT_EQ(closing.reason, c.reason);
    EXPECT_EQ(closing.message, c.message);
  }
}

}  // namespace
}  // namespace zan
