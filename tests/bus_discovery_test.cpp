// What the bus chooser finds, on a /dev and /sys of the test's own making,
// and its Test on the simulator.

#include "app/bus_discovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/bus_check.h"
#include "gpib/timeout.h"
#include "simulator/sim_bus.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {

namespace fs = std::filesystem;

// A tty under /dev, with its sysfs device link to dir (relative to /sys) when given.
void AddTty(const ScratchDir& root, const std::string& name, const std::string& device = {}) {
  fs::create_directories(fs::path(root.path()) / "dev");
  std::ofstream(fs::path(root.path()) / "dev" / name);
  if (device.empty()) return;
  const fs::path target = fs::path(root.path()) / "sys" / device;
  fs::create_directories(target);
  fs::create_directories(fs::path(root.path()) / "sys/class/tty" / name);
  fs::create_symlink(target, fs::path(root.path()) / "sys/class/tty" / name / "device");
}

void Attribute(const ScratchDir& root, const std::string& file, const std::string& text) {
  std::ofstream(fs::path(root.path()) / "sys" / file) << text << "\n";
}

TEST(BusDiscovery, SerialPortsWithTheirUsbNamesInNumberOrder) {
  ScratchDir root;
  // usb-serial: the port's device sits below the interface, the names two levels up.
  AddTty(root, "ttyUSB10", "devices/usb1/1-1/1-1:1.0/ttyUSB10");
  Attribute(root, "devices/usb1/1-1/product", "FT232R USB UART");
  Attribute(root, "devices/usb1/1-1/manufacturer", "FTDI");
  AddTty(root, "ttyUSB2", "devices/usb1/1-3/1-3:1.0/ttyUSB2");
  Attribute(root, "devices/usb1/1-3/product", "CP2102 USB to UART Bridge Controller");
  // cdc-acm: the interface is the tty's device; the maker is in the product already.
  AddTty(root, "ttyACM0", "devices/usb2/2-1/2-1:1.0");
  Attribute(root, "devices/usb2/2-1/product", "Arduino Uno");
  Attribute(root, "devices/usb2/2-1/manufacturer", "Arduino");
  // No sysfs entry: a port still, without a name.
  AddTty(root, "ttyUSB1");
  // No adapter: neither a USB port nor a prefix alone.
  AddTty(root, "ttyS0");
  AddTty(root, "ttyUSB");
  const DeviceRoots roots{root / "dev", root / "sys"};
  std::vector<std::pair<std::string, std::string>> found;
  for (const FoundBus& port : FindSerialPorts(roots)) {
    EXPECT_TRUE(port.available);
    found.emplace_back(port.bus, port.description);
  }
  const std::string dev = root / "dev";
  EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{
                       {"prologix:" + dev + "/ttyACM0", "Arduino Uno"},
                       {"prologix:" + dev + "/ttyUSB1", "serial port"},
                       {"prologix:" + dev + "/ttyUSB2", "CP2102 USB to UART Bridge Controller"},
                       {"prologix:" + dev + "/ttyUSB10", "FT232R USB UART (FTDI)"},
                   }));
  // Nothing there at all: nothing found, nothing refused.
  EXPECT_TRUE(FindSerialPorts({root / "none", root / "none"}).empty());
}

TEST(BusDiscovery, TheLocalBusesBeginWithTheSimulatorAndTheLibrary) {
  ScratchDir root;
  AddTty(root, "ttyUSB0");
  const std::vector<FoundBus> found = FindLocalBuses({root / "dev", root / "sys"});
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].bus, "sim");
  EXPECT_EQ(found[1].bus, "ni488");
  EXPECT_EQ(found[2].bus, "prologix:" + root / "dev/ttyUSB0");
  // A library that is nowhere: listed, unavailable, naming what was tried.
  const FoundBus none = FindGpibLibrary({"libquorlin-no-such-gpib.so.0", "libquorlin-nor-this.so"});
  EXPECT_FALSE(none.available);
  EXPECT_EQ(none.description, "no GPIB library found (tried libquorlin-no-such-gpib.so.0, libquorlin-nor-this.so)");
}

TEST(BusDiscovery, AHostThatWouldChangeTheBusStringIsRefusedUnasked) {
  for (const std::string host : {"", "gw,device=hpib", "gw:1234", "gw local", "gw\n"}) {
    const Result<FoundBus> found = FindVxi11Gateway(host, std::chrono::milliseconds(100));
    ASSERT_FALSE(found) << host;
    EXPECT_NE(found.failure().text.find("is no host name or address"), std::string::npos) << found.failure().text;
  }
}

TEST(BusCheck, IdentifiesTheAnalyzerOrSaysWhyNot) {
  sim::SimBus sim;
  const Result<std::string> answer = IdentifyAt(sim, 16, gpib::kT30s);
  ASSERT_TRUE(answer) << answer.failure().text;
  EXPECT_EQ(*answer, "QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1");

  sim::SimBus silent;
  silent.analyzer().SetListening(false);
  const Result<std::string> none = IdentifyAt(silent, 16, gpib::kT30s);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.failure().text, "GPIBERROR_debu_on");
  EXPECT_EQ(none.failure().cause, "nothing listens at address 16");

  sim::SimBus mute;
  mute.analyzer().InjectFault({"IDN?", sim::FaultKind::kTimeout, "", 0, -1});
  const Result<std::string> timedOut = IdentifyAt(mute, 16, 12);
  ASSERT_FALSE(timedOut);
  EXPECT_EQ(timedOut.failure().text, "no identification from address 16 (ERR|TIMO, EABO)");
  EXPECT_EQ(timedOut.failure().cause, "no answer within 3 s from address 16");
}

}  // namespace
}  // namespace quorlin::test
