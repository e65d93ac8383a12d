// Where a contacts restore may write the contacts' files (pictures, videos, ring tones): below
// one of the folders the phone keeps them in, which the product configuration names, by a
// path that is an ordinary phone file name. A stored path that fails is refused before
// anything is written, so a crafted document cannot reach the phone's other files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The folders the demo phone keeps its contacts' files in, for a configuration that names none.
inline constexpr char16_t kDefaultContactFileFolder[] = u"C:\\Contacts";
// The longest path, and the most names after the drive, a contact file may have.
inline constexpr std::size_t kMaxContactFilePath = 255;
inline constexpr std::size_t kMaxContactFileDepth = 8;

// The folders as a restore compares them: letter case folded, no trailing backslash; a text
// that is no folder path is left out.
std::vector<std::u16string> FoldedContactFileFolders(const std::vector<std::u16string>& configured);

// Why `path` may not be written as a contact file below `folders` (as FoldedContactFileFolders
// gives them), a text to follow the path ("lies outside the folders ..."); none when it may: a drive letter, a colon and a backslash, then at most
// kMaxContactFileDepth names, none empty, "." or "..", with a control character, one of
// / : * ? " < > |, a trailing dot or blank, or a device name (CON, PRN, AUX, NUL, COM0-9,
// LPT0-9, with or without an extension); kMaxContactFilePath characters at most; below one
// of the folders.
std::optional<std::string> RefusedContactFilePath(std::u16string_view path, const std::vector<std::u16string>& folders);
