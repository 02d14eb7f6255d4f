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
  const codec::ServiceMethods<Service> methods(router, "filemanager", service);
  const auto empty = [](auto&&) { return json::object(); };

  methods.add("filemanager.setRoot", [](Service& s, const json& p) {
    return writeSetRootResult(s.setRoot(readSetRootParams(p, "params")));
  });
  methods.add("filemanager.tree", [](Service& s, const json& p) {
    return writeTreeResult(s.tree(readTreeParams(p, "params")));
  });
  methods.add("filemanager.list", [](Service& s, const json& p) {
    return writeListResult(s.list(readListParams(p, "params")));
  });
  methods.add("filemanager.rename", [empty](Service& s, const json& p) {
    return empty(s.rename(readRenameParams(p, "params")));
  });
  methods.add("filemanager.remove", [empty](Service& s, const json& p) {
    return empty(s.remove(readRemoveParams(p, "params")));
  });
  methods.add("filemanager.move", [empty](Service& s, const json& p) {
    return empty(s.move(readMoveParams(p, "params")));
  });
  methods.add("filemanager.copy", [empty](Service& s, const json& p) {
    return empty(s.copy(readCopyParams(p, "params")));
  });
  methods.add("filemanager.makeDirectory", [empty](Service& s, const json& p) {
    return empty(s.makeDirectory(readMakeDirectoryParams(p, "params")));
  });
  methods.add("filemanager.undo", [](Service& s, const json& p) {
    return writeUndoResult(s.undo(readUndoParams(p, "params")));
  });
  methods.add("filemanager.readEntries", [](Service& s, const json& p) {
    return writeReadEntriesResult(s.readEntries(readRemoveParams(p, "params")));
  });
  methods.add("filemanager.importFiles", [](Service& s, const json& p) {
    return writeImportFilesResult(s.importFiles(readImportFilesParams(p, "params")));
  });
  methods.add("filemanager.createImage", [](Service& s, const json& p) {
    return writeCreateImageResult(s.createImage(readCreateImageParams(p, "params")));
  });
  methods.add("filemanager.renameItem", [](Service& s, const json& p) {
    return writeCreateImageResult(s.renameItem(readRenameItemParams(p, "params")));
  });
  methods.add("filemanager.removeItems", [empty](Service& s, const json& p) {
    return empty(s.removeItems(readRemoveItemsParams(p, "params")));
  });
  methods.add("filemanager.moveItems", [](Service& s, const json& p) {
    return writeMoveItemsResult(s.moveItems(readMoveItemsParams(p, "params")));
  });
  methods.add("filemanager.copyItems", [](Service& s, const json& p) {
    return writeMoveItemsResult(s.copyItems(readMoveItemsParams(p, "params")));
  });
  methods.add("filemanager.copyInFiles", [](Service& s, const json& p) {
    return writeImportFilesResult(s.copyInFiles(readCopyInFilesParams(p, "params")));
  });
  methods.add("filemanager.makeFolder", [](Service& s, const json& p) {
    return writeCreateImageResult(s.makeFolder(readMakeFolderParams(p, "params")));
  });
  methods.add("filemanager.blankKinds", [](Service& s, const json& p) {
    shared::schema::requireEmptyObject(p, "params");
    return writeBlankKindsResult(s.blankKinds());
  });
  methods.add("filemanager.imagePath", [](Service& s, const json& p) {
    return writeCreateImageResult(s.imagePath(readUndoParams(p, "params")));
  });
}

}  // namespace velbra::requests::filemanager
