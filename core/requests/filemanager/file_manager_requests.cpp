#include "requests/filemanager/file_manager_requests.hpp"

#include <nlohmann/json.hpp>

#include "requests/codec/service_methods.hpp"
#include "requests/filemanager/file_manager_readers.hpp"
#include "requests/filemanager/file_manager_writers.hpp"
#include "shared/schema/schema.hpp"

namespace velbra::requests::filemanager {
using nlohmann::json;

void addFileManagerRequests(platform::RequestRouter& router,
                            std::shared_ptr<contracts::filemanager::FileManagerService> service) {
  using Service = contracts::filemanager::FileManagerService;
  const codec::AddServiceMethod add(router, "filemanager", service);
  const auto empty = [](auto&&) { return json::object(); };

  add("filemanager.setRoot", [](Service& s, const json& p) {
    return writeSetRootResult(s.setRoot(readSetRootParams(p, "params")));
  });
  add("filemanager.tree", [](Service& s, const json& p) {
    return writeTreeResult(s.tree(readTreeParams(p, "params")));
  });
  add("filemanager.list", [](Service& s, const json& p) {
    return writeListResult(s.list(readListParams(p, "params")));
  });
  add("filemanager.rename", [empty](Service& s, const json& p) {
    return empty(s.rename(readRenameParams(p, "params")));
  });
  add("filemanager.remove", [empty](Service& s, const json& p) {
    return empty(s.remove(readRemoveParams(p, "params")));
  });
  add("filemanager.move",
      [empty](Service& s, const json& p) { return empty(s.move(readMoveParams(p, "params"))); });
  add("filemanager.copy",
      [empty](Service& s, const json& p) { return empty(s.copy(readCopyParams(p, "params"))); });
  add("filemanager.makeDirectory", [empty](Service& s, const json& p) {
    return empty(s.makeDirectory(readMakeDirectoryParams(p, "params")));
  });
  add("filemanager.undo", [](Service& s, const json& p) {
    return writeUndoResult(s.undo(readUndoParams(p, "params")));
  });
  add("filemanager.readEntries", [](Service& s, const json& p) {
    return writeReadEntriesResult(s.readEntries(readRemoveParams(p, "params")));
  });
  add("filemanager.importFiles", [](Service& s, const json& p) {
    return writeImportFilesResult(s.importFiles(readImportFilesParams(p, "params")));
  });
  add("filemanager.createImage", [](Service& s, const json& p) {
    return writeCreateImageResult(s.createImage(readCreateImageParams(p, "params")));
  });
  add("filemanager.renameItem", [](Service& s, const json& p) {
    return writeCreateImageResult(s.renameItem(readRenameItemParams(p, "params")));
  });
  add("filemanager.removeItems", [empty](Service& s, const json& p) {
    return empty(s.removeItems(readRemoveItemsParams(p, "params")));
  });
  add("filemanager.moveItems", [](Service& s, const json& p) {
    return writeMoveItemsResult(s.moveItems(readMoveItemsParams(p, "params")));
  });
  add("filemanager.copyItems", [](Service& s, const json& p) {
    return writeMoveItemsResult(s.copyItems(readMoveItemsParams(p, "params")));
  });
  add("filemanager.copyInFiles", [](Service& s, const json& p) {
    return writeImportFilesResult(s.copyInFiles(readCopyInFilesParams(p, "params")));
  });
  add("filemanager.makeFolder", [](Service& s, const json& p) {
    return writeCreateImageResult(s.makeFolder(readMakeFolderParams(p, "params")));
  });
  add("filemanager.blankKinds", [](Service& s, const json& p) {
    shared::schema::requireEmptyObject(p, "params");
    return writeBlankKindsResult(s.blankKinds());
  });
  add("filemanager.imagePath", [](Service& s, const json& p) {
    return writeCreateImageResult(s.imagePath(readUndoParams(p, "params")));
  });
}

}  // namespace velbra::requests::filemanager
