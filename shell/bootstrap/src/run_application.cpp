#include "velbra/shell/bootstrap/run_application.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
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
  return std::make_unique<views::AppLogo>(
      [](int size) { return platform::loadAppIconPixels(size); });
}

tk::EventLoop& dispatchingWindowEvents(tk::EventLoop& loop) {
  loop.setEventHandler(&tk::dispatchWindowEvent);
  return loop;
}

// The user-data folder settled from the program's place, the profile and the command line.
struct UserDataFolder {
  fs::path profile;
  fs::path executable;
  infra::ResolvedUserDataLocation location;  // its path absolute where that could be made
};

std::optional<UserDataFolder> settleUserDataFolder(const shared::LaunchArguments& launch) {
  UserDataFolder folder;
  folder.profile = platform::profileDataDirectory();
  folder.executable = platform::executablePath();
  folder.location = infra::resolveUserDataLocation(folder.executable.parent_path(), folder.profile);
  if (launch.userDataDir) folder.location.path = platform::pathFromUtf8(*launch.userDataDir);
  if (folder.location.path.empty()) return std::nullopt;
  std::error_code ec;
  fs::path absolute = fs::absolute(folder.location.path, ec);
  if (!ec) folder.location.path = absolute;
  return folder;
}

// Every object of the shell, as members declared in start order: each phase is built by a named
// step in that order, and C++ destroys the members in reverse, which is the tear-down order. An
// object that a later step builds is an empty optional until then. The phases after the guard
// are parts of their own: the services as one, and the controllers, dialogs, main window and
// screen as the front, the one guarded block, which a failure destroys first so that the log
// and the gateway still stand for its report.
class ShellComposition {
 public:
  ShellComposition(const shared::LaunchArguments& launch, const std::vector<std::string>& arguments,
                   UserDataFolder folder);
  ShellComposition(const ShellComposition&) = delete;
  ShellComposition& operator=(const ShellComposition&) = delete;
  ~ShellComposition();

  // Builds everything, runs the UI loop and tears down; the process exit code.
  int run();

 private:
  struct Services;
  struct Front;

  // Exit code when the guard ends the start here (another instance took the command line, or
  // it does not answer); nothing when this instance goes on.
  std::optional<int> takeInstanceGuard();
  int runFront();
  int failStart(const std::string& source, const std::string& logText, const std::string& boxText);
  void postToUi(std::function<void()> f) { uiThread_.post(std::move(f)); }

  const shared::LaunchArguments& launch_;
  const std::vector<std::string>& arguments_;
  const UserDataFolder folder_;
  const fs::path data_;

  // Folder and guard.
  tk::EventLoop loop_;
  platform::UiThread uiThread_;
  const std::optional<nlohmann::json> preferencesDocument_;
  // Late-bound: the second-start handler opens through it once the loop runs.
  std::function<void(const std::string&)> openCartridge_;
  // Late-bound: owner of every dialog and file chooser; 0 before the main window and after it.
  tk::WindowId mainWindowId_ = 0;
  std::unique_ptr<platform::SingleInstanceGuard> guard_;

  std::unique_ptr<Services> services_;
  std::unique_ptr<Front> front_;
};

// Logging, stores, files, updater, ROM pack, resources and the core bridge, in start order.
struct ShellComposition::Services {
  explicit Services(ShellComposition& root);
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // Logging and platform services.
  infra::ShellErrorLog errorLog;
  infra::FileErrorLoggerAdapter errors;
  const bool associationTried;  // the ".nes" association, once the log can take its failure
  platform::JsonFileStore shellStateStore;
  infra::FileShellStateService shellState;
  platform::JsonFileStore recentStore;
  infra::FileRecentCartridgesService recentCartridges;
  platform::JsonFileStore directoriesStore;
  infra::FileLastDirectoriesService lastDirectories;
  // The questions come first here: the file chooser asks one before a default extension
  // replaces a file.
  DialogConfirmation confirmation;
  infra::MemoryDroppedFilesService droppedFiles;
  infra::RememberingFileDialog fileDialog;
  infra::DesktopDirectory logDirectory;
  infra::DesktopDirectory romDirectory;
  infra::DesktopDirectoryOpener directoryOpener;
  infra::CurlUpdateTransport transport;

  // Updater and ROM pack.
  UiThreadDispatcher dispatcher;
  infra::SignedExeUpdateEngine updateEngine;
  infra::EngineAppUpdater updater;
  infra::HttpRomArchive romPack;
  infra::UserDataLocationAdapter userDataLocation;
  infra::DesktopDirectory dataDirectory;

  // Resources.
  std::unique_ptr<infra::ZipArchive> archive;  // none without the embedded archive
  std::optional<std::string> bundledPluginsPath;
  infra::ShellExternalLinks links;
  std::optional<infra::ArchiveHelpSite> helpSite;
  std::unique_ptr<contracts::HelpViewer> helpViewer;
  infra::ArchiveSkillPackage skillPackage;

  // Core bridge: the core starts only once the whole front exists.
  infra::LatestFrameSlot frameSlot;
  infra::InProcessCoreGateway gateway;
  entry::MainRequestRouter router;
};

namespace steps {

bool registerAssociation(const shared::LaunchArguments& launch, const fs::path& executable,
                         ErrorLogger& errors) {
  if (launch.debugPort) return false;
  const std::string failure =
      platform::registerFileAssociation(executable, platform::appIconPng(256));
  if (!failure.empty()) errors.report(shellReport("fileAssociation", failure));
  return true;
}

std::function<void(const std::string&)> storeErrorReport(ErrorLogger& errors, const char* store) {
  return [&errors, store](const std::string& text) { errors.report(shellReport(store, text)); };
}

infra::CurlTransportOptions transportOptions() {
  infra::CurlTransportOptions options;
  options.caFile = infra::updateCaFile(platform::environmentVariable("VELBRA_UPDATE_CA_FILE"));
  return options;
}

infra::SignedExeUpdateOptions updateOptions(const shared::LaunchArguments& launch,
                                            const fs::path& executable, const fs::path& data,
                                            const tk::WindowId& mainWindowId) {
  infra::SignedExeUpdateOptions options;
  options.feedBaseUrl = infra::updateFeedBaseUrl(
      infra::buildUpdateFeedBase(), platform::environmentVariable("VELBRA_UPDATE_FEED_URL"));
  options.supported = !launch.debugPort && !options.feedBaseUrl.empty() &&
                      platform::isDirectoryWritable(executable.parent_path());
  options.currentVersion = programVersion();
  options.downloadDirectory = data / "updates";
  options.executablePath = executable;
  options.publicKeyModulus = infra::buildUpdateKeyModulus();
  options.publicKeyExponent = infra::buildUpdateKeyExponent();
  options.requestExit = [&mainWindowId] { platform::postCloseRequest(mainWindowId); };
  return options;
}

std::unique_ptr<infra::ZipArchive> openResourceArchive(ErrorLogger& errors) {
  std::unique_ptr<infra::ZipArchive> archive;
  if (auto view = platform::loadResourceArchive()) {
    try {
      archive = std::make_unique<infra::ZipArchive>(view->data, view->size);
    } catch (const std::runtime_error& e) {
      errors.report(shellReport("resources", e.what()));
    }
  }
  return archive;
}

// The core option bundledPluginsPath: the folder the archive's plug-ins were installed into.
std::optional<std::string> installPlugins(const infra::ZipArchive* archive, const fs::path& data,
                                          ErrorLogger& errors) {
  if (!archive) return std::nullopt;
  const fs::path bundled = data / "bundled-plugins";
  const std::string failure = infra::installBundledPlugins(*archive, bundled);
  if (!failure.empty()) errors.report(shellReport("bundledPlugins", failure));
  std::error_code ec;
  if (fs::is_directory(bundled, ec)) return platform::pathToUtf8(bundled);
  return std::nullopt;
}

std::optional<infra::ArchiveHelpSite> helpSiteOf(const infra::ZipArchive* archive) {
  if (!archive) return std::nullopt;
  return std::optional<infra::ArchiveHelpSite>(std::in_place, *archive);
}

std::unique_ptr<contracts::HelpViewer> helpViewerOf(
    const std::optional<infra::ArchiveHelpSite>& site, contracts::ExternalLinks& links,
    DialogConfirmation& confirmation) {
  if (!site) return std::make_unique<infra::UnavailableHelpViewer>();
  return std::make_unique<infra::LocalHelpViewer>(*site, links, confirmation,
                                                  &platform::defaultBrowserIsInternetExplorer);
}

}  // namespace steps

ShellComposition::Services::Services(ShellComposition& root)
    : errorLog(root.data_ / "logs"),
      errors(errorLog),
      associationTried(steps::registerAssociation(root.launch_, root.folder_.executable, errors)),
      shellStateStore(root.data_ / "config" / "shell-state.json", root.uiThread_,
                      steps::storeErrorReport(errors, "shellState"), kStoreDelayMs),
      shellState(shellStateStore),
      recentStore(root.data_ / "config" / "recent-cartridges.json", root.uiThread_,
                  steps::storeErrorReport(errors, "recentCartridges"), kStoreDelayMs),
      recentCartridges(recentStore),
      directoriesStore(root.data_ / "config" / "last-directories.json", root.uiThread_,
                       steps::storeErrorReport(errors, "lastDirectories"), kStoreDelayMs),
      lastDirectories(directoriesStore),
      confirmation(root.loop_, [&root] { return root.mainWindowId_; }),
      fileDialog(
          [&root] {
            return platform::FileChooserOwner{&root.loop_,
                                              tk::HostWindow::find(root.mainWindowId_)};
          },
          lastDirectories, errors,
          [this](const std::string& title, const std::string& text) {
            return confirmation.ask(title, text);
          }),
      logDirectory(root.data_ / "logs"),
      romDirectory(root.data_ / "roms"),
      transport(steps::transportOptions()),
      dispatcher(root.uiThread_),
      updateEngine(steps::updateOptions(root.launch_, root.folder_.executable, root.data_,
                                        root.mainWindowId_),
                   dispatcher, transport),
      updater(updateEngine, dispatcher, infra::kUpdateCheckTimeoutMs),
      romPack({infra::buildRomPackUrl(), root.data_ / "roms-download", {}}, dispatcher,
              [](const std::uint8_t* bytes, std::size_t size) {
                return std::make_unique<infra::ZipArchive>(bytes, size);
              }),
      userDataLocation(root.folder_.location, root.launch_.userDataDir.has_value(),
                       root.folder_.executable, root.folder_.profile),
      dataDirectory(root.data_),
      archive(steps::openResourceArchive(errors)),
      bundledPluginsPath(steps::installPlugins(archive.get(), root.data_, errors)),
      helpSite(steps::helpSiteOf(archive.get())),
      helpViewer(steps::helpViewerOf(helpSite, links, confirmation)),
      skillPackage(archive.get()),
      frameSlot(root.uiThread_),
      gateway({platform::pathToUtf8(root.data_), programVersion(), bundledPluginsPath,
               root.launch_.debugPort},
              root.uiThread_, frameSlot, errors),
      router(gateway, errors) {
  router.add(entry::createCartridgeHandlers({gateway, fileDialog, droppedFiles, recentCartridges}));
  router.add(entry::createMachineHandlers(
      {gateway, fileDialog, romDirectory, romPack, platform::pathToUtf8(root.data_ / "roms")}));
  router.add(entry::createMapperHandlers({gateway, fileDialog}));
  router.add(entry::createMediaHandlers({gateway, fileDialog, droppedFiles, directoryOpener}));
  router.add(entry::createFileManagerHandlers(
      {gateway, fileDialog, droppedFiles, directoryOpener, shellState, recentCartridges}));
  router.add(entry::createPreferenceHandlers({fileDialog}));
  router.add(entry::createSystemHandlers({logDirectory, *helpViewer, updater}));
  router.add(entry::createDebugHandlers({fileDialog, skillPackage}));
}

// The screen widget lives in the window's tree but draws through the screen host: it goes first.
class DisplayRelease {
 public:
  explicit DisplayRelease(tk::AppFrame& frame) : frame_(frame) {}
  ~DisplayRelease() { frame_.setContent(nullptr); }
  DisplayRelease(const DisplayRelease&) = delete;
  DisplayRelease& operator=(const DisplayRelease&) = delete;

 private:
  tk::AppFrame& frame_;
};

// Entries dragged out to other programs stay on disk for them until the program ends.
struct DragFoldersAtEnd {
  ~DragFoldersAtEnd() { platform::removeDragFolders(); }
};

// The guarded block: the controllers, the shell framework and its dialogs, the main window and
// the screen, in start order; run() starts the timers and the core, runs the loop and tears
// down what must go before the members do.
struct ShellComposition::Front {
  explicit Front(ShellComposition& root);
  Front(const Front&) = delete;
  Front& operator=(const Front&) = delete;

  int run();

  void buildControllers();
  void buildDialogHost();
  void buildModulesAndRegistry();
  void registerDialogs();
  void buildShellController();
  void registerPreferencesDialog();
  void buildMainWindow();
  void buildWindowFrame();
  void buildWindowPlatform();
  void buildScreen();
  void buildShellView();
  void attachModules();
  void startRunning();
  void tearDown();

  void applyTheme();
  ScreenStepInputs stepInputs();
  WindowGeometryState geometryState() const;
  void keepGeometry(const WindowGeometryState& geometry);
  void restoreGeometry();
  bool filterWindowEvent(const tk::WindowEvent& e);
  void writeDiagnostics();

  ShellComposition& root;
  Services& services;

  // Controllers.
  std::optional<logic::InputController> input;
  std::optional<logic::RuntimeController> runtime;
  std::optional<logic::MediaController> media;
  std::optional<logic::FileManagerController> fileManager;
  infra::SessionDiskDragHost dragHost;
  std::optional<logic::PreferencesController> preferences;
  std::optional<logic::RomController> roms;
  std::optional<logic::UserDataController> userData;
  std::optional<logic::MappersController> mappers;
  std::optional<logic::UpdateController> updates;
  std::optional<logic::AboutController> about;
  std::optional<infra::SystemGamepadReader> gamepadReader;
  std::optional<logic::GamepadSettingsController> gamepadSettings;
  std::optional<logic::DeviceSettingsController> deviceSettings;
  std::optional<logic::DebugController> debug;
  ForwardingWindowControl windowControl;
  ForwardingNotifier notifier;

  // Dialogs and the shell framework.
  bool customFrame = false;
  std::optional<DialogHost> dialogHost;
  std::optional<logic::ShellRegistry> registry;  // moved into the shell controller
  UiThreadTimer shellTimer;
  std::optional<logic::ShellController> shell;

  // Main window and screen.
  entry::ThemeSource themeSource = entry::ThemeSource::system;  // set by the theme sync
  std::optional<tk::HostWindow> window;
  views::MainWindowView* mainView = nullptr;    // owned by the window's root
  views::ScreenWidget* screenWidget = nullptr;  // owned by the main view's frame
  std::optional<platform::WindowFrame> frame;
  std::optional<infra::HostWindowSurface> surface;  // outlives the screen, which draws through it
  std::optional<platform::MainWindowPlatform> windowPlatform;
  std::optional<infra::ScreenHostAdapter> screenHost;
  std::optional<DisplayRelease> releaseDisplay;
  // The smallest window is screen-size step 1, which follows the picture's shape.
  std::function<void()> stopFollowingDisplay;
  std::optional<DragFoldersAtEnd> dragFoldersAtEnd;
  std::optional<views::ShellView> shellView;

  // Running.
  std::optional<MainWindowFirstShow> firstShow;
  std::optional<entry::ThemeSync> themeSync;
  std::optional<platform::ThemeWatcher> themeWatcher;
  std::optional<logic::AutoUpdateCheck> autoUpdate;
  std::optional<std::string> diagnosticsFile;
  std::chrono::steady_clock::time_point started;
};

ShellComposition::Front::Front(ShellComposition& root)
    : root(root), services(*root.services_), shellTimer(root.uiThread_) {
  buildControllers();
  buildDialogHost();
  buildModulesAndRegistry();
  registerDialogs();
  buildShellController();
  registerPreferencesDialog();
  buildMainWindow();
  buildWindowFrame();
  buildWindowPlatform();
  buildScreen();
  buildShellView();
  attachModules();
}

void ShellComposition::Front::buildControllers() {
  auto& gateway = services.gateway;
  auto& router = services.router;
  input.emplace(gateway);
  runtime.emplace(router, gateway, services.shellState);
  runtime->setClipboardReader([] { return platform::readClipboardText(); });
  media.emplace(router, gateway, services.shellState);
  fileManager.emplace(router, gateway, services.droppedFiles, services.confirmation);
  preferences.emplace(router, gateway);
  roms.emplace(router, gateway, services.romPack);
  userData.emplace(services.userDataLocation, services.dataDirectory, services.confirmation);
  mappers.emplace(router, gateway, services.confirmation);
  updates.emplace(router, services.updater);
  if (services.updater.status().state == "unsupported") preferences->withhold({"update.autoCheck"});
  const auto& notices = openSourceNotices();
  about.emplace(router, gateway, services.links,
                std::vector<contracts::CreditEntry>(notices.begin(), notices.end()),
                buildTimeText());
  gamepadReader.emplace();
  gamepadSettings.emplace(router, gateway, *gamepadReader);
  deviceSettings.emplace(router, gateway);
  debug.emplace(router, gateway, [data = services.dataDirectory.folder()] {
    return logic::debugEndpointToken(data);
  });
  windowControl.setScreenColorFunction(
      [this](contracts::ScreenColor c) { runtime->setScreenColor(c); });
}

void ShellComposition::Front::buildDialogHost() {
  // The frame is always the program's own here; the variable is read and has no effect.
  customFrame = platform::useCustomFrame(platform::environmentVariable("VELBRA_WIN_FRAME"));
  services.confirmation.setTitleIcon(&newAppLogo);
  services.confirmation.setCustomFrame(customFrame);
  ShellComposition& r = root;
  dialogHost.emplace(
      r.loop_, [&r] { return r.mainWindowId_; },
      [&r](std::function<void()> f) { r.postToUi(std::move(f)); }, customFrame);
}

void ShellComposition::Front::buildModulesAndRegistry() {
  std::vector<contracts::ShellModule> modules;
  modules.push_back(logic::createShellModule(services.shellState));
  modules.push_back(logic::createRuntimeModule(*runtime));
  modules.push_back(logic::createMediaModule(*media));
  modules.push_back(logic::createFileManagerModule(*fileManager));
  modules.push_back(logic::createDebugModule(*debug));
  modules.push_back(logic::createPreferencesModule(*preferences, *userData));
  modules.push_back(logic::createInputModule(*gamepadSettings));
  modules.push_back(logic::createDevicesModule(*deviceSettings));
  modules.push_back(logic::createMachinesModule(*roms));
  modules.push_back(logic::createMappersModule(*mappers));
  modules.push_back(logic::createRuntimeSpeedModule(*runtime));
  modules.push_back(logic::createSystemModule(services.router, *updates, *about));
  registry.emplace(logic::buildShellRegistry(std::move(modules)));
  dialogHost->setDialogs(dialogDescriptors(registry->dialogs));
}

void ShellComposition::Front::registerDialogs() {
  DialogHost& host = *dialogHost;
  host.registerDialog(
      "machines.rom", [this] { return std::make_unique<views::MachinesContent>(*roms); }, true,
      false);
  host.registerDialog(
      "machines.versions", [this] { return std::make_unique<views::RomVersionContent>(*roms); },
      true, false);
  host.registerDialog(
      "input.gamepadSettings",
      [this] { return std::make_unique<views::GamepadSettingsContent>(*gamepadSettings); }, false,
      false);
  host.registerDialog(
      "devices.attachments",
      [this] { return std::make_unique<views::DeviceSettingsContent>(*deviceSettings); }, false,
      false);
  host.registerDialog(
      "filemanager.dialog",
      [this] { return std::make_unique<views::FileManagerContent>(*fileManager, dragHost); }, true,
      true);
  auto& shellState = services.shellState;
  host.setWidthProvider("filemanager.dialog",
                        [&shellState] { return shellState.state().fileManagerWidth; });
  host.setCloseHook(
      "filemanager.dialog", [&shellState](platform::DialogWindow& window, tk::Widget& content) {
        const double width = window.restoredWidth() -
                             static_cast<views::FileManagerContent&>(content).sidePaneWidth();
        if (width < 100 || width > 16384) return;
        if (shellState.state().fileManagerWidth == width) return;
        contracts::ShellState next = shellState.state();
        next.fileManagerWidth = width;
        shellState.save(next);
      });
  host.setOpenHook("filemanager.dialog", [](platform::DialogWindow& window, tk::Widget& widget) {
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
  host.registerDialog(
      "mappers.plugins", [this] { return std::make_unique<views::MappersContent>(*mappers); }, true,
      false);
  host.registerDialog(
      "system.about",
      [this] { return std::make_unique<views::AboutContent>(*about, newAppLogo()); }, true, false);
  host.setKeyCodeHandler("input.gamepadSettings", [this](const std::string& code) {
    return gamepadSettings->captureKey(code);
  });
  host.setTitleIcon(&newAppLogo);
}

void ShellComposition::Front::buildShellController() {
  auto& shellState = services.shellState;
  shell.emplace(std::move(*registry), windowControl, *dialogHost, notifier, shellState,
                services.droppedFiles, shellTimer);
  dialogHost->setVisibilityCallback([this, &shellState](const std::string& id, bool open) {
    shell->viewChanged();  // menus show which dialogs are open
    if (id == "filemanager.dialog" && shellState.state().fileManagerOpen != open) {
      contracts::ShellState next = shellState.state();
      next.fileManagerOpen = open;
      shellState.save(next);
    }
  });
}

// The preferences take the shell controller's key-binding model, so they come after it.
void ShellComposition::Front::registerPreferencesDialog() {
  dialogHost->registerDialog(
      "preferences.preferences",
      [this] {
        return std::make_unique<views::PreferencesContent>(*preferences, *userData,
                                                           &shell->keybindings(), &*debug);
      },
      true, false);
  dialogHost->setKeyHandler("preferences.preferences", [this](unsigned key, unsigned modifiers) {
    return shell->keybindings().captureKey(static_cast<int>(key), static_cast<int>(modifiers));
  });
  dialogHost->setMouseGestureHandler("preferences.preferences", [this](const std::string& gesture) {
    return shell->keybindings().captureChord(gesture);
  });
}

void ShellComposition::Front::buildMainWindow() {
  window.emplace(root.loop_,
                 tk::HostWindow::Options{kTitle, kInitialWidth, kInitialHeight,
                                         themeFor(entry::ThemeSource::system), 0, true});
  root.mainWindowId_ = window->id();
  auto mainViewOwned = std::make_unique<views::MainWindowView>("VELBRA");
  mainView = mainViewOwned.get();
  window->root().setContent(std::move(mainViewOwned));
  mainView->titleBar().setLogo(newAppLogo());
  mainView->setShowBorder(true);  // no system frame draws one here
}

void ShellComposition::Front::applyTheme() {
  window->root().setTheme(themeFor(themeSource));
  dialogHost->setTheme(themeFor(themeSource));
  services.confirmation.setTheme(themeFor(themeSource));
}

ScreenStepInputs ShellComposition::Front::stepInputs() {
  const contracts::RuntimeView view = runtime->view();
  ScreenStepInputs in;
  in.pixelAspect = view.display.aspect == contracts::ScreenAspect::eightSeven;
  in.showAllLines = view.display.showAllLines;
  in.scale = window->root().scale();
  const tk::Size unbounded{1e9, 1e9};
  in.chromeHeight = mainView->titleBar().measure(unbounded).height;
  if (tk::StatusBar* status = mainView->statusBar())
    in.chromeHeight += status->measure(unbounded).height;
  in.maximized = mainView->maximized();
  return in;
}

WindowGeometryState ShellComposition::Front::geometryState() const {
  const contracts::ShellState& s = services.shellState.state();
  return WindowGeometryState{s.windowSize, s.windowPosition, s.screenSize};
}

void ShellComposition::Front::keepGeometry(const WindowGeometryState& g) {
  contracts::ShellState next = services.shellState.state();
  next.windowSize = g.windowSize;
  next.windowPosition = g.windowPosition;
  next.screenSize = g.screenSize;
  services.shellState.save(next);
}

void ShellComposition::Front::restoreGeometry() {
  const WindowGeometryState stored = geometryState();
  const WindowGeometryState kept = restoreMainWindowGeometry(window->id(), stored, stepInputs());
  if (!(kept == stored)) keepGeometry(kept);
}

void ShellComposition::Front::buildWindowFrame() {
  platform::WindowFrameCallbacks frameCallbacks;
  frameCallbacks.hitTest = [this](double x, double y) {
    const int hit = mainView->hitTest({x, y});
    return hit >= 1 && hit <= 4 ? static_cast<platform::FrameHit>(hit) : platform::FrameHit::Client;
  };
  frameCallbacks.captionButtonsChanged = [this](platform::FrameHit hovered,
                                                platform::FrameHit pressed) {
    mainView->titleBar().setButtonState(static_cast<int>(hovered), static_cast<int>(pressed));
  };
  frameCallbacks.maximizedChanged = [this](bool maximized) { mainView->setMaximized(maximized); };
  frameCallbacks.activeChanged = [this](bool active) {
    mainView->setActive(active);
    if (screenWidget) screenWidget->setWindowActive(active);
    if (!active) window->root().dismissOverlays();
  };
  frameCallbacks.colorSetChanged = [this] {
    if (themeSource == entry::ThemeSource::system) applyTheme();
  };
  frameCallbacks.nonClientPointerDown = [this] { window->root().dismissOverlays(); };
  platform::WindowFrameOptions frameOptions;
  frameOptions.minWidth = kInitialWidth;
  frameOptions.minHeight = kInitialHeight;
  frameOptions.scale = [this] { return window->root().scale(); };
  frameOptions.customFrame = customFrame;
  frameOptions.minimumSize = [this] {
    const tk::Size s = windowSizeForScreenStep(1, stepInputs());
    return std::pair{s.width, s.height};
  };
  frame.emplace(*window, frameOptions, frameCallbacks);

  surface.emplace(*window);
  releaseDisplay.emplace(mainView->appFrame());
  window->setEventFilter([this](const tk::WindowEvent& e) { return filterWindowEvent(e); });
  frame->attach();
  stopFollowingDisplay = runtime->subscribe([this] { frame->updateMinimumSize(); });
  restoreGeometry();
  windowControl.setQuit([this] { platform::postCloseRequest(window->id()); });
}

bool ShellComposition::Front::filterWindowEvent(const tk::WindowEvent& e) {
  switch (e.kind) {
    case tk::WindowEventKind::CloseRequested:
      if (auto saved = saveMainWindowGeometry(window->id(), geometryState(), window->root().scale(),
                                              windowPlatform && windowPlatform->fullScreen()))
        keepGeometry(*saved);
      dialogHost->runCloseHooks();
      break;
    case tk::WindowEventKind::Moved:
    case tk::WindowEventKind::Resized:
      dialogHost->ownerMoved();
      break;
    case tk::WindowEventKind::Activated:
      if (e.active) dialogHost->raiseDockedWindows();
      break;
    default:
      break;
  }
  if (frame->handleMessage(e)) return true;
  if (windowPlatform && windowPlatform->handleDropFiles(e)) return true;
  if (screenHost && screenHost->handleRawInput(e)) return true;
  if (shellView) {
    switch (e.kind) {
      case tk::WindowEventKind::KeyDown:
        if (shellView->handleKeyDown(static_cast<unsigned>(e.vk),
                                     static_cast<unsigned>(e.modifiers), e.repeat))
          return true;
        break;
      case tk::WindowEventKind::MouseDown: {
        const double s = window->root().scale();
        shellView->handleMouseDown({e.x / s, e.y / s});
        break;
      }
      case tk::WindowEventKind::MouseUp:
        shellView->handleMouseUp();
        break;
      default:
        break;
    }
  }
  return false;
}

void ShellComposition::Front::buildWindowPlatform() {
  windowPlatform.emplace(
      window->id(), &*frame,
      [this] {
        shell->syncWindowState(windowPlatform->fullScreen(), windowPlatform->isAlwaysOnTop());
        if (shellView) shellView->setFullScreen(windowPlatform->fullScreen());
        if (screenWidget) screenWidget->setFullScreen(windowPlatform->fullScreen());
        // The frame steps aside in full screen, its outline with it: the screen's edge is the
        // picture's.
        mainView->setShowBorder(!windowPlatform->fullScreen());
      },
      [this](std::vector<std::string> paths) { shell->dropFiles(paths); });
  windowControl.setPlatform(&*windowPlatform);
  windowControl.setScreenSizeFunction(
      [this](std::int32_t step) { setScreenSize(*windowPlatform, step, stepInputs()); });
  if (services.shellState.state().alwaysOnTop) windowPlatform->toggleAlwaysOnTop();
  platform::setDragSessionHost(
      {&root.loop_,
       window->id(),
       [this](const std::vector<std::string>& paths) { shell->dropFiles(paths); },
       {}});
  dragFoldersAtEnd.emplace();
}

void ShellComposition::Front::buildScreen() {
  try {
    ErrorLogger& errors = services.errors;
    screenHost.emplace(
        *surface, window->id(), services.frameSlot, *input, root.uiThread_,
        [&errors](const std::string& text) { errors.report(shellReport("screenHost", text)); });
  } catch (const std::runtime_error& e) {
    throw ScreenUnavailable(e.what());
  }
  window->setScreenPass(
      [this](int width, int height) { screenHost->renderer().drawScreen(width, height); });
  window->setOnContextRebuilt([this] { screenHost->contextRebuilt(); });
  // Chords pressed while the machine's keyboard takes every key: a menu's Alt chord opens the
  // menu as it does from the window's own keys, any other chord runs its command.
  screenHost->setShortcutHandler([this](int key, std::uint32_t modifiers) {
    if (shellView) return shellView->handleKeyDown(static_cast<unsigned>(key), modifiers, false);
    const auto chord = shell->chordText(key, static_cast<int>(modifiers));
    if (!chord || chord->empty()) return false;
    return shell->runShortcut(*chord);
  });
  screenHost->setCommandHandler(
      [this](const std::string& gesture) { return shell->runShortcut(gesture); });
}

void ShellComposition::Front::buildShellView() {
  ShellComposition& r = root;
  shellView.emplace(window->root(), *mainView, *shell,
                    [&r](std::function<void()> f) { r.postToUi(std::move(f)); });
  notifier.setTarget(&*shellView);
  DialogConfirmation& confirmation = services.confirmation;
  shellView->notificationCenter().setOnOpenMessage([&r, &confirmation](const std::string& text) {
    r.postToUi([&confirmation, text] { confirmation.inform("通知详情", text); });
  });

  auto screenOwned = std::make_unique<views::ScreenWidget>(*runtime, *screenHost, *input);
  screenWidget = screenOwned.get();
  screenWidget->setCaptureHintProvider(
      [this] { return logic::captureHint(shell->keybindings().chordFor("runtime.releaseMouse")); });
  screenWidget->setEdgeInset(mainView->maximized() ? 0 : 1);
  mainView->setOnMaximizedChanged(
      [this] { screenWidget->setEdgeInset(mainView->maximized() ? 0 : 1); });
  shellView->setDisplay(std::move(screenOwned));
  shellView->registerPanel(
      "runtime.panel", [this] { return std::make_unique<views::RuntimePanelContent>(*runtime); });
  shellView->registerPanel("media.devices", [this] {
    return std::make_unique<views::MediaPanelContent>(
        *media, [this] { dialogHost->openDialog("filemanager.dialog"); });
  });
  shellView->registerPopup(
      "media.printer", [this] { return std::make_unique<views::PrinterPopupContent>(*media); },
      260);
  shellView->setOnMenusClosed([this] { screenWidget->takeFocus(); });
}

void ShellComposition::Front::attachModules() {
  shell->syncWindowState(false, windowPlatform->isAlwaysOnTop());
  shell->attachModules();
  shellView->rebuildAll();
}

// The timers, the theme and the core: only now, with the whole front built.
void ShellComposition::Front::startRunning() {
  firstShow.emplace(root.loop_, *window, [this] {
    screenWidget->takeFocus();  // keys go to the machine from the start
    if (services.shellState.state().fileManagerOpen)
      dialogHost->openDialogWithoutFocus("filemanager.dialog");
  });
  firstShow->armFallback();
  ErrorLogger& errors = services.errors;
  themeSync.emplace(
      services.gateway,
      [this](entry::ThemeSource source) {
        themeSource = source;
        applyTheme();
      },
      [&errors](const std::string& text) { errors.report(shellReport("themeSync", text)); },
      [this] { firstShow->showOnce(); },
      [this](double zoom) {
        applyZoom(zoom, {[this] { return firstShow->shown(); }, [this] { restoreGeometry(); },
                         [this] { return services.shellState.state().screenSize; },
                         [this] { return mainView->maximized() || windowPlatform->fullScreen(); },
                         [this](int step) { windowControl.setScreenSize(step); }});
      });
  // The desktop's switch between light and dark reaches the main window as its theme event,
  // which the frame turns into colorSetChanged (applied when the theme follows the system).
  themeWatcher.emplace(root.uiThread_, [windowId = window->id()] {
    tk::WindowEvent event;
    event.kind = tk::WindowEventKind::ThemeChanged;
    event.window = windowId;
    tk::dispatchWindowEvent(event);
  });
  services.gateway.start();
  platform::UiThread& ui = root.uiThread_;
  autoUpdate.emplace(
      services.router, services.gateway, services.updater,
      [&ui](unsigned delayMs, std::function<void()> run) -> std::function<void()> {
        const std::uint32_t id = ui.startTimer(delayMs, std::move(run));
        return [&ui, id] { ui.cancelTimer(id); };
      },
      kAutoUpdateDelayMs);
  autoUpdate->start();
  logic::showChangelogAfterUpgrade(services.updater, programVersion(), services.shellState,
                                   *services.helpViewer, errors);

  diagnosticsFile = platform::environmentVariable("VELBRA_WIN_DIAGNOSTICS");
  started = std::chrono::steady_clock::now();
  tk::EventLoop& loop = root.loop_;
  if (diagnosticsFile) screenHost->setLatencyRecording(true, [&loop] { return loop.busyTime(); });

  auto& gateway = services.gateway;
  auto& recentCartridges = services.recentCartridges;
  root.openCartridge_ = [&gateway, &recentCartridges, &errors, this](const std::string& path) {
    entry::loadAndRememberCartridge(gateway, recentCartridges, path,
                                    launchCartridgeReplyHandler(errors, notifier));
  };
  if (root.launch_.cartridge) root.openCartridge_(*root.launch_.cartridge);
}

int ShellComposition::Front::run() {
  startRunning();
  tk::runMessageLoop(root.loop_);
  tearDown();
  return 0;
}

void ShellComposition::Front::writeDiagnostics() {
  FrameDiagnostics d;
  d.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const contracts::FrameStatistics counts = services.frameSlot.statistics();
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

// What must happen before the members go, in the order the state needs it: nothing opens now,
// the dialogs go with their state saved, the stores are written, and the core stops before any
// view it talks to goes. The members then go in reverse start order.
void ShellComposition::Front::tearDown() {
  root.openCartridge_ = {};
  dialogHost->closeAll();
  if (diagnosticsFile) writeDiagnostics();
  shell->detachModules();
  if (stopFollowingDisplay) stopFollowingDisplay();
  // The stores are written while the core stops (which writes the battery saves): each write
  // waits for the disk, a tenth of a second and more on a busy one, and the process ends only
  // when all are done.
  struct Writers {
    std::vector<std::thread> threads;
    ~Writers() {  // also when the core's stop throws: a joinable thread must not be destroyed
      for (std::thread& writer : threads) writer.join();
    }
  } writers;
  for (platform::JsonFileStore* store :
       {&services.shellStateStore, &services.recentStore, &services.directoriesStore}) {
    auto write = store->takePendingWrite();
    if (!write) continue;
    try {
      writers.threads.emplace_back(write);
    } catch (const std::system_error&) {
      write();  // no thread to be had: written here, as before
    }
  }
  services.gateway.stop();
  for (std::thread& writer : writers.threads) writer.join();
  writers.threads.clear();
  root.mainWindowId_ = 0;
  platform::setDragSessionHost({});
  window->setScreenPass({});
  window->setOnContextRebuilt({});
  window->setEventFilter({});
}

ShellComposition::ShellComposition(const shared::LaunchArguments& launch,
                                   const std::vector<std::string>& arguments, UserDataFolder folder)
    : launch_(launch),
      arguments_(arguments),
      folder_(std::move(folder)),
      data_(folder_.location.path),
      uiThread_(dispatchingWindowEvents(loop_)),
      preferencesDocument_(platform::readJsonFile(data_ / "config" / "preferences.json")) {}

// The front goes first, then the services, then the folder's objects and the UI thread.
ShellComposition::~ShellComposition() = default;

std::optional<int> ShellComposition::takeInstanceGuard() {
  if (preferencesDocument_ && platform::readAllowMultipleInstances(*preferencesDocument_))
    return std::nullopt;
  guard_ = std::make_unique<platform::SingleInstanceGuard>(
      data_,
      [this](const std::string& workingFolder, const std::vector<std::string>& forwarded) {
        if (mainWindowId_ != 0) {
          platform::restoreIfMinimized(mainWindowId_);
          platform::setForegroundWindow(mainWindowId_);
        }
        if (!openCartridge_) return;
        if (auto cartridge = forwardedCartridge(workingFolder, forwarded))
          openCartridge_(*cartridge);
      },
      arguments_, [this](std::function<void()> f) { postToUi(std::move(f)); });
  switch (guard_->acquire()) {
    case 0:
      return std::nullopt;
    case 1:
      return 0;
    default:
      showError(kInstanceHungMessage);
      return 1;
  }
}

int ShellComposition::run() {
  if (const std::optional<int> exitCode = takeInstanceGuard()) return *exitCode;
  services_ = std::make_unique<Services>(*this);
  const int result = runFront();
  mainWindowId_ = 0;
  openCartridge_ = {};
  return result;
}

// The front fails as a whole: what it built is gone (unwound, or destroyed here) before the
// report, and the core stops after it.
int ShellComposition::failStart(const std::string& source, const std::string& logText,
                                const std::string& boxText) {
  front_.reset();
  services_->errors.report(shellReport(source, logText));
  showError(boxText);
  services_->gateway.stop();
  return 1;
}

int ShellComposition::runFront() {
  try {
    front_ = std::make_unique<Front>(*this);
    const int result = front_->run();
    front_.reset();
    return result;
  } catch (const ScreenUnavailable& e) {
    return failStart("screenHost", e.what(), kScreenUnavailableMessage);
  } catch (const tk::GraphicsUnavailable& e) {
    // The main window draws through GL too: without a GL 3.3 context it fails before the
    // screen is made, and that is the same machine that cannot show the picture.
    return failStart("screenHost", e.what(), kScreenUnavailableMessage);
  } catch (const std::exception& e) {
    return failStart("mainWindow", std::string("主窗口出错：") + e.what(),
                     std::string("无法启动：") + e.what());
  }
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

  std::optional<UserDataFolder> folder = settleUserDataFolder(launch);
  if (!folder) {
    showError(kNoUserDataMessage);
    return 1;
  }
  ShellComposition shell(launch, arguments, std::move(*folder));
  return shell.run();
}

}  // namespace velbra::win32::bootstrap
