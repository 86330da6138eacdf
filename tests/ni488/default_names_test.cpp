// Runs with LD_LIBRARY_PATH holding only a libgpibapi.so.2, so every name
// before it in the default list is missing.

#include <gtest/gtest.h>

#include "fake_library.h"
#include "app/bus_discovery.h"
#include "app/bus_factory.h"
#include "gpib/ni488/library_bus.h"

namespace quorlin::test {
namespace {

using namespace quorlin::gpib;

TEST(LibraryDefaultNamesTest, TriesTheNamesInOrderUntilOneLoads) {
  LibraryBus bus;
  EXPECT_EQ(bus.ibdev(0, 16, 0, 14, 0, 0), 16);
  EXPECT_EQ(bus.status().ibsta & ERR, 0);
  EXPECT_EQ(bus.libraryName(), "libgpibapi.so.2");
  EXPECT_EQ(test::FakeLog("libgpibapi.so.2"), "ibdev(0,16,0,14,0,0)\n");
}

TEST(LibraryDefaultNamesTest, PlainSchemeUsesTheDefaultNames) {
  Result<std::unique_ptr<Bus>> made = MakeBus("ni488");
  ASSERT_TRUE(made) << made.failure().text;
  const std::unique_ptr<Bus> bus = std::move(*made);
  EXPECT_EQ(bus->ibdev(0, 16, 0, 14, 0, 0), 16);
  EXPECT_TRUE(test::FakeLoaded("libgpibapi.so.2"));
}

// The bus chooser names the library the default names load, with its file.
TEST(LibraryDefaultNamesTest, TheBusChooserFindsTheLibraryAndItsPath) {
  const FoundBus found = FindGpibLibrary();
  EXPECT_TRUE(found.available);
  EXPECT_EQ(found.bus, "ni488");
  ASSERT_TRUE(found.description.starts_with("GPIB library /")) << found.description;
  EXPECT_TRUE(found.description.ends_with("/default/libgpibapi.so.2")) << found.description;
}

}  // namespace
}  // namespace quorlin::test
