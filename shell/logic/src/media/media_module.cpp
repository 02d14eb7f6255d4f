#include "velbra/shell/logic/media/media_module.hpp"

#include <string>

#include "velbra/shell/platform/media_extensions.hpp"

namespace velbra::win32::logic {

namespace {

using contracts::ShellStatusItemView;

// Icon codes of the shell's icon set.
constexpr std::int32_t kDevicesIcon = 2;
constexpr std::int32_t kPrinterIcon = 3;
const std::vector<std::int32_t> kPrintingIcons = {4, 5, 6};

contracts::ShellStatusItemDefinition floppyStatusItem(MediaController& controller,
                                                      std::int32_t drive) {
  contracts::ShellStatusItemDefinition item;
  item.id = "media.floppy." + std::to_string(drive);
  item.area = contracts::kStatusLeft;
  item.provider = [&controller, drive]() -> std::optional<ShellStatusItemView> {
    const auto& drives = controller.drives();
    const FloppyDriveState* state = nullptr;
    for (const auto& candidate : drives) {
      if (candidate.drive == drive) {
        state = &candidate;
        break;
      }
    }
    if (!state || !state->inserted) return std::nullopt;
    ShellStatusItemView view;
    view.text = floppyFileText(state);
    view.tooltip = "软驱 " + driveLetter(drive) + " 的盘片";
    if (drives.size() > 1) view.secondaryText = driveLetter(drive) + ":";
    return view;
  };
  return item;
}

contracts::ShellStatusItemDefinition printerStatusItem(MediaController& controller) {
  contracts::ShellStatusItemDefinition item;
  item.id = "media.printer";
  item.area = contracts::kStatusRight;
  item.hasPopup = true;
  item.provider = [&controller]() -> std::optional<ShellStatusItemView> {
    const auto& printer = controller.printer();
    if (!printer) return std::nullopt;
    ShellStatusItemView view;
    view.tooltip = printerStatusItemText(controller.printerModel(), printer->activity);
    view.icons = printer->activity == PrinterActivity::printing
                     ? kPrintingIcons
                     : std::vector<std::int32_t>{kPrinterIcon};
    return view;
  };
  return item;
}

}  // namespace

contracts::ShellModule createMediaModule(MediaController& controller) {
  contracts::ShellModule module;
  module.name = "media";

  contracts::ShellPanelTabDefinition devices;
  devices.id = "media.devices";
  devices.title = "设备";
  devices.icon = kDevicesIcon;
  devices.autoCollapsible = true;
  devices.lamp = [&controller]() -> std::optional<contracts::ShellPanelLamp> {
    const auto& drives = controller.drives();
    if (drives.empty()) return std::nullopt;
    bool turning = false;
    for (const auto& drive : drives) turning = turning || drive.motor;
    return contracts::ShellPanelLamp{turning, "软驱读写灯", true};
  };
  module.panelTabs.push_back(std::move(devices));

  for (std::int32_t drive = 0; drive < 4; ++drive)
    module.statusItems.push_back(floppyStatusItem(controller, drive));
  module.statusItems.push_back(printerStatusItem(controller));

  module.fileHandlers.push_back({"media.floppyImage", platform::diskImageExtensions,
                                 [&controller](const contracts::DroppedFile& file) {
                                   controller.openDroppedFloppy(file.id);
                                 }});
  module.fileHandlers.push_back(
      {"media.tapeSound", platform::tapeSoundExtensions,
       [&controller](const contracts::DroppedFile& file) { controller.openDroppedTape(file.id); }});
  module.attach = [&controller](contracts::ShellApi& shell) { return controller.attach(shell); };
  return module;
}

}  // namespace velbra::win32::logic
