// The FC's saved state: a header that must match the running machine's set-up, then every
// part's section in a fixed order. Save and load follow one order; keep them side by side.

#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "bootstrap/fc_machine/fc_machine.hpp"
#include "bootstrap/hardware/keyboard_fc_state.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;

namespace {

constexpr const char kModel[] = "fc";

shared::CoreError unsupported(const char* message) {
  return shared::CoreError("hardware.stateUnsupported", message);
}

// Throws unless the header describes a machine set up like this one; changes nothing.
struct Header {
  double masterClockHz;
  std::uint32_t linesPerFrame;
  bool oddFrameSkip;
  bool familyKeyboard;
};

Header readHeader(hw::StateReader& in) {
  if (in.remaining() < 4) throw hw::stateCorruptError("状态的字节不够，存档不完整");
  in.expectTag("FCMC");
  const std::vector<std::uint8_t> model = in.readBlob();
  if (model.size() != 2 || std::memcmp(model.data(), kModel, 2) != 0) {
    throw hw::stateCorruptError("存档不是经典 FC 的存档");
  }
  Header header{};
  header.masterClockHz = std::bit_cast<double>(in.readU64());
  header.linesPerFrame = in.readU32();
  header.oddFrameSkip = in.readBool();
  header.familyKeyboard = in.readBool();
  return header;
}

}  // namespace

std::vector<std::uint8_t> FcMachine::saveState() {
  std::vector<std::uint8_t> out;
  saveState(out);
  return out;
}

void FcMachine::saveState(std::vector<std::uint8_t>& out) {
  if (!powered_) throw unsupported("主机没有通电，不能存档");
  if (!portDevices_.empty() || !busDevices_.empty() || printer_ != nullptr) {
    throw unsupported("卡带声明了设备，暂不支持存档");
  }
  out.clear();
  writeState(out);
}

void FcMachine::writeState(std::vector<std::uint8_t>& out, std::size_t* cartridgeBytes) {
  out.reserve(stateCapacity_);
  hw::appendTag(out, "FCMC");
  hw::appendU32(out, 2);
  hw::appendBytes(out, std::span(reinterpret_cast<const std::uint8_t*>(kModel), 2));
  hw::appendU64(out, std::bit_cast<std::uint64_t>(masterClockHz_));
  hw::appendU32(out, static_cast<std::uint32_t>(linesPerFrame_));
  hw::appendBool(out, oddFrameSkip_);
  hw::appendBool(out, familyKeyboard_);
  board_.saveState(out, cartridgeBytes);
  stateCapacity_ = out.capacity();
}

void FcMachine::KeyboardSection::saveState(hw::StateBytes& out) const {
  hardware::saveKeyboardFcState(*keyboard_, out);
}

void FcMachine::KeyboardSection::loadState(hw::StateReader& in) {
  hardware::loadKeyboardFcState(*keyboard_, in);
}

// Reads everything after the header into the machine; see FcBoard::loadState.
void FcMachine::applyState(hw::StateReader& in, const std::size_t* skipCartridge,
                           bool* cartridgeLoaded) {
  board_.loadState(in, skipCartridge, cartridgeLoaded);
  if (in.remaining() != 0) throw hw::stateCorruptError("状态读完后还有多余的字节");
}

void FcMachine::loadState(std::span<const std::uint8_t> bytes) {
  if (!portDevices_.empty() || !busDevices_.empty() || printer_ != nullptr) {
    throw unsupported("卡带声明了设备，暂不支持读档");
  }
  hw::StateReader in(bytes);
  const Header header = readHeader(in);
  // NaN never equals, so a NaN clock is refused too.
  if (!(header.masterClockHz == masterClockHz_) ||
      header.linesPerFrame != static_cast<std::uint32_t>(linesPerFrame_) ||
      header.oddFrameSkip != oddFrameSkip_) {
    throw hw::stateCorruptError("主机的制式与存档不同");
  }
  if (header.familyKeyboard != familyKeyboard_) {
    throw hw::stateCorruptError("Family BASIC 键盘的接入状态与存档不同");
  }
  const std::size_t body = in.position();

  // A refused state must leave the machine exactly as it was, so the stream is first read
  // into the machine with the way back kept: the machine's own image and the whole timeline
  // (which also holds the tape deck's timer, untouched while the deck stays attached). A
  // cartridge that refuses its section leaves itself unchanged, so it is only reloaded when
  // it had taken the new one.
  std::vector<std::uint8_t>& previous = rollback_;
  previous.clear();
  std::size_t cartridgeBytes = 0;
  writeState(previous, &cartridgeBytes);
  logic::hardware::MasterScheduler& scheduler = board_.scheduler();
  const logic::hardware::MasterScheduler::Snapshot timeline = scheduler.snapshot();
  // The sound unit drops its unread samples on a load; a refused load gives them back.
  std::vector<float> unreadSamples;
  board_.chip().apu().takeSamples(unreadSamples);
  bool cartridgeLoaded = false;
  try {
    applyState(in, nullptr, &cartridgeLoaded);
  } catch (...) {
    hw::StateReader back(previous);
    readHeader(back);
    applyState(back, cartridgeLoaded ? nullptr : &cartridgeBytes, nullptr);
    scheduler.restoreSnapshot(timeline);
    board_.chip().apu().restoreSamples(std::move(unreadSamples));
    throw;
  }

  // The stream is sound: load it for real, with the deck detached while the timeline is
  // replaced, as on a cold start. Keys typed before the load are not typed into it.
  keys_.clear();
  scheduler.restoreSnapshot(timeline);
  detachTape();
  hw::StateReader again(bytes.subspan(body));
  applyState(again);
  attachTape();
  powered_ = true;
  partRun_ = false;
  board_.debugKit().clearPendingStop();
}

}  // namespace velbra::bootstrap
