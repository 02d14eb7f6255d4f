#pragma once
// The devices module's reply records, each described once: the writers write from these and
// the module's API description takes their schemas from them.

#include "contracts/devices/tape_attachment_records.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::requests::devices {

namespace records = contracts::devices;

struct DeviceRecordTable : shared::schema::RecordTable {
  DeviceRecordTable();

  // Named schemas of the document.
  Of<records::AudioEndpoint> audioEndpoint;
  Of<records::AudioDevice> audioDevice;
  Of<records::TapeAttachmentSetting> tapeAttachmentSetting;
  Of<records::TapeAttachment> tapeAttachment;

  // Method results; the attachments result is also the devices.attachmentsChanged payload.
  Of<records::DevicesListResult> list;
  Of<records::DevicesGetAttachmentsResult> attachments;
};

// Built on first use; shared by every thread afterwards.
const DeviceRecordTable& deviceRecords();

}  // namespace velbra::requests::devices
