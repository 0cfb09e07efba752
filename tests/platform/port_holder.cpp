// Another program holding a serial port: opens COM1 and keeps it until its input ends.
#include <QCoreApplication>
#include <iostream>
#include <string>

#include "platform/com_port.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const zan::platform::ComMap com_map;
  zan::platform::ComPort port(com_map);
  try {
    port.SetOpen(true);
  } catch (const zan::platform::ComPortError& error) {
    std::cout << "failed " << error.what() << std::endl;
    return 1;
  }
  std::cout << "open" << std::endl;
  std::string line;
  std::getline(std::cin, line);
  return 0;
}
