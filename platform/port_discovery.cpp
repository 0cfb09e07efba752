#include "platform/port_discovery.h"

#include <QSerialPortInfo>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <tuple>

#include "platform/places.h"

namespace zan::platform {

namespace {

namespace fs = std::filesystem;

std::string Canonical(const std::string& path) {
  std::error_code error;
  const fs::path resolved = fs::canonical(path, error);
  return error ? path : resolved.string();
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The /dev/serial/by-id links, by the device node they lead to.
std::map<std::string, std::string> ByIdLinks() {
  std::map<std::string, std::string> links;
  std::error_code error;
  // With an error code, a missing folder gives an end iterator, so the map is just empty.
  for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", error)) {
    const std::string target = Canonical(entry.path().string());
    // Of two links to one device the first by name stands for it.
    if (links.count(target) == 0 || entry.path().string() < links[target]) {
      links[target] = entry.path().string();
    }
  }
  return links;
}

// What sysfs says of the tty `name`: whether a driver is bound, its port type, whether it sits
// on a USB bus.
void AddSysfsFacts(const std::string& name, SerialDevice& device) {
  const std::string tty = "/sys/class/tty/" + name;
  std::error_code error;
  device.has_driver = fs::exists(tty + "/device/driver", error);
  std::ifstream type(tty + "/type");
  int value = -1;
  // A failed parse can leave 0 in value, which HasHardware would take for no port, so uart_type is
  // set only after a successful read.
  if (type >> value) {
    device.uart_type = value;
  }
  // The device link resolves to a path through the parent buses, so a USB adapter has a part such
  // as "/usb1" in it.
  const std::string hardware = Canonical(tty + "/device");
  if (hardware.find("/usb") != std::string::npos) {
    device.usb = true;
  }
}

// A name cut into its text and its trailing number, for ttyS2 before ttyS10.
std::tuple<std::string, long, std::string> NaturalKey(const std::string& name) {
  // "ttyS10" gives ("ttyS", 10, "ttyS10"), which sorts after ("ttyS", 2, "ttyS2"). A name without
  // trailing digits gets -1 and precedes its numbered kin; the full name separates ttyS1 from
  // ttyS01.
  std::size_t digits = name.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])) != 0) {
    --digits;
  }
  const long number = digits < name.size() ? std::strtol(name.c_str() + digits, nullptr, 10) : -1;
  return {name.substr(0, digits), number, name};
}

bool HasHardware(const SerialDevice& device) {
  return device.usb || (device.has_driver && device.uart_type != 0);
}

std::optional<std::uint16_t> HexId(const std::string& text) {
  // Four hex digits at most keep the value within 16 bits. A "0x" prefix is refused because of its
  // x.
  if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
      })) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(std::strtoul(text.c_str(), nullptr, 16));
}

}  // namespace

std::vector<SerialDevice> SystemSerialDevices() {
  const char* fed = std::getenv("ZANFLASH_TEST_SERIAL_DEVICES");
  // An unreadable file gives an empty list; the real ports are not used in its place.
  if (fed != nullptr && *fed != '\0') {
    std::ifstream in(fed);
    std::stringstream text;
    text << in.rdbuf();
    return ParseDeviceList(text.str());
  }
  const std::map<std::string, std::string> by_id = ByIdLinks();
  std::vector<SerialDevice> devices;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    SerialDevice device;
    device.device = info.systemLocation().toStdString();
    device.description = info.description().toStdString();
    device.manufacturer = info.manufacturer().toStdString();
    device.serial_number = info.serialNumber().toStdString();
    if (info.hasVendorIdentifier()) {
      device.vendor_id = info.vendorIdentifier();
    }
    if (info.hasProductIdentifier()) {
      device.product_id = info.productIdentifier();
    }
    // ByIdLinks keys its map by resolved path, so the lookup needs the resolved node too.
    const std::string node = Canonical(device.device);
    const auto link = by_id.find(node);
    if (link != by_id.end()) {
      device.by_id = link->second;
    }
    AddSysfsFacts(BaseName(node), device);
    // A vendor id or a by-id link is enough to count as USB, even when the sysfs path did not show
    // it.
    device.usb = device.usb || device.vendor_id.has_value() || !device.by_id.empty();
    devices.push_back(device);
  }
  return devices;
}

std::vector<SerialDevice> ComPortOrder(std::vector<SerialDevice> devices) {
  devices.erase(std::remove_if(devices.begin(), devices.end(),
                               [](const SerialDevice& d) { return !HasHardware(d); }),
                devices.end());
  std::stable_sort(devices.begin(), devices.end(),
                   [](const SerialDevice& a, const SerialDevice& b) {
                     // USB devices with a by-id link come first, ordered by link, then USB devices
                     // without one, then the others, both by natural name. So ttyS0, ttyUSB1
                     // without a link and ttyUSB0 with one become ttyUSB0, ttyUSB1, ttyS0.
                     if (a.usb != b.usb) {
                       return a.usb;
                     }
                     if (a.usb && a.by_id.empty() != b.by_id.empty()) {
                       return !a.by_id.empty();
                     }
                     // Past the test above, two USB devices either both have a link or both lack
                     // one.
                     if (a.usb && !a.by_id.empty()) {
                       return a.by_id < b.by_id;
                     }
                     return NaturalKey(BaseName(a.device)) < NaturalKey(BaseName(b.device));
                   });
  return devices;
}

std::vector<SerialDevice> ListingOrder(const std::vector<SerialDevice>& devices) {
  std::vector<SerialDevice> listed = ComPortOrder(devices);
  std::vector<SerialDevice> left_out;
  std::copy_if(devices.begin(), devices.end(), std::back_inserter(left_out),
               [](const SerialDevice& d) { return !HasHardware(d); });
  std::stable_sort(left_out.begin(), left_out.end(),
                   [](const SerialDevice& a, const SerialDevice& b) {
                     return NaturalKey(BaseName(a.device)) < NaturalKey(BaseName(b.device));
                   });
  listed.insert(listed.end(), left_out.begin(), left_out.end());
  return listed;
}

std::vector<SerialDevice> ParseDeviceList(const std::string& text) {
  std::vector<SerialDevice> devices;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    SerialDevice device;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) {
      // Only the first '=' splits the field, so a value may contain more of them. Fields without
      // one are skipped.
      const std::size_t equals = field.find('=');
      if (equals == std::string::npos) {
        continue;
      }
      const std::string key = field.substr(0, equals);
      const std::string value = field.substr(equals + 1);
      if (key == "device") {
        device.device = value;
      } else if (key == "by-id") {
        device.by_id = value;
      } else if (key == "description") {
        device.description = value;
      } else if (key == "manufacturer") {
        device.manufacturer = value;
      } else if (key == "serial") {
        device.serial_number = value;
      } else if (key == "vid") {
        device.vendor_id = HexId(value);
      } else if (key == "pid") {
        device.product_id = HexId(value);
      } else if (key == "usb") {
        device.usb = value == "1";
      } else if (key == "driver") {
        device.has_driver = value == "1";
      } else if (key == "type") {
        device.uart_type = std::atoi(value.c_str());
      }
    }
    // A line that names no device is dropped, whatever else it holds.
    if (!device.device.empty()) {
      devices.push_back(device);
    }
  }
  return devices;
}

std::string VidPid(const SerialDevice& device) {
  if (!device.vendor_id || !device.product_id) {
    return std::string();
  }
  char text[16];
  // Ids 0x403 and 0x6001 give "0403:6001", nine characters that fit the buffer with their
  // terminator.
  std::snprintf(text, sizeof text, "%04x:%04x", *device.vendor_id, *device.product_id);
  return text;
}

ComMap::Discovery SerialDiscovery() {
  return [] {
    std::vector<std::string> paths;
    for (const SerialDevice& device : ComPortOrder(SystemSerialDevices())) {
      paths.push_back(device.device);
    }
    return paths;
  };
}

}  // namespace zan::platform
