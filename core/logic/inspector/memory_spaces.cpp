// Memory spaces: the machine's own, plus one "cart.<region>" space per storage region of the
// inserted cartridge, served straight from the storage without calling the script.

#include <string>

#include "contracts/hardware/storage_region.hpp"
#include "logic/inspector/local_inspector_service.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::inspector {

namespace hw = contracts::hardware;
using contracts::runtime::DebugContext;
using shared::CoreError;

namespace {

constexpr std::string_view kCartPrefix = "cart.";

bool isCartSpace(std::string_view space) {
  return space.substr(0, kCartPrefix.size()) == kCartPrefix;
}

hw::StorageRegion& cartRegion(DebugContext& context, std::string_view space) {
  hw::StorageRegion* region = context.cartridge != nullptr
                                  ? context.cartridge->storage(space.substr(kCartPrefix.size()))
                                  : nullptr;
  if (region == nullptr) {
    throw CoreError("hardware.unknownSpace", "没有这个内存空间：" + std::string(space));
  }
  return *region;
}

void checkCartRange(std::string_view space, const hw::StorageRegion& region, std::uint32_t address,
                    std::uint64_t length) {
  const std::uint64_t size = region.size();
  if (address > size || length > size - address) {
    throw CoreError("hardware.spaceOutOfRange", "空间 " + std::string(space) + " 的大小是 " +
                                                    std::to_string(size) + " 字节，访问 " +
                                                    std::to_string(address) + " 起的 " +
                                                    std::to_string(length) + " 字节超出范围");
  }
}

hw::AddressTarget cartTarget(DebugContext& context, std::string_view space, std::uint32_t address) {
  if (context.cartridge == nullptr) return {"none", "", 0, "没有插卡带，没有设备响应"};
  const hw::CartridgeAddress answer =
      context.cartridge->describeAddress(space == "ppu", static_cast<std::uint16_t>(address));
  switch (answer.kind) {
    case hw::CartridgeAddress::kStorage: {
      if (!answer.mapped) return {"none", "", 0, "卡带的窗口当前没有映射，没有设备响应"};
      const hw::StorageRegion* region = context.cartridge->storage(answer.storageId);
      const bool ram = region != nullptr && region->isWritable();
      return {ram ? "ram" : "rom", std::string(kCartPrefix) + answer.storageId, answer.offset,
              "卡带的存储区 " + answer.storageId + "，经窗口映射"};
    }
    case hw::CartridgeAddress::kRegister:
      return {"register", "cart.mapper", 0, "mapper 脚本的寄存器，读写都会回调脚本"};
    case hw::CartridgeAddress::kFourScreen:
      return {"ram", "cart.nametable", answer.offset, "卡带自带的名称表显存（四屏）"};
    default:
      return {"none", "", 0, "卡带不响应这个地址，读到总线上最近的值"};
  }
}

}  // namespace

std::vector<hw::MemorySpace> LocalInspectorService::listSpaces() {
  std::vector<hw::MemorySpace> spaces;
  inspect([&](DebugContext& context) {
    spaces = context.debugger.listSpaces();
    if (context.cartridge == nullptr) return;
    for (const auto& storage : context.cartridge->storages()) {
      const bool ram = storage.kind == 1;
      spaces.push_back({std::string(kCartPrefix) + storage.id,
                        "卡带的存储区 " + storage.id + (ram ? "（RAM）" : "（ROM，不能写）"),
                        storage.size, ram});
    }
  });
  return spaces;
}

std::vector<std::uint8_t> LocalInspectorService::readMemory(const std::string& space,
                                                            std::uint32_t address,
                                                            std::uint32_t length) {
  std::vector<std::uint8_t> bytes(length, 0);
  inspect([&](DebugContext& context) {
    if (!isCartSpace(space)) {
      context.debugger.readMemory(space, address, bytes);
      return;
    }
    const hw::StorageRegion& region = cartRegion(context, space);
    checkCartRange(space, region, address, length);
    region.readRange(address, bytes);
  });
  return bytes;
}

std::uint64_t LocalInspectorService::writeMemory(const std::string& space, std::uint32_t address,
                                                 std::span<const std::uint8_t> bytes) {
  inspect([&](DebugContext& context) {
    if (!isCartSpace(space)) {
      context.debugger.writeMemory(space, address, bytes);
      return;
    }
    const hw::StorageRegion& region = cartRegion(context, space);
    checkCartRange(space, region, address, bytes.size());
    if (!region.isWritable()) {
      throw CoreError("hardware.spaceReadOnly", "空间 " + space + " 是 ROM，不能写入");
    }
    const std::string_view name = std::string_view(space).substr(kCartPrefix.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      context.cartridge->pokeStorage(name, address + i, bytes[i]);
    }
  });
  return bytes.size();
}

hw::AddressTarget LocalInspectorService::resolve(const std::string& space, std::uint32_t address) {
  hw::AddressTarget target;
  inspect([&](DebugContext& context) {
    target = context.debugger.resolve(space, address);
    if (target.kind == "cartridge") target = cartTarget(context, space, address);
  });
  return target;
}

}  // namespace velbra::logic::inspector
