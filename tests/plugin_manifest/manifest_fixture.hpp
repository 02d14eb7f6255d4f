#pragma once
// A complete, valid manifest and a way to change one value of it, for the manifest tests.

#include <nlohmann/json.hpp>
#include <string>

#include "infra/mappers/plugin_manifest/manifest_reader.hpp"
#include "shared/core_error.hpp"

namespace velbra::manifesttest {

inline nlohmann::json baseManifest() {
  return nlohmann::json::parse(R"({
    "id": "test-mapper", "name": "测试卡带", "version": "1.2.3", "apiVersion": 1,
    "publisher": "Velbra", "host": ["fc"], "match": [{"mapper": 4}],
    "storage": [
      {"id": "prg", "kind": "rom", "from": "file.prg"},
      {"id": "chr", "kind": "rom", "from": "file.chr", "fallback": {"kind": "ram", "size": 8192}},
      {"id": "wram", "kind": "ram", "size": {"header": "prgAny", "default": 8192}, "battery": true}
    ],
    "windows": [
      {"id": "prg-lo", "bus": "cpu", "range": "$8000-$9FFF", "storage": ["prg", "wram"],
       "size": 8192, "initial": -2, "access": "r"},
      {"id": "prg-hi", "bus": "cpu", "range": "$E000-$FFFF", "storage": "prg", "size": 8192,
       "initial": "last", "access": "r"},
      {"id": "chr", "bus": "ppu", "range": "$0000-$1FFF", "storage": "chr", "size": 8192,
       "access": "rw"},
      {"id": "ram", "bus": "cpu", "range": "$6000-$7FFF", "storage": "wram", "size": 8192,
       "access": "rw"}
    ],
    "nametable": "vertical",
    "registers": [
      {"bus": "cpu", "range": "$8000-$9FFF",
       "write": {"bank": [{"window": "prg-lo", "shift": 1, "mask": 15}, {"window": "prg-hi"}]}},
      {"bus": "cpu", "range": "$5000", "read": {"value": 0, "releaseIrq": true}},
      {"bus": "cpu", "range": "$A000-$BFFF", "read": true, "write": true}
    ]
  })");
}

// `pointer` names the value to change ("" the whole document); a `value` of "-" removes it.
inline std::string withChange(const std::string& pointer, const std::string& value) {
  nlohmann::json document = baseManifest();
  const nlohmann::json::json_pointer at(pointer);
  if (value == "-") {
    document[at.parent_pointer()].erase(at.back());
  } else {
    document[at] = nlohmann::json::parse(value);
  }
  return document.dump();
}

// The refusal message of readManifestText, or "accepted".
inline std::string outcome(const std::string& text) {
  try {
    infra::mappers::readManifestText(text);
    return "accepted";
  } catch (const shared::CoreError& error) {
    if (error.code() != "mappers.invalidPackage") return "wrong code " + error.code();
    return error.what();
  }
}

}  // namespace velbra::manifesttest
