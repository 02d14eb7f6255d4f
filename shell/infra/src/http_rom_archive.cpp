#include "velbra/shell/infra/http_rom_archive.hpp"

#include <stdexcept>

#include "src/file_steps.hpp"

namespace velbra::win32::infra {

namespace fs = std::filesystem;

namespace {

contracts::RomArchiveResult failed(std::string message) {
  return {false, std::move(message), {}};
}

}  // namespace

bool isRomPackEntry(const std::string& name) {
  constexpr std::string_view kExtension = ".rom";
  return name.size() > kExtension.size() &&
         std::string_view(name).substr(name.size() - kExtension.size()) == kExtension &&
         name.find_first_of("/\\:") == std::string::npos && name.find("..") == std::string::npos;
}

HttpRomArchive::HttpRomArchive(RomArchiveConfig config, UiDispatcher& ui,
                               ResourceArchiveFactory factory)
    : config_(std::move(config)),
      ui_(ui),
      factory_(std::move(factory)),
      alive_(std::make_shared<bool>(true)),
      subscribers_(std::make_shared<Subscribers>()) {}

HttpRomArchive::~HttpRomArchive() {
  *alive_ = false;
  stop_.store(true);
  if (worker_.joinable()) worker_.join();
}

void HttpRomArchive::post(std::function<void()> closure) {
  ui_.post([weak = std::weak_ptr<bool>(alive_), closure = std::move(closure)] {
    const auto alive = weak.lock();
    if (alive && *alive) closure();
  });
}

void HttpRomArchive::start(std::function<void(const contracts::RomArchiveResult&)> done) {
  if (busy_) {
    if (done) done(failed("已有一次下载在进行"));
    return;
  }
  busy_ = true;
  if (worker_.joinable()) worker_.join();
  stop_.store(false);
  worker_ = std::thread([this, done = std::move(done)] {
    contracts::RomArchiveResult result = run();
    post([this, done, result = std::move(result)] {
      busy_ = false;
      if (done) done(result);
    });
  });
}

contracts::Unsubscribe HttpRomArchive::subscribeProgress(std::function<void(double)> progress) {
  const int id = nextSubscriber_++;
  (*subscribers_)[id] = std::move(progress);
  return [weak = std::weak_ptr<Subscribers>(subscribers_), id] {
    if (const auto subscribers = weak.lock()) subscribers->erase(id);
  };
}

void HttpRomArchive::notify(double fraction) {
  // A copy: callbacks may unsubscribe themselves or others, or subscribe new ones, meanwhile.
  const Subscribers pass = *subscribers_;
  for (const auto& [id, callback] : pass) {
    if (subscribers_->count(id) != 0 && callback) callback(fraction);
  }
}

void HttpRomArchive::discard() {
  if (busy_) return;
  files::removeTree(config_.downloadDirectory);
}

contracts::RomArchiveResult HttpRomArchive::run() {
  // A build without a server: the user typed no address, so no address is blamed.
  if (config_.url.empty()) return failed(kNoRomPackAddressText);
  const fs::path& folder = config_.downloadDirectory;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return failed("无法创建下载目录：" + files::systemMessage(error));

  const fs::path pack = folder / "roms.zip";
  long lastPercent = -1;
  const auto result = httpDownloadToFile(
      config_.url, pack, kRomPackLimit, [this] { return stop_.load(); },
      [&](std::uint64_t received, std::uint64_t total) {
        if (total == 0) return;
        const long percent =
            static_cast<long>(std::min<std::uint64_t>(received * 100 / total, 100));
        if (percent == lastPercent) return;
        lastPercent = percent;
        post([this, percent] { notify(static_cast<double>(percent) / 100.0); });
      },
      config_.transport);
  if (!result.ok) {
    fs::remove(pack, error);
    return failed("下载 ROM 包失败：" + result.error);
  }

  // The archive reads these bytes in place: they outlive it.
  const std::vector<std::uint8_t> bytes = files::readBytes(pack);
  std::unique_ptr<contracts::ResourceArchive> archive;
  try {
    archive = factory_(bytes.data(), bytes.size());
  } catch (const std::runtime_error& e) {
    return failed(std::string("ROM 包的格式不对：") + e.what());
  }
  if (!archive) return failed("ROM 包的格式不对：资源包不是合格的 zip");

  std::vector<std::string> names;
  for (const auto& name : archive->entries()) {
    if (isRomPackEntry(name)) names.push_back(name);
  }
  if (names.empty()) return failed("ROM 包里没有 ROM 文件");

  const fs::path unpacked = folder / "unpacked";
  files::removeTree(unpacked);
  fs::create_directories(unpacked, error);
  if (error) return failed("无法创建解包目录：" + files::systemMessage(error));
  for (const auto& name : names) {
    // Refused before inflating when the archive declares the size: a small pack may unpack huge.
    if (const auto size = archive->entrySize(name); size && *size > kRomFileLimit) {
      return failed("ROM 包里的文件太大：" + name);
    }
    std::optional<std::vector<std::uint8_t>> content;
    try {
      content = archive->read(name);
    } catch (const std::exception&) {
      content.reset();
    }
    if (!content) return failed("读不出 ROM 包里的文件：" + name);
    if (content->size() > kRomFileLimit) return failed("ROM 包里的文件太大：" + name);
    if (!files::writeBytes(unpacked / name, *content)) return failed("无法写出 ROM 文件：" + name);
  }
  return {true, {}, unpacked.string()};
}

}  // namespace velbra::win32::infra
