// Discovery of the machine's serial devices, for the COM ports that no option or environment
// variable names: what Qt's serial-port information and sysfs tell of each device, and the order
// in which COM1 to COM4 take them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/places.h"

namespace zan::platform {

// What the system tells of one serial device.
struct SerialDevice {
  std::string device;  // the device node, such as /dev/ttyUSB0
  std::string by_id;   // its /dev/serial/by-id link, or empty
  std::string description;
  std::string manufacturer;
  std::string serial_number;
  std::optional<std::uint16_t> vendor_id;
  std::optional<std::uint16_t> product_id;
  bool usb = false;         // on a USB bus: an adapter or a USB modem
  bool has_driver = false;  // a driver is bound to the hardware behind the tty
  int uart_type = -1;       // the serial core's port type: 0 no UART there, -1 not reported
};

// The serial devices as the system reports them. For tests, ZANFLASH_TEST_SERIAL_DEVICES may
// name a file in the format of ParseDeviceList that is read instead.
std::vector<SerialDevice> SystemSerialDevices();

// The devices that the COM ports take, in their order: USB adapters and modems first, by their
// /dev/serial/by-id name (those without one after them, by device name), then the ports with a
// driver and a UART behind them, by name with numbers in numeric order (ttyS2 before ttyS10).
// Devices with no hardware behind them are left out.
std::vector<SerialDevice> ComPortOrder(std::vector<SerialDevice> devices);

// Every device, for a listing that reads the same whatever order the system reports them in:
// those of ComPortOrder in that order, then those it leaves out, by name (numbers in numeric
// order).
std::vector<SerialDevice> ListingOrder(const std::vector<SerialDevice>& devices);

// One device a line, fields separated by tabs, each "key=value": device, by-id, description,
// manufacturer, serial, vid and pid (hexadecimal), usb (0/1), driver (0/1), type (a number).
// Lines that are empty or begin with '#' are skipped; a line without device= is skipped.
std::vector<SerialDevice> ParseDeviceList(const std::string& text);

// "0403:6001", or "" when either id is not known.
std::string VidPid(const SerialDevice& device);

// The discovery of a COM mapping (places.h): the system's serial devices in ComPortOrder.
ComMap::Discovery SerialDiscovery();

}  // namespace zan::platform
