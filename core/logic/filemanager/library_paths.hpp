#pragma once
// The text rules of the media library: relative paths under its root ("/" between levels, no
// leading "/"), names for new items, and what a file is by its extension. Everything here is
// text only; the host file system is consulted by the storage.

#include <optional>
#include <string>
#include <string_view>

namespace velbra::logic::filemanager {

enum class LibraryKind { floppy = 0, cartridge = 1, audio = 2, picture = 3 };

// "filemanager.invalidPath" "路径不合格：" + path for an empty path, a leading "/", any "\" or
// ":", an empty, "." or ".." segment, or a segment holding <>"|?* or a control byte.
void checkRelativePath(std::string_view path);
// "filemanager.invalidName": 1 to 255 bytes, none of <>:"/\|?* or control bytes, no trailing
// space or dot, not "." or "..", not a reserved device name.
void checkName(std::string_view name);
// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 before the first dot, in any letter case.
bool isReservedName(std::string_view name);

// name alone when the folder is empty, else folder + "/" + name.
std::string joinPath(std::string_view folder, std::string_view name);
// The text before the last "/", empty when there is none.
std::string parentPath(std::string_view path);
// The lower-cased text after the last dot of the name after the last "/"; a dot that begins
// the name counts (".dsk" gives "dsk"). Empty without a dot.
std::string extensionOf(std::string_view path);

// `extension` is lower case without the dot.
std::optional<LibraryKind> kindOfExtension(std::string_view extension);
// By the extension of the file name; a leading dot does not start an extension here.
std::optional<LibraryKind> kindOfPath(std::string_view path);

}  // namespace velbra::logic::filemanager
