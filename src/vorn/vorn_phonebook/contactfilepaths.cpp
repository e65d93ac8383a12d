#include "vorn/vorn_phonebook/contactfilepaths.h"

#include <algorithm>
#include <array>

#include "platform/codepage.h"

namespace {

char16_t Folded(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

std::u16string FoldedText(std::u16string_view text)
{
    std::u16string folded(text);
    std::ranges::transform(folded, folded.begin(), Folded);
    return folded;
}

bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool IsNameUnit(char16_t c) { return !IsControl(c) && std::u16string_view(u"/:*?\"<>|").find(c) == std::u16string_view::npos; }

// Names the phone's file system keeps for its devices, whatever extension follows.
bool IsDeviceName(std::u16string_view name)
{
    const std::u16string base = FoldedText(name.substr(0, name.find(u'.')));
    static constexpr std::array<std::u16string_view, 4> kFixed = {u"con", u"prn", u"aux", u"nul"};
    if (std::ranges::find(kFixed, base) != kFixed.end())
        return true;
    return base.size() == 4 && (base.starts_with(u"com") || base.starts_with(u"lpt")) && base[3] >= u'0' &&
           base[3] <= u'9';
}

// The path as an error text shows it: a control character as "?".
std::string Utf8(std::u16string_view text)
{
    std::u16string shown(text);
    std::ranges::replace_if(shown, IsControl, u'?');
    return platform::wide_to_utf8(shown);
}

bool IsDrivePath(std::u16string_view path)
{
    const auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    return path.size() >= 3 && letter(path[0]) && path[1] == u':' && path[2] == u'\\';
}

// The reason a name of a path is no file name; none when it is one.
std::optional<std::string> RefusedName(std::u16string_view name)
{
    if (name.empty())
        return "an empty name";
    if (name == u"." || name == u"..")
        return "the name '" + Utf8(name) + "'";
    if (!std::ranges::all_of(name, IsNameUnit))
        return "a control character or one of / : * ? \" < > | in a name";
    if (name.back() == u'.' || name.back() == u' ')
        return "a name that ends in a dot or a blank";
    if (IsDeviceName(name))
        return "the device name '" + Utf8(name) + "'";
    return std::nullopt;
}

}  // namespace

std::vector<std::u16string> FoldedContactFileFolders(const std::vector<std::u16string>& configured)
{
    std::vector<std::u16string> folders;
    for (std::u16string_view folder : configured) {
        while (!folder.empty() && folder.back() == u'\\')
            folder.remove_suffix(1);
        if (IsDrivePath(std::u16string(folder) + u"\\"))
            folders.push_back(FoldedText(folder));
    }
    return folders;
}

std::optional<std::string> RefusedContactFilePath(std::u16string_view path, const std::vector<std::u16string>& folders)
{
    if (!IsDrivePath(path))
        return "is no phone path (a drive letter, a colon and a backslash first)";
    if (path.size() > kMaxContactFilePath)
        return "is longer than " + std::to_string(kMaxContactFilePath) + " characters";
    std::size_t depth = 0;
    for (std::size_t start = 3;; ++depth) {
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        if (depth + 1 > kMaxContactFileDepth)
            return "has more than " + std::to_string(kMaxContactFileDepth) + " names below its drive";
        if (const auto refused = RefusedName(path.substr(start, end - start)))
            return "holds " + *refused;
        if (end == path.size())
            break;
        start = end + 1;
    }
    const std::u16string folded = FoldedText(path);
    const bool below = std::ranges::any_of(folders, [&](const std::u16string& folder) {
        return folded.size() > folder.size() + 1 && folded.starts_with(folder) && folded[folder.size()] == u'\\';
    });
    if (!below)
        return "lies outside the folders of the contacts' files";
    return std::nullopt;
}
