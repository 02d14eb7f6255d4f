#pragma once
// The file manager's event payload, described once: the file manager publishes it from here,
// and the API description takes its schema too.

#include "contracts/filemanager/file_manager_records.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::logic::filemanager {

struct FileManagerEventTable : shared::schema::RecordTable {
  FileManagerEventTable();

  Of<contracts::filemanager::FilemanagerImageChangedEvent> imageChanged;
};

// Built on first use; shared by every thread afterwards.
const FileManagerEventTable& fileManagerEvents();

}  // namespace velbra::logic::filemanager
