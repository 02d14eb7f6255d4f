#pragma once
// The shell's side of the mapper plug-ins: the effective plug-ins ("mappers.list"), the
// selected one's manifest detail ("mappers.info"), a search text and a source filter, and the
// user's changes: install a package, enable or disable, uninstall after a confirmation. Follows
// "mappers.changed" and the core's status.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velbra/shell/contracts/confirmation.hpp"
#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/mappers/mappers_model.hpp"
#include "velbra/shell/contracts/request_broker.hpp"
#include "velbra/shell/contracts/shell_api.hpp"
#include "velbra/shell/logic/controller_frame.hpp"
#include "velbra/shell/logic/mappers/mapper_records.hpp"

namespace velbra::win32::logic {

// What one detail reply left.
struct MapperDetailEntry {
  std::string id;  // the id the request was sent for
  std::optional<MapperDetail> detail;
  std::string errorText;  // when detail is absent
};

// Whether a plug-in passes the dialog's filters: the source ("all" or exact) and the search
// text, compared without ASCII case and without white space (full-width space included).
bool mapperPassesFilter(const MapperSummary& summary, const std::string& source,
                        const std::string& searchText);

class MappersController final : public contracts::MappersModel {
 public:
  MappersController(contracts::RequestBroker& broker, contracts::CoreGateway& gateway,
                    contracts::Confirmation& confirmation);

  std::function<void()> attach(contracts::ShellApi& shell);

  contracts::MappersView view() const override;
  void setSearchText(const std::string& text) override;
  void setSourceFilter(const std::string& source) override;
  void select(const std::string& id) override;
  void install() override;
  void uninstall(const std::string& id) override;
  void setEnabled(const std::string& id, bool enabled) override;
  std::function<void()> subscribe(std::function<void()> listener) override;

 private:
  void load();
  void loadDetail();
  void onStatus(const contracts::CoreStatus& status);
  void upsert(MapperSummary summary);
  const MapperSummary* findPlugin(const std::string& id) const;

  contracts::Confirmation& confirmation_;
  RefreshGeneration listLoads_;
  RefreshGeneration detailLoads_;
  contracts::MappersStatus status_ = contracts::MappersStatus::idle;
  std::string errorText_;
  std::vector<MapperSummary> plugins_;
  std::vector<contracts::MapperFailureRow> failures_;
  std::string searchText_;
  std::string source_ = "all";
  std::string selectedId_;
  std::optional<MapperDetailEntry> detail_;
  // Last: destroyed first, so no callback outlives the state above.
  ControllerFrame frame_;
};

}  // namespace velbra::win32::logic
