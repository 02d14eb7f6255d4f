#pragma once
// Error codes and shared messages of the disk file systems.

#include <string>
#include <string_view>

namespace velbra::logic::filemanager {

namespace errc {
inline constexpr std::string_view kEntryNotFound = "filemanager.entryNotFound";
inline constexpr std::string_view kReadOnly = "filemanager.readOnly";
inline constexpr std::string_view kUnsupported = "filemanager.unsupported";
inline constexpr std::string_view kExists = "filemanager.exists";
inline constexpr std::string_view kInvalidName = "filemanager.invalidName";
inline constexpr std::string_view kNoSpace = "filemanager.noSpace";
inline constexpr std::string_view kCorrupt = "filemanager.corrupt";
inline constexpr std::string_view kMoveIntoSelf = "filemanager.moveIntoSelf";
// Of the media library and its service.
inline constexpr std::string_view kInvalidPath = "filemanager.invalidPath";
inline constexpr std::string_view kImageNotFound = "filemanager.imageNotFound";
inline constexpr std::string_view kImageUnreadable = "filemanager.imageUnreadable";
inline constexpr std::string_view kSaveFailed = "filemanager.saveFailed";
inline constexpr std::string_view kNoRoot = "filemanager.noRoot";
inline constexpr std::string_view kUnknownFormat = "filemanager.unknownFormat";
inline constexpr std::string_view kNothingToUndo = "filemanager.nothingToUndo";
inline constexpr std::string_view kUndoBlocked = "filemanager.undoBlocked";
inline constexpr std::string_view kInUse = "filemanager.inUse";
}  // namespace errc

namespace msg {
inline constexpr std::string_view kNotFoundPrefix = "找不到 ";
inline constexpr std::string_view kReadOnlyImage = "这个镜像是只读的";
inline constexpr std::string_view kNoSpace = "磁盘空间不足";
inline constexpr std::string_view kBadTrackSector = "磁盘的磁道扇区号超出范围，文件系统已损坏";
inline constexpr std::string_view kBadBlock = "磁盘的块号超出范围，文件系统已损坏";
// A chain of directory or list sectors (blocks) that comes back to one it has passed.
inline constexpr std::string_view kSectorLoop = "磁盘的扇区链绕成了环，文件系统已损坏";
inline constexpr std::string_view kBlockLoop = "磁盘的块链绕成了环，文件系统已损坏";
inline constexpr std::string_view kBadListOffset = "磁道扇区表的文件位置超出范围，文件系统已损坏";
inline constexpr std::string_view kReadFolder = "文件夹不能当作文件读取";
}  // namespace msg

[[noreturn]] void raise(std::string_view code, std::string message);

// "找不到 " + the last name of the path ("条目" for an empty path).
[[noreturn]] void raiseNotFound(const std::string& name);

// Which entry a name given to a command means. The entries are offered in directory order,
// each with the names it may be called by. The first entry spelled exactly so wins; otherwise
// the one entry equal under ASCII case folding. Two entries that differ from the name, and from
// each other, only in letter case are refused (filemanager.entryNotFound): acting on either
// would be a guess.
class NameLookup {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  explicit NameLookup(std::string_view wanted) : wanted_(wanted) {}
  void offer(std::size_t entry, std::string_view name);
  // The entry meant, or kNone.
  std::size_t result() const;

 private:
  std::string_view wanted_;
  std::size_t exact_ = kNone;
  std::size_t folded_ = kNone;
  bool ambiguous_ = false;
};

}  // namespace velbra::logic::filemanager
