// The small UM6576 register parts: paging, the unlock register, the interrupt controller,
// the mouse and printer interfaces, the expansion port, the DAC and the clock.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fakes/recording_parallel_port.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/hardware/um6576/register_parts_um6576.hpp"

namespace velbra::testsupport {
namespace {

namespace ch = contracts::hardware;
using namespace logic::hardware;

// The expansion port's three status lines start high.
struct RecordingPort : RecordingParallelPort {
  RecordingPort() { paperOutLine = true; }
};

class FakeMouse final : public ch::SerialDevice {
 public:
  void attachReceiver(ch::ByteReceiver* r) override { receiver = r; }
  void hostByte(std::uint8_t) override {}
  void identify() override {}
  void reset(bool) override {}
  ch::ByteReceiver* receiver = nullptr;
};

class RecordingSink final : public ch::InterruptSink {
 public:
  void raise(std::uint8_t request) override { raised.push_back(request); }
  std::vector<std::uint8_t> raised;
};

TEST(PagingUm6576, StartsAtPagesZeroToSevenAndResolvesBothMemories) {
  PagingUm6576 paging;
  for (std::uint16_t i = 0; i < 8; ++i) EXPECT_EQ(paging.read(0x4040 + i), ch::driven(i));
  paging.write(0x4040, 0x80);
  paging.write(0x4047, 0x7F);
  EXPECT_EQ(paging.resolve(0x8123).extendedRam, true);
  EXPECT_EQ(paging.resolve(0x8123).offset, 0x123u);
  EXPECT_EQ(paging.resolve(0xF456).extendedRam, false);
  EXPECT_EQ(paging.resolve(0xF456).offset, 0x7F456u);
  paging.reset(false);
  EXPECT_EQ(paging.page(0), 0);
  EXPECT_EQ(paging.page(7), 7);
}

TEST(SysinitUm6576, UnlockTable) {
  struct Case {
    std::string bytes;
    std::uint32_t mode;
  };
  const Case cases[] = {{"e", 1}, {"ev", 2},  {"exv", 0}, {"eev", 0},
                        {"v", 0}, {"evx", 2}, {"xev", 2}, {"evev", 2}};
  for (const Case& c : cases) {
    SysinitUm6576 sysinit;
    for (char b : c.bytes) sysinit.write(0x4031, static_cast<std::uint8_t>(b));
    EXPECT_EQ(sysinit.mode(), c.mode) << c.bytes;
    EXPECT_EQ(sysinit.read(0x4031), ch::kUndriven);
  }
  SysinitUm6576 sysinit;
  sysinit.write(0x4031, 'e');
  sysinit.write(0x4031, 'v');
  sysinit.reset(false);
  EXPECT_EQ(sysinit.mode(), 2u) << "a soft reset keeps the unlock";
  sysinit.reset(true);
  EXPECT_EQ(sysinit.mode(), 0u);
}

TEST(IrqUm6576, MaskWritesClearPendingBitsAndReleaseTheLineOnlyWhenNoneRemain) {
  IrqWire line;
  IrqUm6576 irq(line);
  EXPECT_EQ(irq.read(0x4032), ch::driven(0xFF));
  irq.write(0x4032, 0x00);
  irq.raise(0x01);
  irq.raise(0x02);
  irq.raise(0x04);
  EXPECT_EQ(irq.read(0x4033), ch::driven(0x07));
  EXPECT_TRUE(line.asserted());
  irq.write(0x4032, 0x05);
  EXPECT_EQ(irq.mask(), 0x05);
  EXPECT_EQ(irq.pending(), 0x02);
  EXPECT_TRUE(line.asserted());
  irq.write(0x4032, 0x02);
  EXPECT_EQ(irq.pending(), 0x00);
  EXPECT_FALSE(line.asserted());
  irq.write(0x4033, 0xFF);
  EXPECT_EQ(irq.mask(), 0x02) << "$4033 is read-only";
}

TEST(IrqUm6576, MaskedRequestsAreDroppedNotKept) {
  IrqWire line;
  IrqUm6576 irq(line);
  irq.write(0x4032, 0x20);
  irq.raise(0x20);
  EXPECT_EQ(irq.pending(), 0);
  EXPECT_FALSE(line.asserted());
  irq.write(0x4032, 0x00);
  EXPECT_EQ(irq.pending(), 0) << "clearing the mask does not bring the request back";
  EXPECT_FALSE(line.asserted());
  irq.raise(0x08);
  irq.reset(true);
  EXPECT_EQ(irq.mask(), 0xFF);
  EXPECT_EQ(irq.pending(), 0);
  EXPECT_FALSE(line.asserted());
}

TEST(MouseUm6576, TakesBytesOnlyWhileEnabledAndInvertsThem) {
  FakeMouse mouse;
  RecordingSink sink;
  {
    MouseUm6576 port(mouse, sink);
    ASSERT_EQ(mouse.receiver, &port);
    EXPECT_EQ(port.read(0x4023), ch::driven(0x80));
    mouse.receiver->receiveByte(0x12);
    EXPECT_EQ(port.read(0x4024), ch::driven(0x00));
    EXPECT_TRUE(sink.raised.empty());
    port.write(0x4023, 0xFF);
    EXPECT_EQ(port.read(0x4023), ch::driven(0x81));
    mouse.receiver->receiveByte(0x12);
    EXPECT_EQ(port.read(0x4024), ch::driven(0xED));
    EXPECT_EQ(sink.raised, std::vector<std::uint8_t>{0x40});
  }
  EXPECT_EQ(mouse.receiver, nullptr) << "destroying the port detaches it";
}

TEST(PrinterUm6576, PassesBytesToThePortAndReadsUndriven) {
  RecordingPort port;
  PrinterUm6576 printer(port);
  printer.write(0x4025, 0x41);
  EXPECT_EQ(port.bytes, std::vector<std::uint8_t>{0x41});
  EXPECT_EQ(printer.latch(), 0x41);
  EXPECT_EQ(printer.read(0x4025), ch::kUndriven);
  printer.reset(true);
  EXPECT_EQ(printer.latch(), 0);
}

TEST(ExpioUm6576, HooksFireOnRisingEdgesOnly) {
  RecordingPort port;
  ExpioUm6576 expio(port);
  int a = 0, b = 0;
  expio.setHooks([&] { ++a; }, [&] { ++b; });
  const struct {
    std::uint8_t value;
    int a, b;
  } steps[] = {{0x02, 1, 0}, {0x02, 1, 0}, {0x00, 1, 0}, {0x02, 2, 0},
               {0x42, 2, 1}, {0x42, 2, 1}, {0x00, 2, 1}, {0xC2, 3, 2}};
  for (const auto& s : steps) {
    expio.write(0x4026, s.value);
    EXPECT_EQ(a, s.a) << "after $" << std::hex << int(s.value);
    EXPECT_EQ(b, s.b) << "after $" << std::hex << int(s.value);
  }
  EXPECT_EQ(expio.latch(), 0x42) << "bit 7 is not kept";
  EXPECT_EQ(port.strobes.back(), false);
  expio.write(0x4026, 0x04);
  EXPECT_EQ(port.strobes.back(), true);
}

TEST(ExpioUm6576, StatusLinesReplaceBitsThreeToFive) {
  RecordingPort port;
  ExpioUm6576 expio(port);
  expio.write(0x4026, 0x3F);
  EXPECT_EQ(expio.read(0x4026), ch::driven(0x3F));
  port.ackLine = false;
  EXPECT_EQ(expio.read(0x4026), ch::driven(0x37));
  port.paperOutLine = false;
  port.selectLine = false;
  EXPECT_EQ(expio.read(0x4026), ch::driven(0x07));
}

TEST(DacUm6576, EveryByteAndTheResetReachTheOutput) {
  DacUm6576 dac;
  std::vector<std::uint8_t> out;
  dac.setOutput([&](std::uint8_t v) { out.push_back(v); });
  dac.write(0x4027, 0x80);
  dac.write(0x4027, 0x10);
  dac.reset(false);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x80, 0x10, 0x00}));
  EXPECT_EQ(dac.read(0x4027), ch::kUndriven);
}

TEST(RtcUm6576, SecondByteReadsSixtyAndTheFirstIsOpenBus) {
  RtcUm6576 rtc;
  rtc.write(0x4080, 0x12);
  rtc.write(0x4081, 0x34);
  EXPECT_EQ(rtc.first(), 0x12);
  EXPECT_EQ(rtc.second(), 0x34);
  EXPECT_EQ(rtc.read(0x4081), ch::driven(0x60));
  EXPECT_EQ(rtc.read(0x4080), ch::kUndriven);
}

}  // namespace
}  // namespace velbra::testsupport
