#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logic/hardware/kernel/mapped_bus.hpp"
#include "shared/core_error.hpp"

namespace {

using velbra::contracts::hardware::AccessProbe;
using velbra::contracts::hardware::BusDevice;
using velbra::contracts::hardware::BusValue;
using velbra::logic::hardware::CpuBus16;
using velbra::logic::hardware::PpuBus14;
using velbra::shared::CoreError;

// Answers a fixed value on a chosen mask and records the addresses it saw.
class FakeDevice : public BusDevice {
 public:
  FakeDevice(std::uint8_t value, std::uint8_t mask) : answer{value, mask} {}
  BusValue read(std::uint16_t address) override {
    reads.push_back(address);
    return answer;
  }
  void write(std::uint16_t address, std::uint8_t value) override {
    writes.push_back({address, value});
  }
  BusValue peek(std::uint16_t) override { return answer; }

  BusValue answer;
  std::vector<std::uint16_t> reads;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
};

struct Access {
  std::int32_t kind;
  std::uint16_t address;
  std::uint8_t value;
  bool operator==(const Access&) const = default;
};

class RecordingProbe : public AccessProbe {
 public:
  void onAccess(std::int32_t kind, std::uint16_t address, std::uint8_t value) override {
    log.push_back({kind, address, value});
  }
  std::vector<Access> log;
};

TEST(MappedBus, OpenBusMergesUndrivenBitsWithLastValue) {
  CpuBus16 bus;
  FakeDevice low5(0x15, 0x1F);
  FakeDevice ram(0xE0, 0xFF);
  bus.mount(0x4000, 0x4000, &low5);
  bus.mount(0x0000, 0x07FF, &ram);
  EXPECT_EQ(bus.read(0x0000), 0xE0);
  // Upper three bits come from the previous bus value ($E0).
  EXPECT_EQ(bus.read(0x4000), 0xF5);
  bus.write(0x5000, 0x4A);  // unmapped write still sets the data lines
  EXPECT_EQ(bus.read(0x6000), 0x4A) << "unmapped read returns the last written byte";
  EXPECT_EQ(bus.read(0x4000), 0x55);
}

TEST(MappedBus, PeekHasNoSideEffectsAndNoOpenBus) {
  CpuBus16 bus;
  FakeDevice reg(0xAB, 0x0F);
  bus.mount(0x2000, 0x2007, &reg);
  bus.write(0x0000, 0xFF);
  EXPECT_EQ(bus.peek(0x2000), 0x0B);
  EXPECT_EQ(bus.peek(0x9000), 0x00) << "unmapped peek";
  EXPECT_TRUE(reg.reads.empty());
  EXPECT_EQ(bus.lastValue(), 0xFF);
}

TEST(MappedBus, DevicesSeeFullMaskedAddress) {
  PpuBus14 bus;
  FakeDevice dev(1, 0xFF);
  bus.mount(0x3000, 0x3FFF, &dev);
  bus.read(0x7000);  // 14 bits: $7000 -> $3000
  bus.write(0xF123, 9);
  EXPECT_EQ(dev.reads, (std::vector<std::uint16_t>{0x3000}));
  ASSERT_EQ(dev.writes.size(), 1u);
  EXPECT_EQ(dev.writes[0].first, 0x3123);
}

TEST(MappedBus, LookupAcrossSplitPagesAndManyRanges) {
  CpuBus16 bus;
  std::vector<std::unique_ptr<FakeDevice>> devices;
  // A dozen ranges, several sharing one 256-byte page.
  const std::pair<std::uint16_t, std::uint16_t> ranges[] = {
      {0x0000, 0x1FFF}, {0x2000, 0x3FFF}, {0x4000, 0x4013}, {0x4014, 0x4014},
      {0x4015, 0x4015}, {0x4016, 0x4016}, {0x4017, 0x4017}, {0x4020, 0x40FF},
      {0x4100, 0x5FFF}, {0x6000, 0x7FFF}, {0x8000, 0xBFFF}, {0xC000, 0xFFFF}};
  for (std::size_t i = 0; i < std::size(ranges); ++i) {
    devices.push_back(std::make_unique<FakeDevice>(static_cast<std::uint8_t>(i + 1), 0xFF));
    bus.mount(ranges[i].first, ranges[i].second, devices.back().get());
  }
  for (std::size_t i = 0; i < std::size(ranges); ++i) {
    for (std::uint32_t a : {std::uint32_t{ranges[i].first}, std::uint32_t{ranges[i].second}}) {
      EXPECT_EQ(bus.read(static_cast<std::uint16_t>(a)), i + 1) << "address " << std::hex << a;
      EXPECT_EQ(bus.deviceAt(static_cast<std::uint16_t>(a)), devices[i].get());
    }
  }
  EXPECT_EQ(bus.deviceAt(0x4018), nullptr) << "gap inside a split page";
  EXPECT_EQ(bus.deviceAt(0x401F), nullptr);
}

TEST(MappedBus, MountErrorsCarryExactMessages) {
  struct Case {
    std::uint16_t first, last;
    const char* code;
    const char* message;
  };
  CpuBus16 bus;
  FakeDevice d(0, 0xFF);
  bus.mount(0x0000, 0x1FFF, &d);
  bus.mount(0x2000, 0x3FFF, &d);  // adjacent ranges are fine
  const Case cases[] = {
      {0x1FFF, 0x2000, "hardware.busRangeConflict",
       "总线地址范围 $1FFF-$2000 与已挂载的 $0000-$1FFF 重叠"},
      {0x3000, 0x4000, "hardware.busRangeConflict",
       "总线地址范围 $3000-$4000 与已挂载的 $2000-$3FFF 重叠"},
      {0x5000, 0x4FFF, "hardware.busRangeInvalid", "总线地址范围的起点 $5000 大于终点 $4FFF"},
  };
  for (const auto& c : cases) {
    try {
      bus.mount(c.first, c.last, &d);
      ADD_FAILURE() << "mount accepted: " << c.message;
    } catch (const CoreError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // A range that fits in front of the existing ones, overlapping the one after it.
  CpuBus16 other;
  other.mount(0x1000, 0x1FFF, &d);
  try {
    other.mount(0x0000, 0x1000, &d);
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(std::string(e.what()), "总线地址范围 $0000-$1000 与已挂载的 $1000-$1FFF 重叠");
  }

  PpuBus14 ppu;
  try {
    ppu.mount(0x4020, 0xFFFF, &d);
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.code(), "hardware.busRangeInvalid");
    EXPECT_EQ(std::string(e.what()), "总线地址范围 $4020-$FFFF 超出总线的地址宽度（最大 $3FFF）");
  }
}

TEST(MappedBus, ProbeSeesMappedReadsAndEveryWrite) {
  CpuBus16 bus;
  FakeDevice d(0x42, 0xFF);
  RecordingProbe probe;
  bus.mount(0x0000, 0x00FF, &d);
  bus.read(0x0010);  // before the probe: unseen
  bus.setProbe(&probe);
  bus.read(0x0020);
  bus.read(0x8000);  // unmapped read: not reported
  bus.write(0x0030, 7);
  bus.write(0x9000, 8);  // unmapped write: reported
  bus.peek(0x0020);
  bus.setProbe(nullptr);
  bus.read(0x0040);
  EXPECT_EQ(probe.log, (std::vector<Access>{{0, 0x0020, 0x42}, {1, 0x0030, 7}, {1, 0x9000, 8}}));
}

}  // namespace
