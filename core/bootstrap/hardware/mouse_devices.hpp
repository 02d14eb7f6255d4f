#pragma once
// The four mice a cartridge may declare. "mouse-subor24", "mouse-ps2" and "mouse-yuxing" plug
// into a controller socket and are read through the input port, which they occupy while the
// pointer is over the screen; "mouse-bung" sits in the cartridge range behind registers. Each
// wraps a mouse engine and a MouseAccumulator.

#include <array>
#include <cstdint>

#include "contracts/hardware/cartridge_device.hpp"
#include "logic/hardware/mice/mouse_accumulator.hpp"
#include "logic/hardware/mice/ps2_mouse.hpp"
#include "logic/hardware/mice/shift_mice.hpp"

namespace velbra::bootstrap::hardware {

// What the three socket mice share: occupancy, the accumulator, and no registers beyond those
// a mouse adds to get().
class SocketMouseDevice : public contracts::hardware::PortDevice {
 public:
  bool mouseInput(const contracts::hardware::MouseInput& input) final;
  std::optional<contracts::hardware::PadOccupancy> padOccupancy() const final;
  bool occupies() const { return occupies_; }

  std::uint8_t read(std::string_view name, bool withSideEffects) final;
  void write(std::string_view name, std::uint8_t value) final;
  std::uint32_t get(std::string_view name) override;

 protected:
  SocketMouseDevice(std::string_view deviceName, std::uint16_t address)
      : deviceName_(deviceName), address_(address) {}
  virtual void feed(const logic::hardware::MouseCounts& counts) = 0;
  // The PS/2 mouse scales host motion before it is counted.
  virtual double speedFactor() const { return 1.0; }
  void resetAccumulator() { accumulator_.reset(); }

  const std::string_view deviceName_;
  const std::uint16_t address_;

 private:
  bool occupies_ = false;
  logic::hardware::MouseAccumulator accumulator_;
};

class MousePs2Device final : public SocketMouseDevice {
 public:
  MousePs2Device(contracts::hardware::Scheduler& scheduler, std::int64_t masterClocksPerCpuCycle,
                 std::int64_t speedPercent, bool xFirst);

  void writeLines(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue readLines(std::uint16_t address) override;
  void reset(bool hard) override;

  const logic::hardware::Ps2Mouse& engine() const { return mouse_; }

 private:
  void feed(const logic::hardware::MouseCounts& counts) override;
  double speedFactor() const override { return speed_; }
  std::int64_t cpuTime() const { return scheduler_.now() / clocksPerCpuCycle_; }

  contracts::hardware::Scheduler& scheduler_;
  const std::int64_t clocksPerCpuCycle_;
  const double speed_;
  logic::hardware::Ps2Mouse mouse_;
};

class MouseSubor24Device final : public SocketMouseDevice {
 public:
  // port 2 reads at $4017; every other value at $4016.
  MouseSubor24Device(std::int64_t port, bool invertCounts);

  void writeLines(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue readLines(std::uint16_t address) override;
  void reset(bool hard) override;
  std::uint32_t get(std::string_view name) override;

 private:
  void feed(const logic::hardware::MouseCounts& counts) override;

  logic::hardware::Subor24Mouse mouse_;
};

class MouseYuxingDevice final : public SocketMouseDevice {
 public:
  // framePeriod 0 never latches on its own (a machine without a frame rate).
  MouseYuxingDevice(contracts::hardware::Scheduler& scheduler, std::int64_t port,
                    contracts::hardware::MasterTime framePeriod);

  void writeLines(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue readLines(std::uint16_t address) override;
  void reset(bool hard) override;

  const logic::hardware::YuxingMouse& engine() const { return mouse_; }

 private:
  void feed(const logic::hardware::MouseCounts& counts) override;

  contracts::hardware::Scheduler& scheduler_;
  const contracts::hardware::MasterTime framePeriod_;
  std::int64_t lastFrame_ = -1;
  logic::hardware::YuxingMouse mouse_;
};

class MouseBungDevice final : public contracts::hardware::CartridgeDevice {
 public:
  MouseBungDevice();

  void reset(bool hard) override;
  std::uint8_t read(std::string_view name, bool withSideEffects) override;
  void write(std::string_view name, std::uint8_t value) override;
  std::uint32_t get(std::string_view name) override;
  bool mouseInput(const contracts::hardware::MouseInput& input) override;

 private:
  logic::hardware::MouseAccumulator accumulator_;
  logic::hardware::MouseBung mouse_;
  std::array<std::uint8_t, 3> report_{};
};

}  // namespace velbra::bootstrap::hardware
