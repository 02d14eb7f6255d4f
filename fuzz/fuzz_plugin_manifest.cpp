// Manifest text: any bytes as manifest.json. A refusal is a CoreError "mappers.invalidPackage";
// an accepted manifest's match rules are tried on an empty image.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz_support.hpp"
#include "infra/mappers/plugin_manifest/manifest_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velbra;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const contracts::mappers::PluginManifest manifest = infra::mappers::readManifestText(text);
    const contracts::mappers::CartridgeImage empty;
    for (const auto& rule : manifest.match) {
      if (rule.specificity() < 1 || rule.specificity() > 7) std::abort();
      rule.matches(empty);
    }
  } catch (const shared::CoreError& error) {
    if (error.code() != "mappers.invalidPackage") {
      std::fprintf(stderr, "unexpected code %s\n", error.code().c_str());
      std::abort();
    }
  }
  return 0;
}
