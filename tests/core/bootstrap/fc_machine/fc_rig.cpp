#include "fc_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace velbra::fctest::rig {

namespace hw = contracts::hardware;

namespace {

constexpr std::uint16_t kOrigin = 0xC000;
constexpr std::size_t kPrgSize = 0x4000;
constexpr std::size_t kChrSize = 0x2000;

}  // namespace

std::vector<std::uint8_t> inesFile(const Asm& code, std::uint16_t reset, std::uint16_t nmi,
                                   const BoardOptions& board) {
  std::vector<std::uint8_t> file(16, 0);
  file[0] = 'N';
  file[1] = 'E';
  file[2] = 'S';
  file[3] = 0x1A;
  file[4] = 1;
  file[5] = board.chrRam ? 0 : 1;
  file[6] = static_cast<std::uint8_t>((board.mapper & 0x0F) << 4 | (board.vertical ? 1 : 0));
  file[7] = static_cast<std::uint8_t>(board.mapper & 0xF0);
  std::vector<std::uint8_t> prg(kPrgSize, NOP);
  std::copy(code.bytes().begin(), code.bytes().end(), prg.begin() + (code.origin() - kOrigin));
  auto vector = [&](std::size_t at, std::uint16_t address) {
    prg[at] = static_cast<std::uint8_t>(address);
    prg[at + 1] = static_cast<std::uint8_t>(address >> 8);
  };
  vector(0x3FFA, nmi);
  vector(0x3FFC, reset);
  vector(0x3FFE, reset);
  file.insert(file.end(), prg.begin(), prg.end());
  if (!board.chrRam) {
    // Patterned tiles so that every tile and sprite looks different.
    std::uint32_t seed = 0x1234567;
    for (std::size_t i = 0; i < kChrSize; ++i) {
      seed = seed * 1103515245u + 12345u;
      file.push_back(static_cast<std::uint8_t>(seed >> 16));
    }
  }
  return file;
}

DemoProgram demoProgram(const BoardOptions& board) {
  DemoProgram out;
  Asm a(kOrigin);
  out.reset = a.here();
  a.op(SEI).op(CLD).imm(LDX_IMM, 0xFF).op(TXS);
  a.poke(0x2000, 0x00).abs(STA_ABS, 0x2001);
  for (int i = 0; i < 2; ++i) {  // two vblanks: the unit is warm
    const std::uint16_t wait = a.here();
    a.abs(BIT_ABS, 0x2002).branch(BPL, wait);
  }
  // Palette: colour i at index i.
  a.poke(0x2006, 0x3F).poke(0x2006, 0x00).imm(LDX_IMM, 0);
  std::uint16_t at = a.here();
  a.op(TXA).abs(STA_ABS, 0x2007).op(INX).imm(CPX_IMM, 0x20).branch(BNE, at);
  // Nametable 0 and its attributes: tiles 0-255 four times.
  a.poke(0x2006, 0x20).poke(0x2006, 0x00).imm(LDY_IMM, 4).imm(LDX_IMM, 0);
  at = a.here();
  a.abs(STX_ABS, 0x2007).op(INX).branch(BNE, at).op(DEY).branch(BNE, at);
  // Sprite table at $0200.
  a.imm(LDX_IMM, 0);
  at = a.here();
  a.op(TXA).abs(STA_ABSX, 0x0200).op(INX).branch(BNE, at);
  // Sound: pulse 1, triangle and noise, lengths halted.
  a.poke(0x4015, 0x0F);
  a.poke(0x4000, 0xBF).poke(0x4002, 0xFD).poke(0x4003, 0x00);
  a.poke(0x4008, 0xFF).poke(0x400A, 0x80).poke(0x400B, 0x00);
  a.poke(0x400C, 0x3F).poke(0x400E, 0x04).poke(0x400F, 0x00);
  // Scroll 0, NMI on, background and sprites on.
  a.abs(BIT_ABS, 0x2002).poke(0x2005, 0).abs(STA_ABS, 0x2005);
  a.poke(0x2000, 0x80).poke(0x2001, 0x1E);
  out.loop = a.here();
  a.abs(INC_ABS, 0x0011).abs(JMP_ABS, out.loop);

  const std::uint16_t nmi = a.here();
  a.op(PHA).abs(BIT_ABS, 0x2002).poke(0x4014, 0x02);
  out.afterDmaWrite = a.here();
  // Scroll and pitch move every frame; sprite 0 walks.
  a.abs(INC_ABS, 0x0010).abs(LDA_ABS, 0x0010).abs(STA_ABS, 0x2005).abs(STA_ABS, 0x2005);
  a.abs(STA_ABS, 0x4002).abs(INC_ABS, 0x0200).abs(INC_ABS, 0x0203);
  a.op(PLA).op(RTI);
  out.file = inesFile(a, out.reset, nmi, board);
  return out;
}

PlainProgram plainProgram(const BoardOptions& board) {
  PlainProgram out;
  Asm a(kOrigin + 0x10);  // not at the start of the bank: the reset vector decides
  out.reset = a.here();
  a.abs(LDA_ABS, 0x0300).abs(STA_ABS, 0x0301).abs(INC_ABS, 0x0300).op(NOP);
  a.abs(JMP_ABS, out.reset);
  out.file = inesFile(a, out.reset, out.reset, board);
  return out;
}

std::vector<std::uint8_t> runOnce(Asm code, const BoardOptions& board) {
  const std::uint16_t idle = code.here();
  code.abs(JMP_ABS, idle);
  return inesFile(code, code.origin(), idle, board);
}

Rig::Rig(const MachineConfig& config) {
  std::shared_ptr<const hw::HardwareCatalog> catalog;
  if (config.withCatalog)
    catalog = std::make_shared<bootstrap::hardware::StandardHardwareCatalog>();
  machine = std::make_unique<bootstrap::FcMachine>(config.deck, catalog, nullptr, nullptr, nullptr);
  if (config.dendy) {
    hw::CartridgeHardware declaration;
    declaration.dendy = true;
    declaration.frameLines = config.frameLines;
    machine->createCartridgeDevices(declaration);
  }
  if (config.cartridge) {
    cart = std::make_unique<TestCartridge>(parseInes(*config.cartridge));
    machine->cartridgeSlot().insert(cart.get());
  }
  if (config.familyKeyboard) machine->setFamilyKeyboard(true);
  if (config.powerOn) machine->powerOn();
}

Rig::~Rig() {
  machine.reset();
}

Recording runFrames(bootstrap::FcMachine& machine, int count) {
  Recording out;
  for (int i = 0; i < count; ++i) {
    machine.runFrame();
    const hw::PpuFrame frame = machine.frame();
    out.frames.emplace_back(frame.pixels, frame.pixels + frame.pixelCount);
    out.audio.emplace_back();
    machine.collectAudio(out.audio.back());
  }
  return out;
}

std::size_t findTag(const std::vector<std::uint8_t>& state, const char (&tag)[5],
                    std::size_t from) {
  for (std::size_t i = from; i + 4 <= state.size(); ++i) {
    if (std::memcmp(state.data() + i, tag, 4) == 0) return i;
  }
  return std::string::npos;
}

std::vector<std::uint8_t> readSpace(bootstrap::FcMachine& machine, const std::string& space,
                                    std::uint32_t address, std::size_t length) {
  std::vector<std::uint8_t> out(length);
  machine.debugger()->readMemory(space, address, out);
  return out;
}

std::uint8_t readByte(bootstrap::FcMachine& machine, const std::string& space,
                      std::uint32_t address) {
  return readSpace(machine, space, address, 1)[0];
}

void writeBytes(bootstrap::FcMachine& machine, const std::string& space, std::uint32_t address,
                std::initializer_list<std::uint8_t> bytes) {
  const std::vector<std::uint8_t> data(bytes);
  machine.debugger()->writeMemory(space, address, data);
}

std::uint64_t stateValue(bootstrap::FcMachine& machine, const std::string& module,
                         const std::string& field) {
  for (const hw::StateField& f : machine.debugger()->getState(module)) {
    if (f.name == field) return f.value;
  }
  ADD_FAILURE() << "no field " << field << " in state module " << module;
  return 0;
}

}  // namespace velbra::fctest::rig
