#include "velbra/shell/logic/mappers/mappers_controller.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "velbra/shell/logic/reply_readers.hpp"

namespace velbra::win32::logic {

using contracts::CoreReply;
using contracts::CoreStatus;
using contracts::MapperDetailStatus;
using contracts::MappersStatus;
using nlohmann::json;

namespace {

// ASCII letters lowered; ASCII white space (9-13, space) and the ideographic space dropped.
std::string searchKey(const std::string& text) {
  std::string key;
  key.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c >= 9 && c <= 13) || c == ' ') continue;
    if (c == 0xE3 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        static_cast<unsigned char>(text[i + 2]) == 0x80) {
      i += 2;
      continue;
    }
    key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
  }
  return key;
}

// The plug-in summary under "plugin" of a reply's result.
std::optional<MapperSummary> pluginOf(const CoreReply& reply) {
  if (!reply.result.is_object()) return std::nullopt;
  const auto it = reply.result.find("plugin");
  if (it == reply.result.end()) return std::nullopt;
  return readMapperSummary(*it);
}

}  // namespace

bool mapperPassesFilter(const MapperSummary& summary, const std::string& source,
                        const std::string& searchText) {
  if (source != "all" && summary.source != source) return false;
  const auto key = searchKey(searchText);
  if (key.empty()) return true;
  for (const auto* field : {&summary.name, &summary.id, &summary.publisher, &summary.description})
    if (searchKey(*field).find(key) != std::string::npos) return true;
  return false;
}

MappersController::MappersController(contracts::RequestBroker& broker,
                                     contracts::CoreGateway& gateway,
                                     contracts::Confirmation& confirmation)
    : confirmation_(confirmation), frame_(broker, gateway) {}

std::function<void()> MappersController::attach(contracts::ShellApi& shell) {
  frame_.attach(shell, {[this](const std::string& name, const json&) {
                          if (name != "mappers.changed") return;
                          load();
                          loadDetail();
                        },
                        [this](const CoreStatus& status) { onStatus(status); },
                        [this] { detailLoads_.invalidate(); }});
  load();
  return frame_.detachFunction();
}

void MappersController::onStatus(const CoreStatus& status) {
  if (status.state == CoreStatus::running) {
    load();
    loadDetail();
    return;
  }
  // The frame has made every pending load stale; the list, selection and detail stay stored.
  detailLoads_.invalidate();
  status_ = MappersStatus::idle;
  errorText_.clear();
  frame_.notifyListeners();
}

void MappersController::load() {
  frame_.load(listLoads_, "mappers.list", json::object(), [this](CoreReply reply) {
    auto list = reply.ok ? readMapperList(reply.result) : std::nullopt;
    if (list) {
      status_ = MappersStatus::ready;
      errorText_.clear();
      plugins_ = std::move(*list);
      failures_ = readMapperFailures(reply.result);
    } else {
      status_ = MappersStatus::failed;
      errorText_ = reply.ok ? "读取插件列表失败" : replyMessageOr(reply, "读取插件列表失败");
      plugins_.clear();
      failures_.clear();
    }
    frame_.notifyListeners();
  });
}

void MappersController::loadDetail() {
  if (!frame_.attached() || selectedId_.empty()) return;
  const std::string id = selectedId_;
  frame_.load(detailLoads_, "mappers.info", {{"id", id}}, [this, id](CoreReply reply) {
    MapperDetailEntry entry{id, std::nullopt, {}};
    if (reply.ok) entry.detail = readMapperDetail(reply.result);
    if (!entry.detail)
      entry.errorText = reply.ok ? "读取插件详情失败" : replyMessageOr(reply, "读取插件详情失败");
    detail_ = std::move(entry);
    frame_.notifyListeners();
  });
}

contracts::MappersView MappersController::view() const {
  contracts::MappersView view;
  view.status = status_;
  view.errorText = errorText_;
  view.searchText = searchText_;
  view.source = source_;
  if (status_ != MappersStatus::ready) return view;
  view.summaryText = mappersSummaryText(plugins_);
  for (const auto& plugin : plugins_)
    if (mapperPassesFilter(plugin, source_, searchText_)) view.rows.push_back(toMapperRow(plugin));
  if (source_ == "all" || source_ == "development") {
    const auto key = searchKey(searchText_);
    for (const auto& failure : failures_)
      if (key.empty() || searchKey(failure.folder).find(key) != std::string::npos)
        view.failures.push_back(failure);
  }
  const auto* selected = selectedId_.empty() ? nullptr : findPlugin(selectedId_);
  if (!selected) return view;
  view.selectedId = selectedId_;
  view.selected = toMapperRow(*selected);
  if (!detail_ || detail_->id != selectedId_) {
    view.detailStatus = MapperDetailStatus::loading;
  } else if (detail_->detail) {
    view.detailStatus = MapperDetailStatus::ready;
    view.facts = mapperFacts(*detail_->detail);
  } else {
    view.detailStatus = MapperDetailStatus::failed;
    view.detailError = detail_->errorText;
  }
  return view;
}

void MappersController::setSearchText(const std::string& text) {
  if (text == searchText_) return;
  searchText_ = text;
  frame_.notifyListeners();
}

void MappersController::setSourceFilter(const std::string& source) {
  if (source == source_) return;
  source_ = source;
  frame_.notifyListeners();
}

void MappersController::select(const std::string& id) {
  selectedId_ = id == selectedId_ ? std::string() : id;
  if (!selectedId_.empty()) loadDetail();
  frame_.notifyListeners();
}

void MappersController::install() {
  frame_.ask("mappers.openPackage", json::object(), [this](CoreReply reply) {
    if (!reply.ok) {
      frame_.reportError(replyMessageOr(reply, "安装插件失败"));
      return;
    }
    // The user closed the file dialog: no message.
    if (!reply.result.is_object() || boolField(reply.result, "canceled")) return;
    auto summary = pluginOf(reply);
    if (!summary) return;
    const std::string text = "已安装插件：" + summary->name + " " + summary->version;
    selectedId_ = summary->id;
    upsert(std::move(*summary));
    loadDetail();
    frame_.notifyListeners();
    frame_.reportSuccess(text);
  });
}

void MappersController::setEnabled(const std::string& id, bool enabled) {
  frame_.ask("mappers.setEnabled", {{"id", id}, {"enabled", enabled}}, [this](CoreReply reply) {
    if (!reply.ok) {
      frame_.reportError(replyMessageOr(reply, "修改插件的启用状态失败"));
      return;
    }
    if (auto summary = pluginOf(reply)) {
      upsert(std::move(*summary));
      frame_.notifyListeners();
    }
  });
}

void MappersController::uninstall(const std::string& id) {
  if (!frame_.attached()) return;
  const auto* plugin = findPlugin(id);
  if (!plugin) return;
  const std::string name = plugin->name;
  if (!confirmation_.ask("卸载插件",
                         "卸载“" + name + "”？卸载后使用它的卡带将不能运行，可以重新安装插件包。"))
    return;
  frame_.ask("mappers.uninstall", {{"id", id}}, [this, id, name](CoreReply reply) {
    if (!reply.ok) {
      frame_.reportError(replyMessageOr(reply, "卸载插件失败"));
      return;
    }
    std::erase_if(plugins_, [&](const MapperSummary& summary) { return summary.id == id; });
    if (selectedId_ == id) selectedId_.clear();
    frame_.notifyListeners();
    frame_.reportSuccess("已卸载插件：" + name);
  });
}

void MappersController::upsert(MapperSummary summary) {
  const auto it = std::find_if(plugins_.begin(), plugins_.end(), [&](const MapperSummary& plugin) {
    return plugin.id == summary.id;
  });
  if (it != plugins_.end()) {
    *it = std::move(summary);
    return;
  }
  plugins_.push_back(std::move(summary));
  // Byte-wise: std::string compares as unsigned chars.
  std::sort(plugins_.begin(), plugins_.end(),
            [](const MapperSummary& a, const MapperSummary& b) { return a.id < b.id; });
}

const MapperSummary* MappersController::findPlugin(const std::string& id) const {
  const auto it = std::find_if(plugins_.begin(), plugins_.end(),
                               [&](const MapperSummary& plugin) { return plugin.id == id; });
  return it == plugins_.end() ? nullptr : &*it;
}

std::function<void()> MappersController::subscribe(std::function<void()> listener) {
  return frame_.subscribe(std::move(listener));
}

}  // namespace velbra::win32::logic
