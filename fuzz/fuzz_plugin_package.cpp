// Plug-in packages: any bytes as a .emap archive. A refusal is a CoreError; an accepted
// package must keep every entry within its limit, and its manifest goes on to the reader.

#include <cstdio>
#include <cstdlib>

#include "fuzz_support.hpp"
#include "infra/mappers/plugin_manifest/manifest_reader.hpp"
#include "infra/mappers/plugin_package/package_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velbra::infra::mappers;
  velbra::fuzz::tolerate([&] {
    const PluginPackage package = readPackageArchive({data, size});
    if (package.manifest.size() > 262144 || package.script.size() > 1048576) {
      std::fprintf(stderr, "an entry beyond its limit was accepted\n");
      std::abort();
    }
    readManifestText(package.manifest);
  });
  return 0;
}
