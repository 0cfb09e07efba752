// The order in which COM1 to COM4 take the machine's serial devices, on fed device lists, and the
// mapping of the COM ports: command line over environment over discovery.
#include "platform/port_discovery.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/places.h"
#include "tests/platform/support/pty_peer.h"

namespace zan::platform {
namespace {

std::vector<std::string> Devices(const std::vector<SerialDevice>& devices) {
  std::vector<std::string> names;
  names.reserve(devices.size());
  for (const SerialDevice& device : devices) {
    names.push_back(device.device);
  }
  return names;
}

// A machine with two USB adapters (by-id names in the other order than their nodes), a USB
// modem, a USB device without a by-id link, four on-board ports of which two have a UART, one
// on-board port with a driver and no port type, and a pseudo-terminal with no hardware.
constexpr char kMachine[] =
    "# a comment, then an empty line\n"
    "\n"
    "device=/dev/ttyS0\tdriver=1\ttype=4\n"
    "device=/dev/ttyUSB0\tusb=1\tby-id=/dev/serial/by-id/usb-Zeta_Serial_Z1-if00-port0\t"
    "vid=0403\tpid=6001\tdescription=USB Serial\tmanufacturer=Zeta\tserial=Z1\n"
    "device=/dev/ttyS10\tdriver=1\ttype=4\n"
    "device=/dev/ttyS1\tdriver=1\ttype=0\n"
    "device=/dev/ttyACM0\tusb=1\tby-id=/dev/serial/by-id/usb-Modem_Works_56K-if00\t"
    "vid=1d6b\tpid=0104\n"
    "device=/dev/ttyS2\tdriver=1\ttype=4\n"
    "device=/dev/ttyS3\ttype=4\n"
    "device=/dev/ttyAMA0\tdriver=1\n"
    "device=/dev/ttyUSB1\tusb=1\tby-id=/dev/serial/by-id/usb-Alpha_Serial_A7-if00-port0\n"
    "device=/dev/ttyUSB2\tusb=1\n"
    "device=/dev/pts/7\n"
    "by-id=/dev/serial/by-id/no-device-field\n";

TEST(PortDiscoveryTest, UsbByTheirByIdNameThenOnBoardPortsWithAUart) {
  const std::vector<SerialDevice> fed = ParseDeviceList(kMachine);
  ASSERT_EQ(fed.size(), 11u);
  EXPECT_EQ(
      Devices(ComPortOrder(fed)),
      (std::vector<std::string>{"/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB2",
                                "/dev/ttyAMA0", "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS10"}));
  // The order does not depend on the order the system lists them in.
  std::vector<SerialDevice> reversed(fed.rbegin(), fed.rend());
  EXPECT_EQ(Devices(ComPortOrder(reversed)), Devices(ComPortOrder(fed)));
}

TEST(PortDiscoveryTest, TheListingTakesTheComOrderThenTheLeftOutByName) {
  const std::vector<SerialDevice> fed = ParseDeviceList(kMachine);
  const std::vector<std::string> expected{
      "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB2", "/dev/ttyAMA0", "/dev/ttyS0",
      "/dev/ttyS2",   "/dev/ttyS10",  "/dev/pts/7",   "/dev/ttyS1",   "/dev/ttyS3"};
  EXPECT_EQ(Devices(ListingOrder(fed)), expected);
  const std::vector<SerialDevice> reversed(fed.rbegin(), fed.rend());
  EXPECT_EQ(Devices(ListingOrder(reversed)), expected);
}

TEST(PortDiscoveryTest, TheFedListKeepsEveryFact) {
  const std::vector<SerialDevice> fed = ParseDeviceList(kMachine);
  const SerialDevice& adapter = fed[1];
  EXPECT_EQ(adapter.device, "/dev/ttyUSB0");
  EXPECT_TRUE(adapter.usb);
  EXPECT_EQ(adapter.by_id, "/dev/serial/by-id/usb-Zeta_Serial_Z1-if00-port0");
  EXPECT_EQ(adapter.description, "USB Serial");
  EXPECT_EQ(adapter.manufacturer, "Zeta");
  EXPECT_EQ(adapter.serial_number, "Z1");
  EXPECT_EQ(VidPid(adapter), "0403:6001");
  EXPECT_EQ(VidPid(fed[0]), "");
  EXPECT_EQ(fed[3].uart_type, 0);
  EXPECT_EQ(fed[6].has_driver, false);
  EXPECT_EQ(fed[7].uart_type, -1);
}

class ComMappingTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int n = 1; n <= 4; ++n) {
      ::unsetenv(("ZANFLASH_COM" + std::to_string(n)).c_str());
    }
    ::unsetenv("ZANFLASH_PORTS");
    map_.SetDiscovery([this] {
      ++discoveries_;
      return discovered_;
    });
  }
  void TearDown() override {
    ::unsetenv("ZANFLASH_COM2");
    ::unsetenv("ZANFLASH_PORTS");
  }

  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int n = 1; n <= 4; ++n) {
      const ComAssignment com = map_.AssignmentOf(n);
      rows.push_back(com.device + " " + ComSourceName(com.source));
    }
    return rows;
  }

  ComMap map_;
  std::vector<std::string> discovered_;
  int discoveries_ = 0;
};

TEST_F(ComMappingTest, EachRowTakesOptionThenEnvironmentThenTheNextDiscoveredDevice) {
  test::TempDir dir;
  const std::string link = dir.Path() + "/by-id-link";
  ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
  discovered_ = {"/dev/ttyUSB1", "/dev/null", "/dev/ttyUSB0", "/dev/ttyS0"};
  EXPECT_EQ(Rows(), (std::vector<std::string>{"/dev/ttyUSB1 discovered", "/dev/null discovered",
                                              "/dev/ttyUSB0 discovered", "/dev/ttyS0 discovered"}));

  // COM2 from the environment, COM3 from the command line under another name of a discovered
  // device: that device is not offered to a second row.
  ::setenv("ZANFLASH_COM2", "/dev/ttyX", 1);
  map_.SetOption(3, link);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"/dev/ttyUSB1 discovered", "/dev/ttyX environment",
                                              link + " option", "/dev/ttyUSB0 discovered"}));
  // The command line wins over the environment; an empty device leaves the row empty.
  map_.SetOption(2, "");
  EXPECT_EQ(map_.AssignmentOf(2).source, ComSource::kNone);
  EXPECT_EQ(map_.DevicePath(2), "");
  EXPECT_EQ(map_.DevicePath(4), "/dev/ttyUSB0");
  EXPECT_EQ(discoveries_, 1) << "the list is asked for once";
}

TEST_F(ComMappingTest, FewerDevicesThanPortsLeaveTheLastRowsEmptyUntilRefreshed) {
  discovered_ = {"/dev/ttyUSB0"};
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"/dev/ttyUSB0 discovered", " none", " none", " none"}));
  discovered_ = {"/dev/ttyACM0", "/dev/ttyUSB0"};
  EXPECT_EQ(map_.DevicePath(2), "") << "the mapping stays as the scan saw it";
  map_.Refresh();
  EXPECT_EQ(map_.DevicePath(1), "/dev/ttyACM0");
  EXPECT_EQ(map_.DevicePath(2), "/dev/ttyUSB0");
  EXPECT_EQ(discoveries_, 2);
}

TEST_F(ComMappingTest, LegacyNamesTheFourOnBoardPortsAndAsksNoDiscovery) {
  discovered_ = {"/dev/ttyUSB0"};
  ::setenv("ZANFLASH_PORTS", "legacy", 1);
  ::setenv("ZANFLASH_COM2", "/dev/ttyUSB7", 1);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"/dev/ttyS0 legacy", "/dev/ttyUSB7 environment",
                                              "/dev/ttyS2 legacy", "/dev/ttyS3 legacy"}));
  EXPECT_EQ(discoveries_, 0);
}

}  // namespace
}  // namespace zan::platform
