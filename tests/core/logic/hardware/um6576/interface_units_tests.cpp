// The DMA block copier, the timer, the controller interface and the keyboard port.

#include <gtest/gtest.h>

#include <vector>

#include "fakes/bus_fakes.hpp"
#include "fakes/recording_parallel_port.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/hardware/um6576/dma_um6576.hpp"
#include "logic/hardware/um6576/pad_um6576.hpp"
#include "logic/hardware/um6576/timer_um6576.hpp"
#include "shared/core_error.hpp"

namespace velbra::testsupport {
namespace {

using logic::hardware::MasterScheduler;

class TimedIrqSink final : public contracts::hardware::InterruptSink {
 public:
  explicit TimedIrqSink(MasterScheduler& scheduler) : scheduler_(scheduler) {}
  void raise(std::uint8_t request) override { raised.push_back({request, scheduler_.now()}); }
  struct Raise {
    std::uint8_t request;
    std::int64_t time;
  };
  std::vector<Raise> raised;

 private:
  MasterScheduler& scheduler_;
};

class FakeDmaMemory final : public contracts::hardware::DmaMemory {
 public:
  std::uint8_t read(bool second, std::uint32_t address) override {
    ++reads;
    return static_cast<std::uint8_t>((address * 7 + (second ? 1 : 0)) & 0xFF);
  }
  void writeVideo(std::uint16_t address, std::uint8_t value) override {
    video[address] = value;
    ++videoWrites;
  }
  void writeCpu(std::uint16_t address, std::uint8_t value) override {
    cpu[address] = value;
    ++cpuWrites;
  }
  std::vector<std::uint8_t> video = std::vector<std::uint8_t>(0x10000, 0);
  std::vector<std::uint8_t> cpu = std::vector<std::uint8_t>(0x10000, 0);
  std::uint32_t reads = 0, videoWrites = 0, cpuWrites = 0;
};

class DmaRig : public ::testing::Test {
 protected:
  DmaRig() { bus.mount(0x0000, 0xFFFF, &ram); }
  void registers(std::uint8_t r1, std::uint8_t r2, std::uint8_t r3, std::uint16_t destination,
                 std::uint16_t countMinusOne) {
    dma.write(0x4049, r1);
    dma.write(0x404A, r2);
    dma.write(0x404B, r3);
    dma.write(0x404C, static_cast<std::uint8_t>(destination));
    dma.write(0x404D, static_cast<std::uint8_t>(destination >> 8));
    dma.write(0x404E, static_cast<std::uint8_t>(countMinusOne));
    dma.write(0x404F, static_cast<std::uint8_t>(countMinusOne >> 8));
  }
  MasterScheduler scheduler;
  logic::hardware::CpuBus16 bus;
  Ram64 ram;
  logic::hardware::RdyWire rdy;
  FakeDmaMemory memory;
  logic::hardware::DmaUm6576 dma{bus, scheduler, rdy, 15, memory};
};

TEST_F(DmaRig, BlockCopiesOneAndAllBytes) {
  struct Case {
    std::uint16_t countMinusOne;
    std::uint32_t expected;
  };
  for (const Case c : {Case{0x0000, 1}, Case{0xFFFF, 65536}, Case{0x00FF, 256}}) {
    memory = FakeDmaMemory{};
    registers(0x13, 0x20, 0x81, 0x4000, c.countMinusOne);
    dma.write(0x4048, 0x80);
    EXPECT_EQ(memory.videoWrites, c.expected);
    EXPECT_EQ(memory.cpuWrites, 0u);
  }
  // Source 0x20 | 1 << 8 | 3 << 15 of the second memory lands at $4000.
  const std::uint32_t source = 0x20 | 0x01 << 8 | 0x03 << 15;
  EXPECT_EQ(memory.video[0x4000], static_cast<std::uint8_t>((source * 7 + 1) & 0xFF));
  EXPECT_EQ(dma.peek(0x404F).value, 0x00);
  EXPECT_EQ(dma.read(0x404E), contracts::hardware::driven(0xFF));
  EXPECT_EQ(rdy.asserted(), false);  // no CPU time taken
}

TEST_F(DmaRig, NoCopyWithoutBothStartBits) {
  registers(0x00, 0x00, 0x01, 0x0000, 4);
  dma.write(0x4048, 0x80);
  EXPECT_EQ(memory.videoWrites, 0u);
  EXPECT_EQ(dma.peek(0x4048).value, 0x80);
  registers(0x00, 0x00, 0x80, 0x0000, 4);
  dma.write(0x4048, 0x7F);
  EXPECT_EQ(memory.videoWrites, 0u);
}

TEST_F(DmaRig, HookSendsTheCopyToCpuRamBelow8000) {
  bool toCpu = true;
  dma.setCpuTargetHook([&] { return toCpu; });
  registers(0x00, 0x00, 0x80, 0x7FFE, 3);
  dma.write(0x4048, 0xA0);
  EXPECT_EQ(memory.reads, 4u);
  EXPECT_EQ(memory.cpuWrites, 2u);  // $7FFE and $7FFF; $8000 and $8001 are skipped
  EXPECT_EQ(memory.videoWrites, 0u);
  // Without r0 bit 5 the copy goes to the video bus even when the hook agrees.
  dma.write(0x4048, 0x80);
  EXPECT_EQ(memory.videoWrites, 4u);
}

TEST_F(DmaRig, SpriteDmaAndReset) {
  dma.write(0x4014, 0x02);
  EXPECT_TRUE(rdy.asserted());
  dma.write(0x4049, 0x55);
  dma.reset(false);
  EXPECT_FALSE(rdy.asserted());
  EXPECT_EQ(dma.peek(0x4049).value, 0);
  EXPECT_EQ(dma.peek(0x4014), contracts::hardware::kUndriven);
}

TEST(DmaUm6576Construction, RefusesAZeroPeriod) {
  MasterScheduler scheduler;
  logic::hardware::CpuBus16 bus;
  logic::hardware::RdyWire rdy;
  FakeDmaMemory memory;
  try {
    logic::hardware::DmaUm6576 dma(bus, scheduler, rdy, 0, memory);
    FAIL();
  } catch (const shared::CoreError& e) {
    EXPECT_EQ(e.code(), "hardware.invalidArgument");
    EXPECT_STREQ(e.what(), "CPU 周期的主时钟周期数必须大于 0");
  }
}

class TimerRig : public ::testing::Test {
 protected:
  void advance(std::int64_t delta) { scheduler.advance(delta); }
  MasterScheduler scheduler;
  TimedIrqSink sink{scheduler};
  logic::hardware::TimerUm6576 timer{scheduler, sink, 100, 1000};
};

TEST_F(TimerRig, PeriodicTimerRaisesEveryPrescaleTimesReloadPlusOne) {
  struct Case {
    std::uint8_t control;
    std::uint8_t reload;
    std::int64_t period;
  };
  for (const Case c : {Case{0xC0, 9, 100 * 10}, Case{0xC3, 4, 400 * 5}, Case{0xE1, 0, 2000 * 1}}) {
    sink.raised.clear();
    timer.write(0x4035, c.reload);
    timer.write(0x4034, c.control);
    const std::int64_t start = scheduler.now();
    advance(3 * c.period);
    ASSERT_EQ(sink.raised.size(), 3u) << int(c.control);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(sink.raised[i].request, 0x80);
      EXPECT_EQ(sink.raised[i].time, start + (i + 1) * c.period) << int(c.control) << " " << i;
    }
    timer.write(0x4034, 0);
  }
}

TEST_F(TimerRig, OneShotHoldsItsReloadValueAfterExpiry) {
  timer.write(0x4035, 3);
  timer.write(0x4034, 0x80);
  advance(150);
  EXPECT_EQ(timer.read(0x4036).value, 2);
  advance(250);
  ASSERT_EQ(sink.raised.size(), 1u);
  EXPECT_EQ(sink.raised[0].time, 400);
  EXPECT_TRUE(timer.expired());
  advance(10000);
  EXPECT_EQ(sink.raised.size(), 1u);
  EXPECT_EQ(timer.read(0x4036).value, 3);
  EXPECT_EQ(timer.read(0x4034).value, 0x80);
  EXPECT_EQ(timer.read(0x4035).value, 3);
}

TEST_F(TimerRig, ControlWriteKeepsTheRemainingCount) {
  timer.write(0x4035, 10);
  timer.write(0x4034, 0x80);
  advance(450);
  EXPECT_EQ(timer.read(0x4036).value, 6);
  timer.write(0x4034, 0x81);  // prescale 200 from now on
  EXPECT_EQ(timer.read(0x4036).value, 6);
  advance(200 * 7 - 1);
  EXPECT_TRUE(sink.raised.empty());
  advance(1);
  EXPECT_EQ(sink.raised.size(), 1u);
}

TEST(TimerUm6576Construction, RefusesZeroBasePeriods) {
  MasterScheduler scheduler;
  TimedIrqSink sink{scheduler};
  for (auto [a, b] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-5, 5}}) {
    try {
      logic::hardware::TimerUm6576 timer(scheduler, sink, a, b);
      ADD_FAILURE() << a << " " << b;
    } catch (const shared::CoreError& e) {
      EXPECT_STREQ(e.what(), "定时器的基准周期必须大于 0");
    }
  }
}

class RecordingPad final : public contracts::hardware::ControllerDevice {
 public:
  void setStrobe(bool level) override { strobes.push_back(level); }
  std::uint8_t readBit() override { return bit; }
  std::vector<bool> strobes;
  std::uint8_t bit = 1;
};

// A busy printer reporting an error, its other status lines low.
struct BusyErrorPrinterPort : testsupport::RecordingParallelPort {
  BusyErrorPrinterPort() {
    ackLine = selectLine = busyNLine = false;
    errorLine = true;
  }
};

TEST(PadUm6576Test, StrobesPadsAndMovesPrinterLinesTogether) {
  BusyErrorPrinterPort port;
  logic::hardware::PadUm6576 pad(port);
  RecordingPad first, second;
  pad.socket(0).plug(&first);
  pad.socket(1).plug(&second);
  pad.write(0x4016, 0x05);
  EXPECT_EQ(first.strobes, std::vector<bool>{true});
  EXPECT_EQ(second.strobes, std::vector<bool>{true});
  EXPECT_EQ(port.controls, (std::vector<std::string>{"S1", "L0", "R1"}));
  pad.write(0x4017, 0x00);
  EXPECT_EQ(first.strobes.size(), 1u);
  EXPECT_EQ(pad.read(0x4016), (contracts::hardware::BusValue{0x05, 0x05}));
  second.bit = 0;
  EXPECT_EQ(pad.read(0x4017), (contracts::hardware::BusValue{0x04, 0x0D}));
  port.errorLine = false;
  port.busyNLine = true;
  EXPECT_EQ(pad.read(0x4017), (contracts::hardware::BusValue{0x08, 0x0D}));
  EXPECT_EQ(pad.peek(0x4016), contracts::hardware::kUndriven);
  pad.reset(true);
  EXPECT_EQ(first.strobes.back(), false);
  try {
    pad.socket(2);
    FAIL();
  } catch (const shared::CoreError& e) {
    EXPECT_EQ(e.code(), "hardware.portNotFound");
    EXPECT_STREQ(e.what(), "手柄口只有 2 个");
  }
}

}  // namespace
}  // namespace velbra::testsupport
