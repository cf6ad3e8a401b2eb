#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "install/machine_id.h"
#include "install/steps.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

TEST(MachineId, ThirtyTwoLowercaseHexDigitsAndANewline) {
  const u128 one = 1;
  const struct {
    u128 id;
    const char* text;
  } cases[] = {
      {0, "00000000000000000000000000000000\n"},
      {0xabcdef, "00000000000000000000000000abcdef\n"},
      {one << 64, "00000000000000010000000000000000\n"},
      {~u128{0}, "ffffffffffffffffffffffffffffffff\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(machine_id_text(c.id), c.text);
}

TEST(MachineId, DrawnFromTheLiveRandomDeviceLittleEndian) {
  EngineFixture f;
  f.target.mkdir("etc");
  f.live.write("dev/urandom",
               std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\xa0", 16));
  auto ctx = f.context();
  write_machine_id(ctx);
  EXPECT_EQ(f.target_file("etc/machine-id"), "a00f0e0d0c0b0a090807060504030201\n");
}

TEST(MachineId, WithoutARandomDeviceTheClockGivesAnIdentityAllTheSame) {
  EngineFixture f;
  f.target.mkdir("etc");
  auto ctx = f.context();
  write_machine_id(ctx);
  const std::string id = f.target_file("etc/machine-id");
  EXPECT_TRUE(std::regex_match(id, std::regex("0{16}[0-9a-f]{16}\n"))) << id;
}

// The identity a copy of /etc brought would be the live system's, shared by every installation.
TEST(MachineId, AnExistingIdentityIsReplacedByANewOne) {
  for (const std::string existing : {"0123456789abcdef0123456789abcdef\n", ""}) {
    EngineFixture f;
    f.target.write("etc/machine-id", existing);
    f.live.write("dev/urandom", std::string(16, '\x11'));
    auto ctx = f.context();
    write_machine_id(ctx);
    EXPECT_EQ(f.target_file("etc/machine-id"), "11111111111111111111111111111111\n");
  }
}

}  // namespace
}  // namespace qv::testing
