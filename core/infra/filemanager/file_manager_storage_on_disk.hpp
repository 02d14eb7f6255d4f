#pragma once
// The media library on the host file system. The storage keeps no state besides the recycle
// bin it was given; without one, removing deletes for good.

#include <memory>

#include "contracts/filemanager/file_manager_storage.hpp"
#include "platform/trash_bin.hpp"

namespace velbra::infra::filemanager {

class FileManagerStorageOnDisk final : public contracts::filemanager::FileManagerStorage {
 public:
  explicit FileManagerStorageOnDisk(std::shared_ptr<platform::TrashBin> trash);

  bool isDirectory(const std::string& fullPath) override;
  std::vector<contracts::filemanager::StorageEntry> listFolder(const std::string& root,
                                                               const std::string& folder,
                                                               bool& available) override;
  std::optional<contracts::filemanager::StorageEntry> stampOf(const std::string& root,
                                                              const std::string& path) override;
  std::vector<std::uint8_t> readImage(const std::string& root, const std::string& image) override;
  void writeImage(const std::string& root, const std::string& image, std::uint64_t offset,
                  std::span<const std::uint8_t> bytes) override;
  std::string createImageFile(const std::string& root, const std::string& folder,
                              const std::string& baseName, const std::string& extension,
                              const std::vector<std::uint8_t>& bytes) override;
  std::string resolve(const std::string& root, const std::string& path) override;
  bool sameFile(const std::string& a, const std::string& b) override;
  bool holdsPath(const std::string& root, const std::string& path,
                 const std::string& fullPath) override;

  // The host file operations (file_manager_storage_operations.cpp).
  std::string rename(const std::string& root, const std::string& path,
                     const std::string& newName) override;
  std::vector<std::string> move(const std::string& root, const std::vector<std::string>& paths,
                                const std::string& target) override;
  std::vector<std::string> copyItems(const std::string& root, const std::vector<std::string>& paths,
                                     const std::string& target) override;
  std::string copyIn(const std::string& root, const std::string& hostPath,
                     const std::string& target) override;
  void remove(const std::string& root, const std::vector<std::string>& paths) override;
  std::string makeFolder(const std::string& root, const std::string& folder,
                         const std::string& name) override;
  contracts::filemanager::DroppedItem readDropped(const std::string& hostPath) override;

 private:
  std::shared_ptr<platform::TrashBin> trash_;
};

}  // namespace velbra::infra::filemanager
