#include "requests/mappers/plugin_registry_factory.hpp"

#include "shared/core_error.hpp"

namespace velbra::requests::mappers {
namespace {
namespace records = contracts::mappers;

// Stands in for the plug-in registry until it lands: no plug-in is known, so every cartridge
// is answered with "mappers.noMatch" and every id with "mappers.notFound".
class NoPluginRegistry final : public records::MapperService, public records::MapperFactory {
 public:
  std::vector<records::MapperSummary> list() override { return {}; }
  records::MapperDetail info(std::string_view id) override { throw notFound(id); }
  records::MapperSummary install(std::string_view) override {
    throw shared::CoreError("mappers.invalidPackage", "还不能安装插件包");
  }
  void uninstall(std::string_view id) override { throw notFound(id); }
  records::MapperSummary setEnabled(std::string_view id, bool) override { throw notFound(id); }
  std::vector<records::MapperSummary> reload() override { return {}; }

  records::PluginMatch match(const records::CartridgeImage&) override {
    throw shared::CoreError("mappers.noMatch", "没有能处理这个卡带的 mapper 插件");
  }
  std::unique_ptr<records::MapperCartridge> create(const records::PluginMatch& match,
                                                   const records::CartridgeImage&,
                                                   contracts::hardware::IrqOutput&,
                                                   contracts::hardware::CartridgeHost&) override {
    throw notFound(match.pluginId);
  }

 private:
  static shared::CoreError notFound(std::string_view id) {
    return shared::CoreError("mappers.notFound", "没有这个插件：" + std::string(id));
  }
};

}  // namespace

PluginRegistryFaces makePluginRegistry(PluginRegistryInputs) {
  auto registry = std::make_shared<NoPluginRegistry>();
  return {registry, registry};
}

}  // namespace velbra::requests::mappers
