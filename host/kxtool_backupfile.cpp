#include "host/kxtool_backupfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>

#include "platform/codepage.h"

namespace host::tool {

namespace {

constexpr std::u16string_view kForbidden = u"/\\:!";

std::u16string Wide(std::string_view text) { return platform::utf8_to_wide(text); }

char16_t Folded(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameElementName(std::u16string_view a, std::u16string_view b)
{
    return std::ranges::equal(a, b, [](char16_t x, char16_t y) { return Folded(x) == Folded(y); });
}

// `text` with the forbidden characters replaced and cut to `limit` characters.
std::u16string ElementName(std::u16string text, std::size_t limit)
{
    std::ranges::replace_if(text, [](char16_t c) { return c < 0x20 || kForbidden.find(c) != std::u16string_view::npos; }, u'_');
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

bool IsTaken(std::u16string_view name, const std::vector<IndexEntry>& taken)
{
    return SameElementName(name, kIndexStreamName) ||
           std::ranges::any_of(taken, [&](const IndexEntry& e) { return SameElementName(name, Wide(e.storage)); });
}

std::vector<std::string> SplitFields(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

bool HasControlCharacter(std::string_view field)
{
    return std::ranges::any_of(field, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

HRESULT ErrnoResult(int error)
{
    switch (error) {
    case ENOENT: return STG_E_FILENOTFOUND;
    case EACCES:
    case EPERM: return STG_E_ACCESSDENIED;
    case ENOSPC: return STG_E_MEDIUMFULL;
    default: return STG_E_WRITEFAULT;
    }
}

HRESULT WriteAll(int fd, std::span<const BYTE> bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno != EINTR)
            return ErrnoResult(errno);
        bytes = bytes.subspan(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    return S_OK;
}

}  // namespace

bool IsElementName(std::u16string_view name)
{
    return !name.empty() && name.size() <= platform::kMaxElementNameLength &&
           name.find_first_of(kForbidden) == std::u16string_view::npos;
}

IndexEntry NewIndexEntry(const std::string& name, const std::string& version, const std::vector<IndexEntry>& taken)
{
    const std::size_t limit = platform::kMaxElementNameLength;
    const std::u16string base = ElementName(Wide(name + " " + version), limit);
    std::u16string storage = base;
    for (int n = 2; IsTaken(storage, taken); ++n) {
        const std::u16string suffix = u"~" + Wide(std::to_string(n));
        storage = ElementName(base, limit - suffix.size()) + suffix;
    }
    return {name, version, platform::wide_to_utf8(storage), platform::wide_to_utf8(ElementName(Wide(name), limit))};
}

std::string FormatIndex(const std::vector<IndexEntry>& entries)
{
    std::string text = std::string(kIndexHeader) + "\n";
    for (const IndexEntry& e : entries)
        text += e.name + "\t" + e.version + "\t" + e.storage + "\t" + e.stream + "\n";
    return text;
}

bool ParseIndex(std::string_view text, std::vector<IndexEntry>& entries, std::string& error)
{
    entries.clear();
    std::istringstream lines{std::string(text)};
    std::string line;
    if (!std::getline(lines, line) || line != kIndexHeader) {
        error = "the index does not begin with \"" + std::string(kIndexHeader) + "\"";
        return false;
    }
    for (int number = 2; std::getline(lines, line); ++number) {
        const std::string where = "index line " + std::to_string(number);
        const std::vector<std::string> fields = SplitFields(line);
        if (fields.size() != 4) {
            error = where + ": " + std::to_string(fields.size()) + " fields, not 4";
            return false;
        }
        if (std::ranges::any_of(fields, [](const std::string& f) { return f.empty() || HasControlCharacter(f); })) {
            error = where + ": an empty field or a control character";
            return false;
        }
        IndexEntry entry{fields[0], fields[1], fields[2], fields[3]};
        if (!IsElementName(Wide(entry.storage)) || !IsElementName(Wide(entry.stream))) {
            error = where + ": an element name against the compound-file rules";
            return false;
        }
        if (IsTaken(Wide(entry.storage), entries)) {
            error = where + ": the sub-storage \"" + entry.storage + "\" is named twice";
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

HRESULT WriteIndex(IStorage* root, const std::vector<IndexEntry>& entries)
{
    CComPtr<IStream> stream;
    HRESULT hr = root->CreateStream(kIndexStreamName, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
    if (FAILED(hr))
        return hr;
    const std::string text = FormatIndex(entries);
    ULONG written = 0;
    hr = stream->Write(text.data(), static_cast<ULONG>(text.size()), &written);
    return FAILED(hr) ? hr : (written == text.size() ? S_OK : STG_E_WRITEFAULT);
}

HRESULT ReadIndex(IStorage* root, std::vector<IndexEntry>& entries, std::string& error)
{
    CComPtr<IStream> stream;
    HRESULT hr = root->OpenStream(kIndexStreamName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    if (FAILED(hr)) {
        error = "the file has no index stream: it is not a kxtool backup";
        return hr;
    }
    std::string text;
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(hr = stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        text.append(buffer, read);
    if (FAILED(hr)) {
        error = "the index stream cannot be read";
        return hr;
    }
    return ParseIndex(text, entries, error) ? S_OK : STG_E_DOCFILECORRUPT;
}

HRESULT SaveBackupFile(IStorage* root, const std::string& path)
{
    std::vector<BYTE> bytes;
    if (HRESULT hr = platform::storage_to_bytes(root, bytes); FAILED(hr))
        return hr;
    std::string written = path + ".XXXXXX";
    const int fd = ::mkstemp(written.data());
    if (fd < 0)
        return ErrnoResult(errno);
    HRESULT hr = WriteAll(fd, bytes);
    if (SUCCEEDED(hr) && (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0))
        hr = ErrnoResult(errno);
    if (::close(fd) != 0 && SUCCEEDED(hr))
        hr = ErrnoResult(errno);
    if (SUCCEEDED(hr) && std::rename(written.c_str(), path.c_str()) != 0)
        hr = ErrnoResult(errno);
    if (FAILED(hr))
        ::unlink(written.c_str());
    return hr;
}

HRESULT OpenBackupFile(const std::string& path, CComPtr<IStorage>& root)
{
    root.Release();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return STG_E_FILENOTFOUND;
    const std::vector<BYTE> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        return STG_E_READFAULT;
    return platform::open_storage_on_bytes(bytes, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &root);
}

}  // namespace host::tool
