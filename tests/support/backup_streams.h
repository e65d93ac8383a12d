// The streams of a kxtool backup file, read as the file holds them: by row ("name version"),
// each stream by its path below the row's storage ("Contacts", "FMANFiles/...").
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/kxtool_backupfile.h"
#include "platform/codepage.h"

namespace kxtooltest {

using RowStreams = std::map<std::string, std::string>;  // path -> bytes

inline std::string RowKey(const std::string& name, const std::string& version) { return name + " " + version; }

inline void CollectStreams(IStorage* storage, const std::string& prefix, RowStreams& streams)
{
    constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
    CComPtr<IEnumSTATSTG> elements;
    ASSERT_EQ(storage->EnumElements(0, nullptr, 0, &elements), S_OK);
    STATSTG stat{};
    while (elements->Next(1, &stat, nullptr) == S_OK) {
        const std::u16string name = stat.pwcsName;
        CoTaskMemFree(stat.pwcsName);
        const std::string path = prefix + platform::wide_to_utf8(name);
        if (stat.type == STGTY_STORAGE) {
            CComPtr<IStorage> child;
            ASSERT_EQ(storage->OpenStorage(name.c_str(), nullptr, kRead, nullptr, 0, &child), S_OK) << path;
            CollectStreams(child, path + "/", streams);
            continue;
        }
        CComPtr<IStream> stream;
        ASSERT_EQ(storage->OpenStream(name.c_str(), nullptr, kRead, 0, &stream), S_OK) << path;
        std::string bytes(static_cast<std::size_t>(stat.cbSize.QuadPart), '\0');
        ULONG read = 0;
        ASSERT_EQ(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK) << path;
        ASSERT_EQ(read, bytes.size()) << path;
        streams[path] = std::move(bytes);
    }
}

// The streams of every row the backup file holds.
inline std::map<std::string, RowStreams> RowsOf(const std::string& file)
{
    std::map<std::string, RowStreams> rows;
    CComPtr<IStorage> root;
    std::string error;
    EXPECT_EQ(host::tool::OpenBackupFile(file, root, error), S_OK) << file << ": " << error;
    std::vector<host::tool::IndexEntry> index;
    if (!root || FAILED(host::tool::ReadIndex(root, index, error)))
        ADD_FAILURE() << file << ": " << error;
    for (const host::tool::IndexEntry& entry : index) {
        CComPtr<IStorage> storage;
        EXPECT_EQ(root->OpenStorage(platform::utf8_to_wide(entry.storage).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                    nullptr, 0, &storage),
                  S_OK)
            << entry.storage;
        if (storage)
            CollectStreams(storage, "", rows[RowKey(entry.name, entry.version)]);
    }
    return rows;
}

}  // namespace kxtooltest
