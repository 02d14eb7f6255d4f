#include "velbra/shell/bootstrap/run_application.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumet/ui/app_frame.hpp"
#include "lumet/ui/dialog_frame.hpp"
#include "lumet/ui/event_loop.hpp"
#include "lumet/ui/host_window.hpp"
#include "lumet/ui/notification_center.hpp"
#include "lumet/ui/status_bar.hpp"
#include "lumet/ui/theme.hpp"
#include "lumet/ui/title_bar.hpp"
#include "velbra/shell/bootstrap/apply_update_mode.hpp"
#include "velbra/shell/bootstrap/dialog_confirmation.hpp"
#include "velbra/shell/bootstrap/dialog_host.hpp"
#include "velbra/shell/bootstrap/main_window_geometry.hpp"
#include "velbra/shell/bootstrap/move_user_data_mode.hpp"
#include "velbra/shell/bootstrap/open_source_notices.hpp"
#include "velbra/shell/bootstrap/shell_wiring.hpp"
#include "velbra/shell/entry/cartridge_handlers.hpp"
#include "velbra/shell/entry/file_manager_handlers.hpp"
#include "velbra/shell/entry/machine_handlers.hpp"
#include "velbra/shell/entry/main_request_router.hpp"
#include "velbra/shell/entry/media_handlers.hpp"
#include "velbra/shell/entry/preference_handlers.hpp"
#include "velbra/shell/entry/system_handlers.hpp"
#include "velbra/shell/entry/theme_sync.hpp"
#include "velbra/shell/infra/archive_skill_package.hpp"
#include "velbra/shell/infra/bundled_plugins.hpp"
#include "velbra/shell/infra/desktop_directory.hpp"
#include "velbra/shell/infra/gamepad_poller.hpp"
#include "velbra/shell/infra/http_rom_archive.hpp"
#include "velbra/shell/infra/in_process_core_gateway.hpp"
#include "velbra/shell/infra/latest_frame_slot.hpp"
#include "velbra/shell/infra/local_help_viewer.hpp"
#include "velbra/shell/infra/memory_dropped_files.hpp"
#include "velbra/shell/infra/recent_lists.hpp"
#include "velbra/shell/infra/remembering_file_dialog.hpp"
#include "velbra/shell/infra/screen/host_window_surface.hpp"
#include "velbra/shell/infra/screen/screen_host_adapter.hpp"
#include "velbra/shell/infra/shell_error_log.hpp"
#include "velbra/shell/infra/shell_state_store.hpp"
#include "velbra/shell/infra/update/curl_update_transport.hpp"
#include "velbra/shell/infra/update/engine_app_updater.hpp"
#include "velbra/shell/infra/update/signed_exe_update_engine.hpp"
#include "velbra/shell/infra/update/update_settings.hpp"
#include "velbra/shell/infra/user_data_location.hpp"
#include "velbra/shell/infra/zip_archive.hpp"
#include "velbra/shell/logic/debug/debug_controller.hpp"
#include "velbra/shell/logic/debug/debug_module.hpp"
#include "velbra/shell/logic/devices/device_settings_controller.hpp"
#include "velbra/shell/logic/devices/devices_module.hpp"
#include "velbra/shell/logic/filemanager/file_manager_controller.hpp"
#include "velbra/shell/logic/filemanager/file_manager_module.hpp"
#include "velbra/shell/logic/input/gamepad_settings_controller.hpp"
#include "velbra/shell/logic/input/input_module.hpp"
#include "velbra/shell/logic/key_chords.hpp"
#include "velbra/shell/logic/machines/machines_module.hpp"
#include "velbra/shell/logic/machines/rom_controller.hpp"
#include "velbra/shell/logic/mappers/mappers_controller.hpp"
#include "velbra/shell/logic/mappers/mappers_module.hpp"
#include "velbra/shell/logic/media/media_controller.hpp"
#include "velbra/shell/logic/media/media_module.hpp"
#include "velbra/shell/logic/preferences/preferences_controller.hpp"
#include "velbra/shell/logic/preferences/preferences_module.hpp"
#include "velbra/shell/logic/preferences/user_data_controller.hpp"
#include "velbra/shell/logic/runtime/input_controller.hpp"
#include "velbra/shell/logic/runtime/runtime_controller.hpp"
#include "velbra/shell/logic/runtime/runtime_modules.hpp"
#include "velbra/shell/logic/shell_controller.hpp"
#include "velbra/shell/logic/shell_registry.hpp"
#include "velbra/shell/logic/shell_window_module.hpp"
#include "velbra/shell/logic/system/about_controller.hpp"
#include "velbra/shell/logic/system/auto_update_check.hpp"
#include "velbra/shell/logic/system/system_module.hpp"
#include "velbra/shell/logic/system/update_controller.hpp"
#include "velbra/shell/platform/association.hpp"
#include "velbra/shell/platform/dialog_window.hpp"
#include "velbra/shell/platform/drag_drop.hpp"
#include "velbra/shell/platform/environment.hpp"
#include "velbra/shell/platform/json_file.hpp"
#include "velbra/shell/platform/json_file_store.hpp"
#include "velbra/shell/platform/main_window_platform.hpp"
#include "velbra/shell/platform/resources.hpp"
#include "velbra/shell/platform/single_instance.hpp"
#include "velbra/shell/platform/text.hpp"
#include "velbra/shell/platform/theme.hpp"
#include "velbra/shell/platform/ui_thread.hpp"
#include "velbra/shell/platform/user_data_folder.hpp"
#include "velbra/shell/platform/window_frame.hpp"
#include "velbra/shell/ui/file_manager/file_manager_content.hpp"
#include "velbra/shell/ui/gamepad_settings_content.hpp"
#include "velbra/shell/ui/main_window_view.hpp"
#include "velbra/shell/ui/media_panel.hpp"
#include "velbra/shell/ui/printer_popup.hpp"
#include "velbra/shell/ui/runtime_panel.hpp"
#include "velbra/shell/ui/screen_widget.hpp"
#include "velbra/shell/ui/settings/about_content.hpp"
#include "velbra/shell/ui/settings/device_settings_content.hpp"
#include "velbra/shell/ui/settings/machines_content.hpp"
#include "velbra/shell/ui/settings/mappers_content.hpp"
#include "velbra/shell/ui/settings/preferences_content.hpp"
#include "velbra/shell/ui/shell_view.hpp"

namespace velbra::win32::bootstrap {

namespace {

namespace fs = std::filesystem;
namespace tk = lumet::ui;
namespace views = velbra::win32::ui;
using contracts::ErrorLogger;

constexpr const char* kTitle = "Velbra";
constexpr double kInitialWidth = 524;
constexpr double kInitialHeight = 497.84375;
constexpr std::int32_t kStoreDelayMs = 500;
constexpr int kAutoUpdateDelayMs = 5000;

void showError(const std::string& text) {
  platform::showErrorMessage(kTitle, text);
}

// A screen that cannot be made: the one failure of the main block with a message of its own.
struct ScreenUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

tk::ThemeName themeFor(entry::ThemeSource source) {
  switch (source) {
    case entry::ThemeSource::dark:
      return tk::ThemeName::Dark;
    case entry::ThemeSource::light:
      return tk::ThemeName::Light;
    default:
      return platform::systemUsesLightTheme() ? tk::ThemeName::Light : tk::ThemeName::Dark;
  }
}

std::unique_ptr<tk::Widget> newAppLogo() {
  return std::make_unique<views::AppLogo>([](int size) { return platform::loadAppIconPixels(size); });
}

// The composition root's objects from the controllers on; one exception-guarded block.
int runShell(const shared::LaunchArguments& launch, tk::EventLoop& loop,
             platform::UiThread& uiThread, ErrorLogger& errors,
             contracts::ShellStateService& shellState,
             contracts::RecentCartridgesService& recentCartridges,
             contracts::LastDirectoriesService& lastDirectories,
             infra::MemoryDroppedFilesService& droppedFiles, DialogConfirmation& confirmation,
             infra::InProcessCoreGateway& gateway, entry::MainRequestRouter& router,
             infra::LatestFrameSlot& frameSlot, contracts::RomArchiveSource& romPack,
             contracts::AppUpdater& updater, infra::UserDataLocationAdapter& userDataLocation,
             infra::DesktopDirectory& dataDirectory, contracts::ExternalLinks& links,
             contracts::HelpViewer& helpViewer, tk::WindowId& mainWindowId,
             std::function<void(const std::string&)>& openCartridge) {
  // Controllers.
  logic::InputController input(gateway);
  logic::RuntimeController runtime(router, gateway, shellState);
  runtime.setClipboardReader([] { return platform::readClipboardText(); });
  logic::MediaController media(router, gateway, shellState);
  logic::FileManagerController fileManager(router, gateway, droppedFiles, confirmation);
  infra::SessionDiskDragHost dragHost;
  logic::PreferencesController preferences(router, gateway);
  logic::RomController roms(router, gateway, romPack);
  logic::UserDataController userData(userDataLocation, dataDirectory, confirmation);
  logic::MappersController mappers(router, gateway, confirmation);
  logic::UpdateController updates(router, updater);
  if (updater.status().state == "unsupported") preferences.withhold({"update.autoCheck"});
  const auto& notices = openSourceNotices();
  logic::AboutController about(router, gateway, links, {notices.begin(), notices.end()},
                               buildTimeText());
  infra::SystemGamepadReader gamepadReader;
  logic::GamepadSettingsController gamepadSettings(router, gateway, gamepadReader);
  logic::DeviceSettingsController deviceSettings(router, gateway);
  logic::DebugController debug(router, gateway, [data = dataDirectory.folder()] {
    return logic::debugEndpointToken(data);
  });

  ForwardingWindowControl windowControl;
  windowControl.setScreenColorFunction(
      [&runtime](contracts::ScreenColor c) { runtime.setScreenColor(c); });
  ForwardingNotifier notifier;

  // The frame is always the program's own here; the variable is read and has no effect.
  const bool customFrame =
      platform::useCustomFrame(platform::environmentVariable("VELBRA_WIN_FRAME"));
  confirmation.setTitleIcon(&newAppLogo);
  confirmation.setCustomFrame(customFrame);
  auto ownerWindow = [&mainWindowId] { return mainWindowId; };
  DialogHost dialogHost(
      loop, ownerWindow, [&uiThread](std::function<void()> f) { uiThread.post(std::move(f)); },
      customFrame);

  // Shell framework.
  std::vector<contracts::ShellModule> modules;
  modules.push_back(logic::createShellModule(shellState));
  modules.push_back(logic::createRuntimeModule(runtime));
  modules.push_back(logic::createMediaModule(media));
  modules.push_back(logic::createFileManagerModule(fileManager));
  modules.push_back(logic::createDebugModule(debug));
  modules.push_back(logic::createPreferencesModule(preferences, userData));
  modules.push_back(logic::createInputModule(gamepadSettings));
  modules.push_back(logic::createDevicesModule(deviceSettings));
  modules.push_back(logic::createMachinesModule(roms));
  modules.push_back(logic::createMappersModule(mappers));
  modules.push_back(logic::createRuntimeSpeedModule(runtime));
  modules.push_back(logic::createSystemModule(router, updates, about));
  logic::ShellRegistry registry = logic::buildShellRegistry(std::move(modules));
  dialogHost.setDialogs(dialogDescriptors(registry.dialogs));

  dialogHost.registerDialog(
      "machines.rom", [&roms] { return std::make_unique<views::MachinesContent>(roms); }, true, false);
  dialogHost.registerDialog(
      "machines.versions", [&roms] { return std::make_unique<views::RomVersionContent>(roms); }, true,
      false);
  dialogHost.registerDialog(
      "input.gamepadSettings",
      [&gamepadSettings] { return std::make_unique<views::GamepadSettingsContent>(gamepadSettings); },
      false, false);
  dialogHost.registerDialog(
      "devices.attachments",
      [&deviceSettings] { return std::make_unique<views::DeviceSettingsContent>(deviceSettings); },
      false, false);
  dialogHost.registerDialog(
      "filemanager.dialog",
      [&fileManager, &dragHost] {
        return std::make_unique<views::FileManagerContent>(fileManager, dragHost);
      },
      true, true);
  dialogHost.setWidthProvider("filemanager.dialog",
                              [&shellState] { return shellState.state().fileManagerWidth; });
  dialogHost.setCloseHook(
      "filemanager.dialog", [&shellState](platform::DialogWindow& window, tk::Widget& content) {
        const double width =
            window.restoredWidth() - static_cast<views::FileManagerContent&>(content).sidePaneWidth();
        if (width < 100 || width > 16384) return;
        if (shellState.state().fileManagerWidth == width) return;
        contracts::ShellState next = shellState.state();
        next.fileManagerWidth = width;
        shellState.save(next);
      });
  dialogHost.setOpenHook("filemanager.dialog", [](platform::DialogWindow& window,
                                                  tk::Widget& widget) {
    auto& content = static_cast<views::FileManagerContent&>(widget);
    content.focusTree();
    content.onWidthChangeRequest = [&window](double delta) { return window.resizeWidthBy(delta); };
    content.setOnTitleChanged(
        [&window](const std::string& title) { window.frame().setSubtitle(title); });
    auto target = std::make_shared<platform::FileDropTarget>(
        window.hwnd(),
        [&window, &content](platform::DropKind kind, int x, int y) {
          return content.dragOver(kind == platform::DropKind::DiskEntries,
                                  window.screenToDips(x, y));
        },
        [&window, &content](platform::DropKind kind, int x, int y,
                            const std::vector<std::string>& paths, std::uint64_t) {
          const tk::Point at = window.screenToDips(x, y);
          if (kind == platform::DropKind::DiskEntries)
            content.dropEntries(at);
          else
            content.dropFiles(at, paths);
        },
        [&content] { content.clearDropTarget(); });
    return std::shared_ptr<void>(target);
  });
  dialogHost.registerDialog(
      "mappers.plugins", [&mappers] { return std::make_unique<views::MappersContent>(mappers); }, true,
      false);
  dialogHost.registerDialog(
      "system.about", [&about] { return std::make_unique<views::AboutContent>(about, newAppLogo()); },
      true, false);
  dialogHost.setKeyCodeHandler(
      "input.gamepadSettings",
      [&gamepadSettings](const std::string& code) { return gamepadSettings.captureKey(code); });
  dialogHost.setTitleIcon(&newAppLogo);
  UiThreadTimer shellTimer(uiThread);
  logic::ShellController shell(std::move(registry), windowControl, dialogHost, notifier, shellState,
                               droppedFiles, shellTimer);
  dialogHost.setVisibilityCallback([&shell, &shellState](const std::string& id, bool open) {
    shell.viewChanged();  // menus show which dialogs are open
    if (id == "filemanager.dialog" && shellState.state().fileManagerOpen != open) {
      contracts::ShellState next = shellState.state();
      next.fileManagerOpen = open;
      shellState.save(next);
    }
  });
  dialogHost.registerDialog(
      "preferences.preferences",
      [&preferences, &userData, &shell, &debug] {
        return std::make_unique<views::PreferencesContent>(preferences, userData, &shell.keybindings(),
                                                        &debug);
      },
      true, false);
  dialogHost.setKeyHandler("preferences.preferences", [&shell](unsigned key, unsigned modifiers) {
    return shell.keybindings().captureKey(static_cast<int>(key), static_cast<int>(modifiers));
  });
  dialogHost.setMouseGestureHandler(
      "preferences.preferences",
      [&shell](const std::string& gesture) { return shell.keybindings().captureChord(gesture); });

  // Main window.
  entry::ThemeSource themeSource = entry::ThemeSource::system;
  tk::HostWindow window(
      loop, {kTitle, kInitialWidth, kInitialHeight, themeFor(entry::ThemeSource::system), 0, true});
  mainWindowId = window.id();
  auto mainViewOwned = std::make_unique<views::MainWindowView>("VELBRA");
  views::MainWindowView& mainView = *mainViewOwned;
  window.root().setContent(std::move(mainViewOwned));
  mainView.titleBar().setLogo(newAppLogo());
  mainView.setShowBorder(true);  // no system frame draws one here

  auto applyTheme = [&] {
    window.root().setTheme(themeFor(themeSource));
    dialogHost.setTheme(themeFor(themeSource));
    confirmation.setTheme(themeFor(themeSource));
  };
  views::ScreenWidget* screenWidget = nullptr;
  views::ShellView* shellViewPointer = nullptr;
  std::optional<platform::MainWindowPlatform> windowPlatform;

  auto stepInputs = [&] {
    const contracts::RuntimeView view = runtime.view();
    ScreenStepInputs in;
    in.pixelAspect = view.display.aspect == contracts::ScreenAspect::eightSeven;
    in.showAllLines = view.display.showAllLines;
    in.scale = window.root().scale();
    const tk::Size unbounded{1e9, 1e9};
    in.chromeHeight = mainView.titleBar().measure(unbounded).height;
    if (tk::StatusBar* status = mainView.statusBar())
      in.chromeHeight += status->measure(unbounded).height;
    in.maximized = mainView.maximized();
    return in;
  };
  auto geometryState = [&shellState] {
    const contracts::ShellState& s = shellState.state();
    return WindowGeometryState{s.windowSize, s.windowPosition, s.screenSize};
  };
  auto keepGeometry = [&shellState](const WindowGeometryState& g) {
    contracts::ShellState next = shellState.state();
    next.windowSize = g.windowSize;
    next.windowPosition = g.windowPosition;
    next.screenSize = g.screenSize;
    shellState.save(next);
  };
  auto restoreGeometry = [&] {
    const WindowGeometryState stored = geometryState();
    const WindowGeometryState kept = restoreMainWindowGeometry(window.id(), stored, stepInputs());
    if (!(kept == stored)) keepGeometry(kept);
  };

  platform::WindowFrameCallbacks frameCallbacks;
  frameCallbacks.hitTest = [&mainView](double x, double y) {
    const int hit = mainView.hitTest({x, y});
    return hit >= 1 && hit <= 4 ? static_cast<platform::FrameHit>(hit) : platform::FrameHit::Client;
  };
  frameCallbacks.captionButtonsChanged = [&mainView](platform::FrameHit hovered,
                                                     platform::FrameHit pressed) {
    mainView.titleBar().setButtonState(static_cast<int>(hovered), static_cast<int>(pressed));
  };
  frameCallbacks.maximizedChanged = [&mainView](bool maximized) {
    mainView.setMaximized(maximized);
  };
  frameCallbacks.activeChanged = [&](bool active) {
    mainView.setActive(active);
    if (screenWidget) screenWidget->setWindowActive(active);
    if (!active) window.root().dismissOverlays();
  };
  frameCallbacks.colorSetChanged = [&] {
    if (themeSource == entry::ThemeSource::system) applyTheme();
  };
  frameCallbacks.nonClientPointerDown = [&window] { window.root().dismissOverlays(); };
  platform::WindowFrameOptions frameOptions;
  frameOptions.minWidth = kInitialWidth;
  frameOptions.minHeight = kInitialHeight;
  frameOptions.scale = [&window] { return window.root().scale(); };
  frameOptions.customFrame = customFrame;
  frameOptions.minimumSize = [&] {
    const tk::Size s = windowSizeForScreenStep(1, stepInputs());
    return std::pair{s.width, s.height};
  };
  platform::WindowFrame frame(window, frameOptions, frameCallbacks);

  infra::HostWindowSurface surface(window);  // outlives the screen, whose renderer draws through it
  std::optional<infra::ScreenHostAdapter> screenHost;
  // The screen widget lives in the window's tree but draws through the screen host: it goes first.
  struct DisplayRelease {
    tk::AppFrame& frame;
    ~DisplayRelease() { frame.setContent(nullptr); }
  } releaseDisplay{mainView.appFrame()};
  window.setEventFilter([&](const tk::WindowEvent& e) {
    switch (e.kind) {
      case tk::WindowEventKind::CloseRequested:
        if (auto saved = saveMainWindowGeometry(window.id(), geometryState(), window.root().scale(),
                                                windowPlatform && windowPlatform->fullScreen()))
          keepGeometry(*saved);
        dialogHost.runCloseHooks();
        break;
      case tk::WindowEventKind::Moved:
      case tk::WindowEventKind::Resized:
        dialogHost.ownerMoved();
        break;
      case tk::WindowEventKind::Activated:
        if (e.active) dialogHost.raiseDockedWindows();
        break;
      default:
        break;
    }
    if (frame.handleMessage(e)) return true;
    if (windowPlatform && windowPlatform->handleDropFiles(e)) return true;
    if (screenHost && screenHost->handleRawInput(e)) return true;
    if (shellViewPointer) {
      switch (e.kind) {
        case tk::WindowEventKind::KeyDown:
          if (shellViewPointer->handleKeyDown(static_cast<unsigned>(e.vk),
                                              static_cast<unsigned>(e.modifiers), e.repeat))
            return true;
          break;
        case tk::WindowEventKind::MouseDown: {
          const double s = window.root().scale();
          shellViewPointer->handleMouseDown({e.x / s, e.y / s});
          break;
        }
        case tk::WindowEventKind::MouseUp:
          shellViewPointer->handleMouseUp();
          break;
        default:
          break;
      }
    }
    return false;
  });
  frame.attach();
  // The smallest window is screen-size step 1, which follows the picture's shape.
  std::function<void()> stopFollowingDisplay = runtime.subscribe([&frame] { frame.updateMinimumSize(); });
  restoreGeometry();
  windowControl.setQuit([&window] { platform::postCloseRequest(window.id()); });

  windowPlatform.emplace(
      window.id(), &frame,
      [&] {
        shell.syncWindowState(windowPlatform->fullScreen(), windowPlatform->isAlwaysOnTop());
        if (shellViewPointer) shellViewPointer->setFullScreen(windowPlatform->fullScreen());
        if (screenWidget) screenWidget->setFullScreen(windowPlatform->fullScreen());
        // The frame steps aside in full screen, its outline with it: the screen's edge is the
        // picture's.
        mainView.setShowBorder(!windowPlatform->fullScreen());
      },
      [&shell](std::vector<std::string> paths) { shell.dropFiles(paths); });
  windowControl.setPlatform(&*windowPlatform);
  windowControl.setScreenSizeFunction(
      [&](std::int32_t step) { setScreenSize(*windowPlatform, step, stepInputs()); });
  if (shellState.state().alwaysOnTop) windowPlatform->toggleAlwaysOnTop();
  platform::setDragSessionHost(
      {&loop,
       window.id(),
       [&shell](const std::vector<std::string>& paths) { shell.dropFiles(paths); },
       {}});
  // Entries dragged out to other programs stay on disk for them until the program ends.
  struct DragFoldersAtEnd {
    ~DragFoldersAtEnd() { platform::removeDragFolders(); }
  } dragFoldersAtEnd;

  // The screen.
  try {
    screenHost.emplace(
        surface, window.id(), frameSlot, input, uiThread,
        [&errors](const std::string& text) { errors.report(shellReport("screenHost", text)); });
  } catch (const std::runtime_error& e) {
    throw ScreenUnavailable(e.what());
  }
  window.setScreenPass(
      [&](int width, int height) { screenHost->renderer().drawScreen(width, height); });
  window.setOnContextRebuilt([&] { screenHost->contextRebuilt(); });
  // Chords pressed while the machine's keyboard takes every key: a menu's Alt chord opens the
  // menu as it does from the window's own keys, any other chord runs its command.
  screenHost->setShortcutHandler([&shell, &shellViewPointer](int key, std::uint32_t modifiers) {
    if (shellViewPointer) {
      return shellViewPointer->handleKeyDown(static_cast<unsigned>(key), modifiers, false);
    }
    const auto chord = shell.chordText(key, static_cast<int>(modifiers));
    if (!chord || chord->empty()) return false;
    return shell.runShortcut(*chord);
  });
  screenHost->setCommandHandler(
      [&shell](const std::string& gesture) { return shell.runShortcut(gesture); });

  views::ShellView shellView(window.root(), mainView, shell,
                          [&uiThread](std::function<void()> f) { uiThread.post(std::move(f)); });
  shellViewPointer = &shellView;
  notifier.setTarget(&shellView);
  shellView.notificationCenter().setOnOpenMessage(
      [&uiThread, &confirmation](const std::string& text) {
        uiThread.post([&confirmation, text] { confirmation.inform("通知详情", text); });
      });

  auto screenOwned = std::make_unique<views::ScreenWidget>(runtime, *screenHost, input);
  screenWidget = screenOwned.get();
  screenWidget->setCaptureHintProvider([&shell] {
    return logic::captureHint(shell.keybindings().chordFor("runtime.releaseMouse"));
  });
  screenWidget->setEdgeInset(mainView.maximized() ? 0 : 1);
  mainView.setOnMaximizedChanged([&] { screenWidget->setEdgeInset(mainView.maximized() ? 0 : 1); });
  shellView.setDisplay(std::move(screenOwned));
  shellView.registerPanel(
      "runtime.panel", [&runtime] { return std::make_unique<views::RuntimePanelContent>(runtime); });
  shellView.registerPanel("media.devices", [&media, &dialogHost] {
    return std::make_unique<views::MediaPanelContent>(
        media, [&dialogHost] { dialogHost.openDialog("filemanager.dialog"); });
  });
  shellView.registerPopup(
      "media.printer", [&media] { return std::make_unique<views::PrinterPopupContent>(media); }, 260);
  shellView.setOnMenusClosed([&] { screenWidget->takeFocus(); });

  shell.syncWindowState(false, windowPlatform->isAlwaysOnTop());
  shell.attachModules();
  shellView.rebuildAll();

  // Running.
  MainWindowFirstShow firstShow(loop, window, [&] {
    screenWidget->takeFocus();  // keys go to the machine from the start
    if (shellState.state().fileManagerOpen) dialogHost.openDialogWithoutFocus("filemanager.dialog");
  });
  firstShow.armFallback();
  entry::ThemeSync themeSync(
      gateway,
      [&](entry::ThemeSource source) {
        themeSource = source;
        applyTheme();
      },
      [&errors](const std::string& text) { errors.report(shellReport("themeSync", text)); },
      [&firstShow] { firstShow.showOnce(); },
      [&](double zoom) {
        applyZoom(zoom, {[&firstShow] { return firstShow.shown(); }, restoreGeometry,
                         [&shellState] { return shellState.state().screenSize; },
                         [&] { return mainView.maximized() || windowPlatform->fullScreen(); },
                         [&](int step) { windowControl.setScreenSize(step); }});
      });
  // The desktop's switch between light and dark reaches the main window as its theme event,
  // which the frame turns into colorSetChanged (applied when the theme follows the system).
  platform::ThemeWatcher themeWatcher(uiThread, [windowId = window.id()] {
    tk::WindowEvent event;
    event.kind = tk::WindowEventKind::ThemeChanged;
    event.window = windowId;
    tk::dispatchWindowEvent(event);
  });
  gateway.start();
  logic::AutoUpdateCheck autoUpdate(
      router, gateway, updater,
      [&uiThread](unsigned delayMs, std::function<void()> run) -> std::function<void()> {
        const std::uint32_t id = uiThread.startTimer(delayMs, std::move(run));
        return [&uiThread, id] { uiThread.cancelTimer(id); };
      },
      kAutoUpdateDelayMs);
  autoUpdate.start();
  logic::showChangelogAfterUpgrade(updater, programVersion(), shellState, helpViewer, errors);

  const std::optional<std::string> diagnosticsFile =
      platform::environmentVariable("VELBRA_WIN_DIAGNOSTICS");
  const auto started = std::chrono::steady_clock::now();
  if (diagnosticsFile) screenHost->setLatencyRecording(true, [&loop] { return loop.busyTime(); });

  openCartridge = [&gateway, &recentCartridges, &errors, &notifier](const std::string& path) {
    entry::loadAndRememberCartridge(gateway, recentCartridges, path,
                                    launchCartridgeReplyHandler(errors, notifier));
  };
  if (launch.cartridge) openCartridge(*launch.cartridge);

  tk::runMessageLoop(loop);

  // Tear-down, in the order the state needs it: nothing opens now, the dialogs go with their
  // state saved, the stores are written, and the core stops before any view it talks to goes.
  openCartridge = {};
  dialogHost.closeAll();
  if (diagnosticsFile) {
    FrameDiagnostics d;
    d.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const contracts::FrameStatistics counts = frameSlot.statistics();
    d.published = counts.published;
    d.consumed = counts.consumed;
    d.dropped = counts.dropped;
    const infra::LatencySummary latency = screenHost->latencySummary();
    d.latencyCount = latency.count;
    d.averageMs = latency.averageMs;
    d.p95Ms = latency.p95Ms;
    d.maxMs = latency.maxMs;
    d.uiFrames = latency.uiFrames;
    d.uiMedianMs = latency.uiMedianMs;
    d.uiP99Ms = latency.uiP99Ms;
    writeFrameDiagnostics(platform::pathFromUtf8(*diagnosticsFile), d);
  }
  shell.detachModules();
  if (stopFollowingDisplay) stopFollowingDisplay();
  shellState.flush();
  recentCartridges.flush();
  lastDirectories.flush();
  gateway.stop();
  mainWindowId = 0;
  platform::setDragSessionHost({});
  window.setScreenPass({});
  window.setOnContextRebuilt({});
  window.setEventFilter({});
  windowPlatform.reset();  // before the frame it points at
  return 0;
}

}  // namespace

int runApplication(const shared::LaunchArguments& launch,
                   const std::vector<std::string>& arguments) {
  // Start modes.
  if (launch.moveUserData) {
    MoveUserDataRequest request;
    request.toProfile = *launch.moveUserData == contracts::UserDataKind::profile;
    request.waitPid = launch.waitPid;
    return runMoveUserDataMode(request);
  }
  if (launch.applyUpdate) return runApplyUpdateMode({*launch.applyUpdate, launch.waitPid});

  // User-data folder and guard.
  const fs::path profile = platform::profileDataDirectory();
  const fs::path executable = platform::executablePath();
  infra::ResolvedUserDataLocation location =
      infra::resolveUserDataLocation(executable.parent_path(), profile);
  if (launch.userDataDir) location.path = platform::pathFromUtf8(*launch.userDataDir);
  if (location.path.empty()) {
    showError(kNoUserDataMessage);
    return 1;
  }
  {
    std::error_code ec;
    fs::path absolute = fs::absolute(location.path, ec);
    if (!ec) location.path = absolute;
  }
  const fs::path data = location.path;

  tk::EventLoop loop;
  loop.setEventHandler(&tk::dispatchWindowEvent);
  platform::UiThread uiThread(loop);
  const std::optional<nlohmann::json> preferencesDocument =
      platform::readJsonFile(data / "config" / "preferences.json");

  std::function<void(const std::string&)> openCartridge;
  tk::WindowId mainWindowId = 0;
  std::unique_ptr<platform::SingleInstanceGuard> guard;
  if (!preferencesDocument || !platform::readAllowMultipleInstances(*preferencesDocument)) {
    guard = std::make_unique<platform::SingleInstanceGuard>(
        data,
        [&openCartridge, &mainWindowId](const std::string& workingFolder,
                                        const std::vector<std::string>& forwarded) {
          if (mainWindowId != 0) {
            platform::restoreIfMinimized(mainWindowId);
            platform::setForegroundWindow(mainWindowId);
          }
          if (!openCartridge) return;
          if (auto cartridge = forwardedCartridge(workingFolder, forwarded))
            openCartridge(*cartridge);
        },
        arguments, [&uiThread](std::function<void()> f) { uiThread.post(std::move(f)); });
    switch (guard->acquire()) {
      case 0:
        break;
      case 1:
        return 0;
      default:
        showError(kInstanceHungMessage);
        return 1;
    }
  }

  // Logging and platform services.
  infra::ShellErrorLog errorLog(data / "logs");
  infra::FileErrorLoggerAdapter errors(errorLog);
  if (!launch.debugPort) {
    const std::string failure =
        platform::registerFileAssociation(executable, platform::appIconPng(256));
    if (!failure.empty()) errors.report(shellReport("fileAssociation", failure));
  }
  auto storeError = [&errors](const char* store) {
    return [&errors, store](const std::string& text) { errors.report(shellReport(store, text)); };
  };
  platform::JsonFileStore shellStateStore(data / "config" / "shell-state.json", uiThread,
                                          storeError("shellState"), kStoreDelayMs);
  infra::FileShellStateService shellState(shellStateStore);
  platform::JsonFileStore recentStore(data / "config" / "recent-cartridges.json", uiThread,
                                      storeError("recentCartridges"), kStoreDelayMs);
  infra::FileRecentCartridgesService recentCartridges(recentStore);
  platform::JsonFileStore directoriesStore(data / "config" / "last-directories.json", uiThread,
                                           storeError("lastDirectories"), kStoreDelayMs);
  infra::FileLastDirectoriesService lastDirectories(directoriesStore);

  // The questions come first here: the file chooser asks one before a default extension replaces
  // a file.
  DialogConfirmation confirmation(loop, [&mainWindowId] { return mainWindowId; });
  infra::MemoryDroppedFilesService droppedFiles;
  infra::RememberingFileDialog fileDialog(
      [&loop, &mainWindowId] {
        return platform::FileChooserOwner{&loop, tk::HostWindow::find(mainWindowId)};
      },
      lastDirectories, errors,
      [&confirmation](const std::string& title, const std::string& text) {
        return confirmation.ask(title, text);
      });
  infra::DesktopDirectory logDirectory(data / "logs");
  infra::DesktopDirectory romDirectory(data / "roms");
  infra::DesktopDirectoryOpener directoryOpener;
  infra::CurlTransportOptions transportOptions;
  transportOptions.caFile = infra::updateCaFile(platform::environmentVariable("VELBRA_UPDATE_CA_FILE"));
  infra::CurlUpdateTransport transport(transportOptions);

  // Updater and ROM pack.
  UiThreadDispatcher dispatcher(uiThread);
  infra::SignedExeUpdateOptions updateOptions;
  updateOptions.feedBaseUrl = infra::updateFeedBaseUrl(
      infra::buildUpdateFeedBase(), platform::environmentVariable("VELBRA_UPDATE_FEED_URL"));
  updateOptions.supported = !launch.debugPort && !updateOptions.feedBaseUrl.empty() &&
                            platform::isDirectoryWritable(executable.parent_path());
  updateOptions.currentVersion = programVersion();
  updateOptions.downloadDirectory = data / "updates";
  updateOptions.executablePath = executable;
  updateOptions.publicKeyModulus = infra::buildUpdateKeyModulus();
  updateOptions.publicKeyExponent = infra::buildUpdateKeyExponent();
  updateOptions.requestExit = [&mainWindowId] { platform::postCloseRequest(mainWindowId); };
  infra::SignedExeUpdateEngine updateEngine(updateOptions, dispatcher, transport);
  infra::EngineAppUpdater updater(updateEngine, dispatcher, infra::kUpdateCheckTimeoutMs);
  infra::HttpRomArchive romPack({infra::buildRomPackUrl(), data / "roms-download", {}}, dispatcher,
                                [](const std::uint8_t* bytes, std::size_t size) {
                                  return std::make_unique<infra::ZipArchive>(bytes, size);
                                });
  infra::UserDataLocationAdapter userDataLocation(location, launch.userDataDir.has_value(),
                                                  executable, profile);
  infra::DesktopDirectory dataDirectory(data);

  // Resources.
  std::unique_ptr<infra::ZipArchive> archive;
  if (auto view = platform::loadResourceArchive()) {
    try {
      archive = std::make_unique<infra::ZipArchive>(view->data, view->size);
    } catch (const std::runtime_error& e) {
      errors.report(shellReport("resources", e.what()));
    }
  }
  std::optional<std::string> bundledPluginsPath;
  if (archive) {
    const fs::path bundled = data / "bundled-plugins";
    const std::string failure = infra::installBundledPlugins(*archive, bundled);
    if (!failure.empty()) errors.report(shellReport("bundledPlugins", failure));
    std::error_code ec;
    if (fs::is_directory(bundled, ec)) bundledPluginsPath = platform::pathToUtf8(bundled);
  }
  infra::ShellExternalLinks links;
  std::optional<infra::ArchiveHelpSite> helpSite;
  std::unique_ptr<contracts::HelpViewer> helpViewer;
  if (archive) {
    helpSite.emplace(*archive);
    helpViewer = std::make_unique<infra::LocalHelpViewer>(
        *helpSite, links, confirmation, &platform::defaultBrowserIsInternetExplorer);
  } else {
    helpViewer = std::make_unique<infra::UnavailableHelpViewer>();
  }
  infra::ArchiveSkillPackage skillPackage(archive.get());

  // Core bridge.
  infra::LatestFrameSlot frameSlot(uiThread);
  infra::InProcessCoreGateway gateway(
      {platform::pathToUtf8(data), programVersion(), bundledPluginsPath, launch.debugPort},
      uiThread, frameSlot, errors);
  entry::MainRequestRouter router(gateway, errors);
  router.add(entry::createCartridgeHandlers({gateway, fileDialog, droppedFiles, recentCartridges}));
  router.add(entry::createMachineHandlers(
      {gateway, fileDialog, romDirectory, romPack, platform::pathToUtf8(data / "roms")}));
  router.add(entry::createMapperHandlers({gateway, fileDialog}));
  router.add(entry::createMediaHandlers({gateway, fileDialog, droppedFiles, directoryOpener}));
  router.add(entry::createFileManagerHandlers(
      {gateway, fileDialog, droppedFiles, directoryOpener, shellState, recentCartridges}));
  router.add(entry::createPreferenceHandlers({fileDialog}));
  router.add(entry::createSystemHandlers({logDirectory, *helpViewer, updater}));
  router.add(entry::createDebugHandlers({fileDialog, skillPackage}));

  int result = 1;
  try {
    result =
        runShell(launch, loop, uiThread, errors, shellState, recentCartridges, lastDirectories,
                 droppedFiles, confirmation, gateway, router, frameSlot, romPack, updater,
                 userDataLocation, dataDirectory, links, *helpViewer, mainWindowId, openCartridge);
  } catch (const ScreenUnavailable& e) {
    errors.report(shellReport("screenHost", e.what()));
    showError(kScreenUnavailableMessage);
    gateway.stop();
    result = 1;
  } catch (const tk::GraphicsUnavailable& e) {
    // The main window draws through GL too: without a GL 3.3 context it fails before the
    // screen is made, and that is the same machine that cannot show the picture.
    errors.report(shellReport("screenHost", e.what()));
    showError(kScreenUnavailableMessage);
    gateway.stop();
    result = 1;
  } catch (const std::exception& e) {
    errors.report(shellReport("mainWindow", std::string("主窗口出错：") + e.what()));
    showError(std::string("无法启动：") + e.what());
    gateway.stop();
    result = 1;
  }
  mainWindowId = 0;
  openCartridge = {};
  return result;
}

}  // namespace velbra::win32::bootstrap
