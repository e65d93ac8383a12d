// Helpers shared by the storage tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/comptr.h"
#include "platform/storage.h"

namespace storage_test {

constexpr DWORD kCreateWrite = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;  // 0x1012
constexpr DWORD kOpenRead = STGM_READ | STGM_SHARE_EXCLUSIVE;                       // 0x10
constexpr DWORD kOpenWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;                 // 0x12

inline std::vector<BYTE> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The i / 251 term keeps the sequence from repeating every 256 bytes. With seed 5, byte 0 is 35,
// but byte 256 is 36 and byte 512 is 37, so a block that lands at the wrong offset shows up in a
// comparison.
inline std::vector<BYTE> pattern(std::size_t size, unsigned seed)
{
    std::vector<BYTE> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>((i * 131 + seed * 7 + i / 251) & 0xFF);
    return bytes;
}

// Returns the first failing HRESULT, and turns a short write that reports success into E_FAIL. An
// empty vector leaves an empty stream behind. The stream pointer is released on return, which ends
// the exclusive hold, so the caller can open the same name straight away.
inline HRESULT write_stream(IStorage* storage, const OLECHAR* name, const std::vector<BYTE>& bytes)
{
    CComPtr<IStream> stream;
    if (HRESULT hr = storage->CreateStream(name, kCreateWrite, 0, 0, &stream); FAILED(hr)) return hr;
    ULONG written = 0;
    if (HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written); FAILED(hr)) return hr;
    return written == bytes.size() ? S_OK : E_FAIL;
}

// The whole stream, read through the interface as a caller would (Stat for the size, then Read).
inline std::vector<BYTE> read_stream(IStorage* storage, const OLECHAR* name)
{
    CComPtr<IStream> stream;
    EXPECT_EQ(storage->OpenStream(name, nullptr, kOpenRead, 0, &stream), S_OK) << platform::wide_to_utf8(name);
    // EXPECT_EQ does not stop the function, and ASSERT_EQ cannot be used where a value is
    // returned, so a failed open has to leave here before the null pointer is used.
    if (!stream) return {};
    STATSTG stat{};
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    std::vector<BYTE> bytes(stat.cbSize.QuadPart);
    ULONG read = 0;
    EXPECT_EQ(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
    EXPECT_EQ(read, bytes.size());
    return bytes;
}

// Name and type of each element, in the storage's enumeration order.
inline std::vector<std::pair<std::u16string, DWORD>> list_elements(IStorage* storage)
{
    std::vector<std::pair<std::u16string, DWORD>> elements;
    CComPtr<IEnumSTATSTG> e;
    EXPECT_EQ(storage->EnumElements(0, nullptr, 0, &e), S_OK);
    if (!e) return elements;
    STATSTG stat{};
    // Asking for one element at a time allows the fetched count to be null. Any result other than
    // S_OK, the end included, stops the loop.
    while (e->Next(1, &stat, nullptr) == S_OK) {
        elements.emplace_back(stat.pwcsName, stat.type);
        // The name belongs to the caller. It is freed only after emplace_back has copied it into
        // the u16string.
        CoTaskMemFree(stat.pwcsName);
    }
    return elements;
}

// A fresh folder, removed with everything in it at the end of the test.
class TempFolder {
public:
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp overwrites the X characters in place, so it needs this writable string. An empty
        // TMPDIR counts as unset.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/storage-test-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    // A copy would hold the same path, and whichever object was destroyed first would remove the
    // folder under the other.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path path(const std::string& name) const { return path_ / name; }
    std::u16string wide(const std::string& name) const { return platform::utf8_to_wide(path(name).string()); }
    // Bare file names from the top level only, in whatever order the directory gives them, so a
    // caller comparing several names has to sort them first.
    std::vector<std::filesystem::path> files() const
    {
        std::vector<std::filesystem::path> all;
        for (auto& entry : std::filesystem::directory_iterator(path_)) all.push_back(entry.path().filename());
        return all;
    }

private:
    std::filesystem::path path_;
};

}  // namespace storage_test
