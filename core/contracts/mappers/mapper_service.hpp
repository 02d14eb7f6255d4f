#pragma once
// The plug-in registry as the mappers requests use it. Failures are CoreErrors of the mappers
// module ("mappers.notFound" for an id no plug-in has).

#include <string>
#include <string_view>
#include <vector>

#include "contracts/mappers/mapper_records.hpp"

namespace velbra::contracts::mappers {

class MapperService {
 public:
  virtual ~MapperService() = default;
  // The effective plug-ins, by id.
  virtual std::vector<MapperSummary> list() = 0;
  virtual MapperDetail info(std::string_view id) = 0;
  // Installs an .emap package from a UTF-8 path.
  virtual MapperSummary install(std::string_view path) = 0;
  virtual void uninstall(std::string_view id) = 0;
  virtual MapperSummary setEnabled(std::string_view id, bool enabled) = 0;
  // Reads every plug-in folder again.
  virtual std::vector<MapperSummary> reload() = 0;
  // The development folder's plug-ins that the last scan could not load, in folder order.
  virtual std::vector<MapperFailure> developmentFailures() = 0;
};

}  // namespace velbra::contracts::mappers
