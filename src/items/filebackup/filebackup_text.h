// The path and text rules of the FileBackup item, shared by its backup and restore.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace items::filebackup {

std::u16string Lower(std::u16string_view text);
// A configured name ending in a backslash names a folder.
bool IsFolderPath(std::string_view itemName);
// "&#5C;" and the like become their character (hexadecimal code); a reference whose text
// does not begin with a hexadecimal digit empties the whole result. A "&#" without its ";"
// stays as it stands.
std::u16string DecodeCharacterReferences(std::u16string_view text);
// The text before the last backslash; the path itself without one.
std::u16string GetPathFolder(std::u16string_view path);
// The last component without its extension: C:\Data\ring.tar.gz gives ring.tar.
std::u16string GetPathTitle(std::u16string_view path);
// The text after the last "." anywhere in the path; empty without one.
std::u16string GetPathExtension(std::u16string_view path);
// The parent folder; C:\Data\ and C:\Data give C:, C:\ gives empty text.
std::u16string GetParentPath(std::u16string_view path);
// Letter case ignored; only the first "*" is a wildcard, its two sides matched at the ends.
bool MatchPattern(std::u16string_view pattern, std::u16string_view value);
// The first character, then "/Dir" per backslash, the last "/File" unless `folder`.
std::u16string BuildNodePath(std::u16string_view path, bool folder);

// Whether `path` is a whole phone path: a drive letter and its colon, then names after
// backslashes, none empty, "." or "..", none with a control character or / : * ? " < > |.
bool IsPhonePath(std::u16string_view path);
// The folders a restore may write below, lower-cased, without a trailing backslash.
using Confinement = std::vector<std::u16string>;
// Whether a restore may write `path`: a phone path below a confined folder, or, for a folder,
// the confined folder itself or one on the way to it.
bool IsConfined(const Confinement& folders, std::u16string_view path, bool folder);

}  // namespace items::filebackup
