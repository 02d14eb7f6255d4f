#pragma once
// The output module's reply records, each described once: the writers write from these and the
// module's API description takes their schemas from them.

#include <string>

#include "contracts/output/output_requests.hpp"
#include "contracts/output/output_service.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::requests::output {

// The mode output.setAudioMode leaves in force.
struct AudioModeResult {
  std::string mode;
};

struct OutputRecordTable : shared::schema::RecordTable {
  OutputRecordTable();

  shared::schema::RecordDescription<contracts::output::OutputScreenshotResult> screenshot;
  shared::schema::RecordDescription<contracts::output::OutputSetVolumeResult> setVolume;
  shared::schema::RecordDescription<AudioModeResult> setAudioMode;
};

// Built on first use; shared by every thread afterwards.
const OutputRecordTable& outputRecords();

}  // namespace velbra::requests::output
