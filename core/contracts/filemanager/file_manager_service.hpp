#pragma once
// The media library as the "filemanager." methods reach it, one operation per method in
// method order. Failures are CoreErrors with "filemanager." codes; changes are announced by
// "filemanager.imageChanged" and "filemanager.treeChanged".

#include "contracts/filemanager/file_manager_records.hpp"

namespace velbra::contracts::filemanager {

class FileManagerService {
 public:
  virtual ~FileManagerService() = default;
  virtual FilemanagerSetRootResult setRoot(const FilemanagerSetRootParams& params) = 0;
  virtual FilemanagerTreeResult tree(const FilemanagerTreeParams& params) = 0;
  virtual FilemanagerListResult list(const FilemanagerListParams& params) = 0;
  virtual FilemanagerRenameResult rename(const FilemanagerRenameParams& params) = 0;
  virtual FilemanagerRemoveResult remove(const FilemanagerRemoveParams& params) = 0;
  virtual FilemanagerMoveResult move(const FilemanagerMoveParams& params) = 0;
  virtual FilemanagerCopyResult copy(const FilemanagerCopyParams& params) = 0;
  virtual FilemanagerMakeDirectoryResult makeDirectory(
      const FilemanagerMakeDirectoryParams& params) = 0;
  virtual FilemanagerUndoResult undo(const FilemanagerUndoParams& params) = 0;
  virtual FilemanagerReadEntriesResult readEntries(const FilemanagerReadEntriesParams& params) = 0;
  virtual FilemanagerImportFilesResult importFiles(const FilemanagerImportFilesParams& params) = 0;
  virtual FilemanagerCreateImageResult createImage(const FilemanagerCreateImageParams& params) = 0;
  virtual FilemanagerCreateImageResult renameItem(const FilemanagerRenameItemParams& params) = 0;
  virtual FilemanagerRemoveResult removeItems(const FilemanagerRemoveItemsParams& params) = 0;
  virtual FilemanagerMoveItemsResult moveItems(const FilemanagerMoveItemsParams& params) = 0;
  virtual FilemanagerMoveItemsResult copyItems(const FilemanagerMoveItemsParams& params) = 0;
  virtual FilemanagerImportFilesResult copyInFiles(const FilemanagerCopyInFilesParams& params) = 0;
  virtual FilemanagerCreateImageResult makeFolder(const FilemanagerMakeFolderParams& params) = 0;
  virtual FilemanagerBlankKindsResult blankKinds() = 0;
  virtual FilemanagerCreateImageResult imagePath(const FilemanagerUndoParams& params) = 0;
};

}  // namespace velbra::contracts::filemanager
