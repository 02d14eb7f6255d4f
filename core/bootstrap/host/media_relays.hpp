#pragma once
// Machines are built before the media service exists, and they receive what they report to
// when they are built. These relays stand in for the media service until it sets itself as
// their target; without a target floppy activity is ignored, pages are dropped and the
// printer settings read 0.

#include <cstdint>
#include <memory>
#include <mutex>

#include "contracts/hardware/floppy_drive.hpp"
#include "contracts/hardware/printer.hpp"

namespace velbra::bootstrap {

class FloppyActivityRelay final : public contracts::hardware::FloppyActivity {
 public:
  void onFloppyActivity(std::uint32_t drive, bool active) override;
  void setTarget(std::shared_ptr<contracts::hardware::FloppyActivity> target);

 private:
  std::mutex lock_;
  std::shared_ptr<contracts::hardware::FloppyActivity> target_;
};

class PrinterOutputRelay final : public contracts::hardware::PrinterOutput {
 public:
  void printPage(const contracts::hardware::PrinterPage& page) override;
  std::uint8_t model() const override;
  std::uint8_t paper() const override;
  void setTarget(std::shared_ptr<contracts::hardware::PrinterOutput> target);

 private:
  mutable std::mutex lock_;
  std::shared_ptr<contracts::hardware::PrinterOutput> target_;
};

}  // namespace velbra::bootstrap
