#pragma once
// The logic of the four cartridges requests: read the file, decode and match it, hand it to
// the runtime, announce it. Keeps no state of its own: the inserted cartridge lives in the
// runtime. Runs on request workers, several at once, without a lock.

#include <memory>

#include "contracts/cartridges/cartridge_services.hpp"
#include "contracts/runtime/runtime_service.hpp"
#include "platform/events.hpp"

namespace velbra::logic::cartridges {

// "%08X": the form every client sees a CRC-32 in.
std::string formatCrc32(std::uint32_t value);

class CartridgeManager final : public contracts::cartridges::CartridgeService {
 public:
  CartridgeManager(std::shared_ptr<contracts::cartridges::CartridgeFileReader> reader,
                   std::shared_ptr<contracts::cartridges::CartridgeLoader> loader,
                   std::shared_ptr<contracts::runtime::RuntimeService> runtime,
                   std::shared_ptr<platform::EventSink> events);

  // Publishes "cartridges.loaded" only when the insertion succeeded.
  contracts::cartridges::LoadedCartridge load(
      const contracts::cartridges::CartridgesLoadParams& params) override;
  contracts::runtime::RuntimeState eject() override;
  // Match failures become matchError; file and header failures fail the call.
  contracts::cartridges::CartridgesParseHeaderResult parseHeader(std::string_view path) override;
  // "cartridges.empty" with an empty slot.
  contracts::runtime::CartridgeSummary info() override;

 private:
  std::shared_ptr<contracts::cartridges::CartridgeFileReader> reader_;
  std::shared_ptr<contracts::cartridges::CartridgeLoader> loader_;
  std::shared_ptr<contracts::runtime::RuntimeService> runtime_;
  std::shared_ptr<platform::EventSink> events_;
};

}  // namespace velbra::logic::cartridges
