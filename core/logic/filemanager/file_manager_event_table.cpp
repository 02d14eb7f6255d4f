#include "logic/filemanager/file_manager_event_table.hpp"

namespace velbra::logic::filemanager {

namespace r = contracts::filemanager;

FileManagerEventTable::FileManagerEventTable() {
  using namespace shared::schema;
  imageChanged.field("image", &r::FilemanagerImageChangedEvent::image, string(),
                     "映像相对于根目录的路径");
}

const FileManagerEventTable& fileManagerEvents() {
  static const FileManagerEventTable table;
  return table;
}

}  // namespace velbra::logic::filemanager
