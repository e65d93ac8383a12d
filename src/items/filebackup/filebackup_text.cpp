#include "items/filebackup/filebackup_text.h"

#include <algorithm>

#include "base/hextext.h"

namespace items::filebackup {

namespace {

char16_t LowerUnit(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit; }

int HexDigit(char16_t unit) { return unit < 0x80 ? hextext::DigitValue(static_cast<char>(unit)) : -1; }

bool IsNameUnit(char16_t unit)
{
    constexpr std::u16string_view kRefused = u"/:*?\"<>|";
    return unit >= 0x20 && unit != 0x7F && kRefused.find(unit) == kRefused.npos;
}

bool IsBelowOrAt(std::u16string_view path, std::u16string_view folder)
{
    return path.size() >= folder.size() && path.substr(0, folder.size()) == folder &&
           (path.size() == folder.size() || path[folder.size()] == u'\\');
}

}  // namespace

std::u16string Lower(std::u16string_view text)
{
    std::u16string lower(text);
    std::ranges::transform(lower, lower.begin(), LowerUnit);
    return lower;
}

bool IsFolderPath(std::string_view itemName) { return itemName.ends_with('\\'); }

std::u16string DecodeCharacterReferences(std::u16string_view text)
{
    std::u16string decoded;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = text.find(u"&#", at);
        const std::size_t end = start == text.npos ? text.npos : text.find(u';', start + 2);
        if (end == text.npos) {
            decoded += text.substr(at);
            break;
        }
        decoded += text.substr(at, start - at);
        const std::u16string_view digits = text.substr(start + 2, end - start - 2);
        if (!digits.empty() && HexDigit(digits.front()) < 0)
            return {};
        unsigned code = 0;
        for (char16_t unit : digits) {
            const int digit = HexDigit(unit);
            if (digit < 0)
                break;
            code = (code << 4 | static_cast<unsigned>(digit)) & 0xFFFF;
        }
        decoded.push_back(static_cast<char16_t>(code));
        at = end + 1;
    }
    return decoded;
}

std::u16string GetPathFolder(std::u16string_view path)
{
    const std::size_t slash = path.rfind(u'\\');
    return std::u16string(slash == path.npos ? path : path.substr(0, slash));
}

std::u16string GetPathTitle(std::u16string_view path)
{
    const std::size_t mark = path.find_last_of(u"\\.:");
    if (mark != path.npos && path[mark] == u'.')
        path = path.substr(0, mark);
    const std::size_t start = path.find_last_of(u"\\:");
    return std::u16string(start == path.npos ? path : path.substr(start + 1));
}

std::u16string GetPathExtension(std::u16string_view path)
{
    const std::size_t dot = path.rfind(u'.');
    return dot == path.npos ? std::u16string() : std::u16string(path.substr(dot + 1));
}

std::u16string GetParentPath(std::u16string_view path)
{
    if (path.ends_with(u'\\'))
        path.remove_suffix(1);
    const std::size_t slash = path.rfind(u'\\');
    return slash == path.npos ? std::u16string() : std::u16string(path.substr(0, slash));
}

bool MatchPattern(std::u16string_view pattern, std::u16string_view value)
{
    const std::u16string p = Lower(pattern), v = Lower(value);
    const std::size_t star = p.find(u'*');
    if (star == p.npos)
        return p == v;
    if (p == u"*")
        return true;
    const std::u16string_view front = std::u16string_view(p).substr(0, star);
    const std::u16string_view back = std::u16string_view(p).substr(star + 1);
    const std::u16string_view vv(v);
    const std::u16string_view valueFront = vv.substr(0, std::min(front.size(), vv.size()));
    const std::u16string_view valueBack = vv.substr(vv.size() - std::min(back.size(), vv.size()));
    return valueFront == front && valueBack == back;
}

std::u16string BuildNodePath(std::u16string_view path, bool folder)
{
    const std::size_t slashes = static_cast<std::size_t>(std::ranges::count(path, u'\\'));
    if (slashes == 0)
        return {};
    std::u16string node(1, path.front());
    for (std::size_t i = 1; i <= slashes; ++i)
        node += i == slashes && !folder ? u"/File" : u"/Dir";
    return node;
}

bool IsPhonePath(std::u16string_view path)
{
    if (path.size() < 4 || !((path[0] >= u'a' && path[0] <= u'z') || (path[0] >= u'A' && path[0] <= u'Z')) || path[1] != u':' ||
        path[2] != u'\\')
        return false;
    for (std::size_t start = 3;;) {
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        const std::u16string_view name = path.substr(start, end - start);
        if (name.empty() || name.size() > 255 || name == u"." || name == u".." || !std::ranges::all_of(name, IsNameUnit))
            return false;
        if (end == path.size())
            return true;
        start = end + 1;
    }
}

bool IsConfined(const Confinement& folders, std::u16string_view path, bool folder)
{
    if (!IsPhonePath(path))
        return false;
    const std::u16string lower = Lower(path);
    return std::ranges::any_of(folders, [&](const std::u16string& confined) {
        if (folder)
            return IsBelowOrAt(lower, confined) || IsBelowOrAt(confined, lower);
        return lower.size() > confined.size() && IsBelowOrAt(lower, confined);
    });
}

}  // namespace items::filebackup
