#pragma once
// The output module's reply records, each described once: the writers write from these and the
// module's API description takes their schemas from them.

#include "contracts/output/output_requests.hpp"
#include "contracts/output/output_service.hpp"
#include "requests/codec/record_description.hpp"

namespace velbra::requests::output {

struct OutputRecordTable : codec::RecordTable {
  OutputRecordTable();

  codec::RecordDescription<contracts::output::OutputScreenshotResult> screenshot;
  codec::RecordDescription<contracts::output::OutputSetVolumeResult> setVolume;
};

// Built on first use; shared by every thread afterwards.
const OutputRecordTable& outputRecords();

}  // namespace velbra::requests::output
