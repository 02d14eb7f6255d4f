#pragma once
// Records of the machine models, their ROM files and expansion cards, as the machines methods
// read and answer them. Optional flags are unset when absent or null; the machine service
// takes unset as true.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contracts/runtime/runtime_records.hpp"

namespace velbra::contracts::machines {

// ---- Parameters ----

struct MachinesBootParams {
  std::string machine;
  std::optional<bool> powerOn;
  std::optional<bool> resume;
};

struct MachinesBootWithRomParams {
  std::string machine;
  std::string path;  // a plain ROM image, not copied into the ROM folder
  std::optional<bool> powerOn;
  std::optional<bool> resume;
};

// Also the parameters of machines.removeRom.
struct MachinesListRomsParams {
  std::string machine;
};

struct MachinesSelectRomParams {
  std::string machine;
  std::string fileName;  // inside the machine's ROM folder
};

struct MachinesSetCardParams {
  std::string machine;
  std::string card;  // "z80" or "ram128"
  bool installed = false;
};

struct MachinesSetRomParams {
  std::string machine;
  std::string path;
};

struct MachinesSetRomsParams {
  std::string path;  // a folder
};

// ---- Results ----

struct RomFile {
  std::string fileName;
  std::uint64_t size = 0;
  std::string label;  // the known dump's version, else the file name
  bool operator==(const RomFile&) const = default;
};

struct RomVersion {
  std::string fileName;
  std::uint64_t size = 0;
  std::string label;
  bool selected = false;
  bool operator==(const RomVersion&) const = default;
};

struct RomSkipped {
  std::string fileName;
  std::string reason;  // "unrecognized"
  bool operator==(const RomSkipped&) const = default;
};

struct MachineInfo {
  std::string id;
  std::string name;
  bool needsRom = false;
  bool supported = false;
  std::optional<RomFile> rom;  // the current ROM; unset when none is chosen or needed
  std::uint32_t expansionSlots = 0;
  bool z80CardAvailable = false;
  bool z80Card = false;
  bool ramCard128Available = false;
  bool ramCard128 = false;
  bool secondFloppy = false;
  bool operator==(const MachineInfo&) const = default;
};

struct MachinesBootResult {
  MachineInfo machine;
  runtime::RuntimeState state;
};

// Also the result of machines.selectRom, machines.removeRom and machines.setCard.
struct MachinesSetRomResult {
  MachineInfo machine;
};

struct MachinesListResult {
  std::vector<MachineInfo> machines;  // in the fixed model order
};

struct MachinesListRomsResult {
  std::vector<RomVersion> versions;
};

struct MachinesSetRomsResult {
  std::vector<MachineInfo> added;  // models that got their first ROM from this call
  std::uint64_t versions = 0;      // files stored but not chosen
  std::vector<RomSkipped> skipped;
};

struct MachinesChangedEvent {
  std::string machine;
};

// One image in a model's ROM folder.
struct StoredRom {
  std::string fileName;
  std::uint64_t size = 0;
  bool operator==(const StoredRom&) const = default;
};

}  // namespace velbra::contracts::machines
