// Printed sheets as PNG files: the encoding, the names, continuations and failures, and the
// media service's printer methods over a machine with a declared printer.

#include "logic/media/printer_service.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bootstrap/fc_machine/fc_machine.hpp"
#include "bootstrap/hardware/standard_hardware_catalog.hpp"
#include "failure_text.hpp"
#include "fakes/unused_runtime.hpp"
#include "infra/media/disk_floppy_image_store.hpp"
#include "infra/media/png_printer_page_store.hpp"
#include "logic/media/media_manager.hpp"
#include "logic/media/media_printer.hpp"
#include "png_image.hpp"
#include "recording_sinks.hpp"

namespace velbra {
namespace {

namespace fs = std::filesystem;
using contracts::hardware::PrinterPage;
using testsupport::failureOf;

std::vector<std::uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t bigEndian(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The rows as stored, each led by its filter byte: the IDAT data inflated.
std::vector<std::uint8_t> rawRows(const std::vector<std::uint8_t>& png) {
  std::vector<std::uint8_t> idat;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = bigEndian(&png[at]);
    if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "IDAT") {
      idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    }
    at += 12 + length;
  }
  std::vector<std::uint8_t> raw(1 << 16);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, idat.data(), idat.size()) != Z_OK) return {};
  raw.resize(size);
  return raw;
}

bool pngcheckPasses(const fs::path& file) {
  const std::string command = "pngcheck -v '" + file.string() + "' > /dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// A sheet of a few pixels with one inked dot per row at `x`.
PrinterPage smallPage(std::int32_t x, bool updated = false) {
  PrinterPage page{16, 3, std::vector<std::uint8_t>(6, 0), updated};
  for (int row = 0; row < 3; ++row) page.bits[row * 2 + x / 8] |= 0x80 >> (x % 8);
  return page;
}

class PrinterServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names follow local time: fix the zone so the expected names are known.
    setenv("TZ", "UTC", 1);
    tzset();
    folder =
        fs::path(::testing::TempDir()) /
        ("printer-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  std::unique_ptr<logic::media::PrinterService> makeService() {
    return std::make_unique<logic::media::PrinterService>(
        std::make_shared<infra::media::PngPrinterPageStore>(),
        [this] { return directory.empty() ? folder.string() : directory; }, events, errorLog,
        [this] { return now; });
  }

  std::vector<testsupport::RecordingEvents::Event> named(const std::string& name) const {
    std::vector<testsupport::RecordingEvents::Event> out;
    for (auto& event : events->events()) {
      if (event.name == name) out.push_back(event);
    }
    return out;
  }

  fs::path folder;
  std::string directory;  // when set, the output folder instead of `folder`
  // 2026-12-15 21:04:05 UTC.
  std::chrono::system_clock::time_point now = std::chrono::system_clock::from_time_t(1797368645);
  std::shared_ptr<testsupport::RecordingEvents> events =
      std::make_shared<testsupport::RecordingEvents>();
  std::shared_ptr<testsupport::RecordingErrorLog> errorLog =
      std::make_shared<testsupport::RecordingErrorLog>();
};

TEST_F(PrinterServiceTest, ATenByTwoPageIsAOneBitGreyPngWithInkBlack) {
  // Row 0: the leftmost pixel and pixel 9; row 1: pixel 8 and a padding bit beyond the width.
  const PrinterPage page{10, 2, {0x80, 0x40, 0x00, 0xA0}, false};
  auto service = makeService();
  service->printPage(page);
  const fs::path file = folder / "printer-20261215-210405.png";
  ASSERT_TRUE(fs::exists(file)) << "events: " << events->events().size();
  EXPECT_TRUE(pngcheckPasses(file));

  const auto bytes = readFile(file);
  testsupport::DecodedPng png;
  std::string reason;
  ASSERT_TRUE(testsupport::decodePng(bytes, png, reason)) << reason;
  EXPECT_EQ(png.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  EXPECT_EQ(png.width, 10u);
  EXPECT_EQ(png.height, 2u);
  EXPECT_EQ(png.bitDepth, 1);
  EXPECT_EQ(png.colorType, 0);
  EXPECT_EQ(png.interlace, 0);
  // Every byte inverted, padding bits too; each row led by filter type 0.
  EXPECT_EQ(rawRows(bytes), (std::vector<std::uint8_t>{0, 0x7F, 0xBF, 0, 0xFF, 0x5F}));
  std::string rows;
  for (std::uint32_t y = 0; y < 2; ++y) {
    for (std::uint32_t x = 0; x < 10; ++x) rows += png.rgb[(y * 10 + x) * 3] == 0 ? '#' : '.';
    rows += '/';
  }
  EXPECT_EQ(rows, "#........#/........#./");
}

TEST_F(PrinterServiceTest, SheetsOfOneSecondGetNumberedNamesAndConsecutivePages) {
  auto service = makeService();
  service->printPage(smallPage(1));
  service->printPage(smallPage(2));
  now += std::chrono::milliseconds(999);
  service->printPage(smallPage(3));
  const auto printed = named("media.printed");
  ASSERT_EQ(printed.size(), 3u);
  EXPECT_EQ(printed[0].payload,
            (nlohmann::json{
                {"fileName", "printer-20261215-210405.png"}, {"page", 1}, {"updated", false}}));
  EXPECT_EQ(printed[1].payload["fileName"], "printer-20261215-210405-2.png");
  EXPECT_EQ(printed[1].payload["page"], 2);
  EXPECT_EQ(printed[2].payload["fileName"], "printer-20261215-210405-3.png");
  for (const char* name : {"printer-20261215-210405.png", "printer-20261215-210405-2.png",
                           "printer-20261215-210405-3.png"}) {
    EXPECT_TRUE(pngcheckPasses(folder / name)) << name;
  }
  const auto status = service->status();
  EXPECT_EQ(status.pages, 3u);
  EXPECT_EQ(status.lastFile, "printer-20261215-210405-3.png");
  EXPECT_EQ(status.directory, folder.string());
  EXPECT_TRUE(named("media.printFailed").empty());
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().extension(), ".png") << "left behind: " << entry.path();
  }
}

TEST_F(PrinterServiceTest, AContinuationRewritesTheSameFileUnderTheSamePageNumber) {
  auto service = makeService();
  service->printPage(smallPage(1));
  now += std::chrono::seconds(5);
  service->printPage(smallPage(12, true));
  const auto printed = named("media.printed");
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[1].payload,
            (nlohmann::json{
                {"fileName", "printer-20261215-210405.png"}, {"page", 1}, {"updated", true}}));
  EXPECT_EQ(service->status().pages, 1u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  testsupport::DecodedPng png;
  std::string reason;
  ASSERT_TRUE(
      testsupport::decodePng(readFile(folder / "printer-20261215-210405.png"), png, reason));
  EXPECT_EQ(png.rgb[12 * 3], 0) << "the file holds the later state";
  EXPECT_NE(png.rgb[1 * 3], 0);

  // A sheet without the flag is a new one, even within the same second as before.
  service->printPage(smallPage(4));
  EXPECT_EQ(named("media.printed").back().payload["page"], 2);
}

TEST_F(PrinterServiceTest, AFolderBelowARegularFileFailsAndAContinuationThenStartsANewSheet) {
  fs::create_directories(folder);
  std::ofstream(folder / "plain") << "x";
  directory = (folder / "plain" / "pages").string();
  auto service = makeService();
  service->printPage(smallPage(1));
  const auto failed = named("media.printFailed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].payload, (nlohmann::json{{"message", "无法创建保存目录：" + directory}}));
  const auto entries = errorLog->entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].module, "media");
  EXPECT_EQ(entries[0].code, "media.saveFailed");
  EXPECT_TRUE(named("media.printed").empty());
  EXPECT_EQ(service->status().pages, 0u);
  EXPECT_EQ(service->status().lastFile, "");

  directory.clear();
  service->printPage(smallPage(2, true));
  const auto printed = named("media.printed");
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].payload["updated"], false);
  EXPECT_EQ(printed[0].payload["page"], 1);
}

TEST_F(PrinterServiceTest, ANewSheetNeverTakesTheNameOfSomethingInTheFolder) {
  fs::create_directories(folder);
  const std::string base = "printer-20261215-210405";
  std::ofstream(folder / (base + ".png")) << "mine";
  for (int n = 2; n <= 9999; ++n) {
    std::ofstream(folder / (base + "-" + std::to_string(n) + ".png")) << n;
  }
  auto service = makeService();
  service->printPage(smallPage(1));
  ASSERT_EQ(named("media.printed").size(), 1u);
  EXPECT_EQ(named("media.printed")[0].payload["fileName"], base + "-10000.png");
  std::ifstream last(folder / (base + "-9999.png"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(last), {}), "9999");
  std::ifstream first(folder / (base + ".png"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "mine");
}

TEST_F(PrinterServiceTest, AFolderOfTheSheetsNameCountsAsTaken) {
  const std::string base = "printer-20261215-210405";
  fs::create_directories(folder / (base + ".png"));
  auto service = makeService();
  service->printPage(smallPage(1));
  EXPECT_EQ(named("media.printed").at(0).payload["fileName"], base + "-2.png");
}

TEST_F(PrinterServiceTest, APageWhoseBitsDoNotFitItsSizeIsReportedNotWritten) {
  auto service = makeService();
  service->printPage(PrinterPage{10, 2, {0x80}, false});
  ASSERT_EQ(named("media.printFailed").size(), 1u);
  EXPECT_EQ(named("media.printFailed")[0].payload["message"], "无法压缩打印页");
  EXPECT_FALSE(fs::exists(folder / "printer-20261215-210405.png"));
}

// ---- The printer methods ----

namespace hw = contracts::hardware;

class MachineRuntime final : public testsupport::UnusedRuntime {
 public:
  bool useMachine(const std::function<void(hw::Machine&)>& use) override {
    if (stopping) throw shared::CoreError("core.unavailable", "核心正在停止");
    if (!machine) return false;
    use(*machine);
    return true;
  }
  void inputDevicesChanged() override { ++devicesChanged; }
  std::unique_ptr<bootstrap::FcMachine> machine;
  int devicesChanged = 0;
  bool stopping = false;
};

class MediaPrinterTest : public PrinterServiceTest {
 protected:
  void SetUp() override {
    PrinterServiceTest::SetUp();
    service = std::shared_ptr<logic::media::PrinterService>(makeService());
    printer = std::make_unique<logic::media::MediaPrinter>(service, runtime);
  }
  // An FC whose cartridge declares a parallel printer ("lpt"), or none.
  void powerOn(bool withPrinter) {
    runtime->machine = std::make_unique<bootstrap::FcMachine>(
        nullptr, std::make_shared<bootstrap::hardware::StandardHardwareCatalog>(), nullptr, nullptr,
        withPrinter ? service : nullptr);
    hw::CartridgeHardware declaration;
    hw::DeviceDeclaration lpt;
    lpt.id = "lpt";
    lpt.device = "printer-parallel";
    declaration.bus.push_back(lpt);
    runtime->machine->createCartridgeDevices(declaration);
    runtime->machine->powerOn();
  }
  void print(std::string_view text) {
    hw::CartridgeDevice* lpt = runtime->machine->findDevice("lpt");
    for (char c : text) {
      lpt->write("data", static_cast<std::uint8_t>(c));
      lpt->write("strobeN", 0);
      lpt->write("strobeN", 1);
    }
  }

  std::shared_ptr<MachineRuntime> runtime = std::make_shared<MachineRuntime>();
  std::shared_ptr<logic::media::PrinterService> service;
  std::unique_ptr<logic::media::MediaPrinter> printer;
};

TEST_F(MediaPrinterTest, WithoutAMachineTheStatusIsIdleWithTheStoredChoice) {
  auto status = printer->status();
  EXPECT_EQ(status.state, "idle");
  EXPECT_FALSE(status.hasContent);
  EXPECT_EQ(status.pages, 0);
  EXPECT_FALSE(status.lastFile.has_value());
  EXPECT_EQ(status.directory, folder.string());
  EXPECT_EQ(status.model, "none");
  EXPECT_EQ(status.paper, "narrow");

  struct Case {
    const char* model;
    const char* paper;
    const char* expectedModel;
    const char* expectedPaper;
  };
  for (const Case& c :
       {Case{"pins24", "wide", "pins24", "wide"}, Case{"pins9", "narrow", "pins9", "narrow"},
        Case{"epson", "a4", "none", "narrow"}}) {
    printer->setModel(c.model);
    status = printer->setPaper(c.paper);
    EXPECT_EQ(status.model, c.expectedModel) << c.model;
    EXPECT_EQ(status.paper, c.expectedPaper) << c.paper;
  }
  EXPECT_EQ(runtime->devicesChanged, 3) << "a model change moves the printer's ready line";
  EXPECT_EQ(failureOf([&] { printer->flush(); }),
            "media.noMachine 还没有主机，请先打开卡带或用整机机型开机");
}

TEST_F(MediaPrinterTest, FlushFeedsTheSheetIntoAFileAndReportsEmptyAndMissingPrinters) {
  powerOn(false);
  EXPECT_EQ(failureOf([&] { printer->flush(); }), "media.noPrinter 这台主机没有打印机");
  EXPECT_EQ(printer->status().state, "idle");

  printer->setModel("pins9");
  powerOn(true);
  EXPECT_EQ(failureOf([&] { printer->flush(); }), "media.printerEmpty 打印机当前页上没有内容");
  print("HI\r\n");
  auto status = printer->status();
  EXPECT_EQ(status.state, "printing");
  EXPECT_TRUE(status.hasContent);

  status = printer->flush();
  EXPECT_EQ(status.state, "done");
  EXPECT_FALSE(status.hasContent);
  EXPECT_EQ(status.pages, 1);
  ASSERT_TRUE(status.lastFile.has_value());
  EXPECT_TRUE(pngcheckPasses(folder / *status.lastFile));

  runtime->machine->powerOff();
  EXPECT_EQ(printer->status().state, "idle") << "a machine that is off shows an idle printer";
  runtime->stopping = true;
  EXPECT_EQ(failureOf([&] { printer->status(); }), "core.unavailable 核心正在停止");
}

TEST_F(MediaPrinterTest, TheMediaManagerServesThePrinterOnceItIsAttached) {
  logic::media::MediaManager manager(std::make_shared<infra::media::DiskFloppyImageStore>(),
                                     runtime, events, {}, errorLog, nullptr, false,
                                     std::chrono::milliseconds(5000));
  EXPECT_EQ(failureOf([&] { manager.printerStatus(); }).rfind("media.unsupported ", 0), 0u);
  manager.attachPrinter(service);
  EXPECT_EQ(manager.printerSetModel("pins24").model, "pins24");
  EXPECT_EQ(manager.printerSetPaper("wide").paper, "wide");
  EXPECT_EQ(service->model(), 2) << "the machines' printers read the same choice";
  EXPECT_EQ(service->paper(), 1);
  EXPECT_EQ(manager.printerStatus().state, "idle");
  EXPECT_EQ(failureOf([&] { manager.printerFlush(); }).rfind("media.noMachine ", 0), 0u);
}

}  // namespace
}  // namespace velbra
