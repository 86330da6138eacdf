#pragma once
// A /dev and /sys with one USB serial adapter (and a serial port that is
// none), laid out as the kernel lays them out, for the bus chooser.

#include <filesystem>
#include <fstream>

#include "app/bus_discovery.h"
#include "support/scratch_dir.h"

namespace quorlin::test {

struct FakeDevices {
  FakeDevices() {
    const std::filesystem::path root(dir.path());
    const std::filesystem::path usb = root / "sys/devices/pci0000:00/usb1/1-2";
    std::filesystem::create_directories(usb / "1-2:1.0/ttyUSB0");
    std::ofstream(usb / "product") << "FT232R USB UART\n";
    std::ofstream(usb / "manufacturer") << "FTDI\n";
    std::filesystem::create_directories(root / "sys/class/tty/ttyUSB0");
    std::filesystem::create_symlink(usb / "1-2:1.0/ttyUSB0", root / "sys/class/tty/ttyUSB0/device");
    std::filesystem::create_directories(root / "dev");
    std::ofstream(root / "dev/ttyUSB0");
    std::ofstream(root / "dev/ttyS0");
  }
  DeviceRoots roots() const { return {dir / "dev", dir / "sys"}; }
  ScratchDir dir;
};

}  // namespace quorlin::test
