#include "host/phone_filesystem_service.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "phone/filestore.h"
#include "platform/bstr.h"
#include "platform/codepage.h"
#include "platform/variant.h"

namespace host {

namespace {

using phone::FileStore;
using Entry = FileStore::Entry;

HRESULT Refuse(HRESULT result, const std::u16string& description) { return ReportHostError(result, description); }

template <class Object>
CComPtr<CComObject<Object>> NewObject()
{
    CComObject<Object>* object = nullptr;
    if (FAILED(CComObject<Object>::CreateInstance(&object)))
        throw std::bad_alloc();
    return CComPtr<CComObject<Object>>(object);
}

template <class Interface, class Object>
HRESULT HandOut(const CComPtr<CComObject<Object>>& object, Interface** out)
{
    CComPtr<Interface> held(object.p);
    *out = held.Detach();
    return S_OK;
}

HRESULT PutText(std::u16string_view text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = platform::alloc_bstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

template <class T, class V>
HRESULT Put(T* out, V value)
{
    if (!out)
        return E_POINTER;
    *out = static_cast<T>(value);
    return S_OK;
}

LONG Flag(bool set) { return set ? PHONE_FLAG_TRUE : PHONE_FLAG_FALSE; }

char16_t Lower(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit; }

// "*" any run, "?" one unit, letter case ignored; "*.*" is every name.
bool MatchName(std::u16string_view pattern, std::u16string_view name)
{
    if (pattern == u"*.*")
        return true;
    std::size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (star != std::u16string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// A path as the store takes it: no trailing backslash.
std::u16string StorePath(std::u16string_view path)
{
    if (path.ends_with(u'\\'))
        path.remove_suffix(1);
    return std::u16string(path);
}

std::u16string Quoted(std::u16string_view path) { return u"\"" + std::u16string(path) + u"\""; }

class FileTimeObject : public CComObjectRootEx<CComMultiThreadModel>, public IPhoneFileTime {
public:
    BEGIN_COM_MAP(FileTimeObject)
        COM_INTERFACE_ENTRY(IPhoneFileTime)
    END_COM_MAP()
    HRESULT GetYear(LONG* v) override { return Put(v, fields[0]); }
    HRESULT GetMonth(LONG* v) override { return Put(v, fields[1]); }
    HRESULT GetDay(LONG* v) override { return Put(v, fields[2]); }
    HRESULT GetHour(LONG* v) override { return Put(v, fields[3]); }
    HRESULT GetMinute(LONG* v) override { return Put(v, fields[4]); }
    HRESULT GetSecond(LONG* v) override { return Put(v, fields[5]); }
    HRESULT SetYear(LONG v) override { return Set(0, v, 0xFFFF); }
    HRESULT SetMonth(LONG v) override { return Set(1, v, 12); }
    HRESULT SetDay(LONG v) override { return Set(2, v, 31); }
    HRESULT SetHour(LONG v) override { return Set(3, v, 23); }
    HRESULT SetMinute(LONG v) override { return Set(4, v, 59); }
    HRESULT SetSecond(LONG v) override { return Set(5, v, 59); }

    void Take(const phone::FileTime& t) { fields = {t.year, t.month, t.day, t.hour, t.minute, t.second}; }

    std::array<LONG, 6> fields{};

private:
    HRESULT Set(std::size_t at, LONG value, LONG most)
    {
        if (value < 0 || value > most)
            return Refuse(E_INVALIDARG, u"a file time field out of its range");
        fields[at] = value;
        return S_OK;
    }
};

CComPtr<CComObject<FileTimeObject>> TimeOf(const phone::FileTime& time)
{
    auto object = NewObject<FileTimeObject>();
    object->Take(time);
    return object;
}

class FileHeaderObject : public CComObjectRootEx<CComMultiThreadModel>, public IPhoneFileHeader {
public:
    BEGIN_COM_MAP(FileHeaderObject)
        COM_INTERFACE_ENTRY(IPhoneFileHeader)
    END_COM_MAP()
    HRESULT GetFiletype(LONG* v) override { return Put(v, header.fileType); }
    HRESULT SetFiletype(LONG v) override { header.fileType = static_cast<DWORD>(v); return S_OK; }
    HRESULT GetValidationStatus(BYTE* v) override { return Put(v, header.bytes[0]); }
    HRESULT SetValidationStatus(BYTE v) override { return SetByte(0, v); }
    HRESULT GetIconStatus(BYTE* v) override { return Put(v, header.bytes[1]); }
    HRESULT SetIconStatus(BYTE v) override { return SetByte(1, v); }
    HRESULT GetNetworkAccess(BYTE* v) override { return Put(v, header.bytes[2]); }
    HRESULT SetNetworkAccess(BYTE v) override { return SetByte(2, v); }
    HRESULT GetUsegameSettings(BYTE* v) override { return Put(v, header.bytes[3]); }
    HRESULT SetUsegameSettings(BYTE v) override { return SetByte(3, v); }
    HRESULT GetNetwSvcSettingId(BYTE* v) override { return Put(v, header.bytes[4]); }
    HRESULT SetNetwSvcSettingId(BYTE v) override { return SetByte(4, v); }
    HRESULT GetFuture1(BYTE* v) override { return Put(v, header.bytes[5]); }
    HRESULT SetFuture1(BYTE v) override { return SetByte(5, v); }
    HRESULT GetFuture2(BYTE* v) override { return Put(v, header.bytes[6]); }
    HRESULT SetFuture2(BYTE v) override { return SetByte(6, v); }
    HRESULT GetFuture3(BYTE* v) override { return Put(v, header.bytes[7]); }
    HRESULT SetFuture3(BYTE v) override { return SetByte(7, v); }
    HRESULT GetHeaderValid(LONG* v) override { return Put(v, header.valid ? 1 : 0); }
    HRESULT SetHeaderValid(LONG v) override { header.valid = v == 1; return S_OK; }

    phone::FmanHeader header;

private:
    HRESULT SetByte(std::size_t at, BYTE value)
    {
        header.bytes[at] = value;
        return S_OK;
    }
};

class FileDataObject : public CComObjectRootEx<CComMultiThreadModel>, public IPhoneFileData {
public:
    BEGIN_COM_MAP(FileDataObject)
        COM_INTERFACE_ENTRY(IPhoneFileData)
    END_COM_MAP()

    HRESULT GetSize(LONG* size) override { return Put(size, bytes.size()); }
    HRESULT GetContents(BYTE* buffer, LONG* count) override
    {
        if (!count || (!buffer && *count > 0))
            return E_POINTER;
        const std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(std::max<LONG>(*count, 0)));
        std::copy_n(bytes.begin(), n, buffer);
        *count = static_cast<LONG>(n);
        return S_OK;
    }
    HRESULT SetContents(const BYTE* data, LONG count) override
    {
        if (count < 0 || (!data && count > 0))
            return E_INVALIDARG;
        return Guarded([&] {
            bytes.assign(data, data + count);
            return S_OK;
        });
    }
    HRESULT GetFileTime(IPhoneFileTime** out) override { return GetPart(time, out); }
    HRESULT CreateFileTime(IPhoneFileTime** out) override { return CreatePart<FileTimeObject>(out); }
    HRESULT SetFileTime(IPhoneFileTime* given) override
    {
        return SetPart(given, time, [&](FileTimeObject& copy) {
            phone::FileTime t;
            const HRESULT hr = CopyTime(given, t);
            copy.Take(t);
            return hr;
        });
    }
    HRESULT GetFileHeader(IPhoneFileHeader** out) override { return GetPart(header, out); }
    HRESULT CreateFileHeader(IPhoneFileHeader** out) override { return CreatePart<FileHeaderObject>(out); }
    HRESULT SetFileHeader(IPhoneFileHeader* given) override
    {
        return SetPart(given, header, [&](FileHeaderObject& copy) { return CopyHeader(given, copy.header); });
    }

    // The bytes of file data that may be another's object: this host's own copied as they are
    // (not zeroed first), another's read through its interface.
    static HRESULT ContentsOf(IPhoneFileData* given, std::vector<BYTE>& out)
    {
        if (const auto* own = dynamic_cast<const FileDataObject*>(given)) {
            out = own->bytes;
            return S_OK;
        }
        LONG size = 0;
        if (HRESULT hr = given->GetSize(&size); FAILED(hr))
            return hr;
        out.assign(static_cast<std::size_t>(std::max<LONG>(size, 0)), 0);
        LONG count = size;
        if (HRESULT hr = given->GetContents(out.data(), &count); FAILED(hr))
            return hr;
        out.resize(static_cast<std::size_t>(std::clamp<LONG>(count, 0, size)));
        return S_OK;
    }

    // The values of a time or header part that may be another's object: read through its interface.
    static HRESULT CopyTime(IPhoneFileTime* given, phone::FileTime& out)
    {
        LONG f[6] = {};
        HRESULT result = S_OK;
        for (HRESULT step : {given->GetYear(f), given->GetMonth(f + 1), given->GetDay(f + 2), given->GetHour(f + 3),
                             given->GetMinute(f + 4), given->GetSecond(f + 5)})
            if (FAILED(step))
                result = step;
        out = {static_cast<WORD>(f[0]), static_cast<BYTE>(f[1]), static_cast<BYTE>(f[2]),
               static_cast<BYTE>(f[3]), static_cast<BYTE>(f[4]), static_cast<BYTE>(f[5])};
        return result;
    }
    static HRESULT CopyHeader(IPhoneFileHeader* given, phone::FmanHeader& h)
    {
        LONG type = 0, valid = 0;
        HRESULT result = S_OK;
        for (HRESULT step : {given->GetFiletype(&type), given->GetValidationStatus(&h.bytes[0]), given->GetIconStatus(&h.bytes[1]),
                             given->GetNetworkAccess(&h.bytes[2]), given->GetUsegameSettings(&h.bytes[3]),
                             given->GetNetwSvcSettingId(&h.bytes[4]), given->GetFuture1(&h.bytes[5]), given->GetFuture2(&h.bytes[6]),
                             given->GetFuture3(&h.bytes[7]), given->GetHeaderValid(&valid)})
            if (FAILED(step))
                result = step;
        h.fileType = static_cast<DWORD>(type);
        h.valid = valid == 1;
        return result;
    }

    std::vector<BYTE> bytes;
    CComPtr<CComObject<FileTimeObject>> time;      // none: the data has no time
    CComPtr<CComObject<FileHeaderObject>> header;  // none: the data has no header

private:
    template <class Object, class Interface>
    static HRESULT CreatePart(Interface** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        return Guarded([&] { return HandOut(NewObject<Object>(), out); });
    }
    // Keeps a copy of `given`, filled by `fill`, when it reads whole.
    template <class Interface, class Object, class Fill>
    static HRESULT SetPart(Interface* given, CComPtr<CComObject<Object>>& part, Fill fill)
    {
        if (!given)
            return E_POINTER;
        return Guarded([&] {
            auto copy = NewObject<Object>();
            const HRESULT hr = fill(*copy);
            if (SUCCEEDED(hr))
                part = copy;
            return hr;
        });
    }
    template <class Object, class Interface>
    static HRESULT GetPart(const CComPtr<CComObject<Object>>& part, Interface** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!part)
            return S_FALSE;
        return HandOut(part, out);
    }
};

class FileEntryObject : public CComObjectRootEx<CComMultiThreadModel>, public IPhoneFileEntry {
public:
    BEGIN_COM_MAP(FileEntryObject)
        COM_INTERFACE_ENTRY(IPhoneFileEntry)
    END_COM_MAP()

    HRESULT GetHidden(LONG* f) override { return Put(f, Flag(flags.hidden)); }
    HRESULT GetReadonly(LONG* f) override { return Put(f, Flag(flags.readOnly)); }
    HRESULT GetDirectory(LONG* f) override { return Put(f, Flag(folder)); }
    HRESULT GetArchive(LONG* f) override { return Put(f, Flag(flags.archive)); }
    HRESULT GetSystem(LONG* f) override { return Put(f, Flag(flags.system)); }
    HRESULT GetCopyright(LONG* f) override { return Put(f, Flag(flags.copyright)); }
    HRESULT GetPath(BSTR* p) override { return PutText(path, p); }
    HRESULT GetName(BSTR* n) override { return PutText(name, n); }
    HRESULT GetExtraText(BSTR* t) override { return PutText(extra, t); }
    HRESULT GetSize(LONG* s) override { return Put(s, size); }
    HRESULT GetTime(IPhoneFileTime** out) override
    {
        if (!out)
            return E_POINTER;
        return Guarded([&] { return HandOut(TimeOf(time), out); });
    }

    void Take(const Entry& entry)
    {
        path = FileStore::PathOf(entry);
        name = entry.name;
        folder = entry.folder;
        flags = entry.flags;
        time = entry.modified;
        size = static_cast<LONG>(std::min<std::size_t>(entry.content.size(), 0x7FFFFFFF));
        char text[48];
        std::snprintf(text, sizeof text, "FMAN 0x%08X File2 0x%08X", entry.fmanId, entry.file2Id);
        extra = platform::utf8_to_wide(text);
    }

    std::u16string path, name, extra;
    bool folder = false;
    phone::FileFlags flags;
    phone::FileTime time;
    LONG size = 0;
};

// A fixed list of objects, GetItem from 1.
template <class Interface, class ItemInterface>
class Collection : public CComObjectRootEx<CComMultiThreadModel>, public Interface {
public:
    BEGIN_COM_MAP(Collection)
        COM_INTERFACE_ENTRY(Interface)
    END_COM_MAP()

    HRESULT GetCount(LONG* count) override { return Put(count, items.size()); }
    HRESULT GetItem(LONG index, ItemInterface** item) override
    {
        if (!item)
            return E_POINTER;
        *item = nullptr;
        if (index < 1 || static_cast<std::size_t>(index) > items.size())
            return DISP_E_BADINDEX;
        return items[index - 1].CopyTo(item);
    }

    std::vector<CComPtr<ItemInterface>> items;
};
using EntryCollection = Collection<IPhoneFileEntryCollection, IPhoneFileEntry>;
using DriveCollection = Collection<IPhoneDriveCollection, IPhoneDrive>;

class DriveObject : public CComObjectRootEx<CComMultiThreadModel>, public IPhoneDrive {
public:
    BEGIN_COM_MAP(DriveObject)
        COM_INTERFACE_ENTRY(IPhoneDrive)
    END_COM_MAP()
    HRESULT GetName(BSTR* n) override { return PutText(name, n); }
    HRESULT GetInfo(LONG* info) override { return Put(info, entries); }
    std::u16string name;
    LONG entries = 0;
};

LONG CountBelow(const Entry& folder)
{
    LONG count = 0;
    for (const Entry* child : folder.children)
        count += 1 + CountBelow(*child);
    return count;
}

class FileSystemObject : public CComObjectRootEx<CComMultiThreadModel>, public IPhoneFileSystem {
public:
    BEGIN_COM_MAP(FileSystemObject)
        COM_INTERFACE_ENTRY(IPhoneFileSystem)
    END_COM_MAP()

    HRESULT SetFileSystemType(LONG type) override
    {
        if (type != PHONE_FILE_SYSTEM_FILE2 && type != PHONE_FILE_SYSTEM_FMAN && type != PHONE_FILE_SYSTEM_VYR)
            return Refuse(E_INVALIDARG, u"the file-system type is none of 1 File2, 2 FMAN and 4 Vyr");
        m_type = type;
        return S_OK;
    }
    HRESULT GetFileSystemType(LONG* type) override { return Put(type, m_type); }

    HRESULT GetDrives(IPhoneDriveCollection** drives) override
    {
        if (!drives)
            return E_POINTER;
        *drives = nullptr;
        return Guarded([&] {
            auto list = NewObject<DriveCollection>();
            for (const Entry* root : store->Roots()) {
                auto drive = NewObject<DriveObject>();
                drive->name = root->name;
                drive->entries = CountBelow(*root);
                list->items.emplace_back(drive.p);
            }
            return HandOut(list, drives);
        });
    }

    HRESULT ListEntries(BSTR bstrPath, IPhoneFileEntryCollection** entries) override
    {
        if (!entries)
            return E_POINTER;
        *entries = nullptr;
        return Guarded([&]() -> HRESULT {
            const std::u16string_view path = platform::view(bstrPath);
            const std::size_t slash = path.rfind(u'\\');
            const std::u16string_view tail = slash == path.npos ? path : path.substr(slash + 1);
            const bool listing = slash != path.npos && (tail.empty() || tail.find_first_of(u"*?") != tail.npos);
            auto list = NewObject<EntryCollection>();
            const auto add = [&](const Entry& entry) {
                auto object = NewObject<FileEntryObject>();
                object->Take(entry);
                list->items.emplace_back(object.p);
            };
            if (!listing) {
                const Entry* entry = store->Find(StorePath(path));
                if (!entry)
                    return Refuse(PHONE_FS_E_NOT_FOUND, u"the phone has no entry " + Quoted(path));
                add(*entry);
                return HandOut(list, entries);
            }
            const std::u16string folderPath(path.substr(0, slash));
            const Entry* folder = store->Find(folderPath);
            if (!folder || !folder->folder)
                return Refuse(PHONE_FS_E_NO_FOLDER, u"the phone has no folder " + Quoted(folderPath));
            const std::u16string_view pattern = tail.empty() ? u"*" : tail;
            for (const Entry* child : folder->children)
                if (MatchName(pattern, child->name))
                    add(*child);
            return HandOut(list, entries);
        });
    }

    HRESULT ReadFile(BSTR path, IPhoneFileData** data) override
    {
        if (!data)
            return E_POINTER;
        *data = nullptr;
        return Guarded([&]() -> HRESULT {
            const Entry* file = nullptr;
            if (HRESULT hr = FindFile(platform::view(path), file); FAILED(hr))
                return hr;
            auto object = NewObject<FileDataObject>();
            object->bytes = file->content;
            object->time = TimeOf(file->modified);
            object->header = NewObject<FileHeaderObject>();  // valid or not, as the phone holds it
            object->header->header = file->header;
            return HandOut(object, data);
        });
    }

    HRESULT CreateFileData(IPhoneFileData** data) override
    {
        if (!data)
            return E_POINTER;
        *data = nullptr;
        return Guarded([&] { return HandOut(NewObject<FileDataObject>(), data); });
    }

    HRESULT WriteFile(BSTR bstrPath, IPhoneFileData* data) override
    {
        if (!data)
            return E_POINTER;
        return Guarded([&]() -> HRESULT {
            const std::u16string path = StorePath(platform::view(bstrPath));
            if (HRESULT hr = CheckWritable(path, false); FAILED(hr))
                return hr;
            std::vector<BYTE> bytes;
            if (HRESULT hr = FileDataObject::ContentsOf(data, bytes); FAILED(hr))
                return hr;
            CComPtr<IPhoneFileTime> time;
            CComPtr<IPhoneFileHeader> header;
            data->GetFileTime(&time);
            data->GetFileHeader(&header);
            std::optional<phone::FileTime> modified;
            if (phone::FileTime t; time && SUCCEEDED(FileDataObject::CopyTime(time, t)))
                modified = t;
            std::optional<phone::FmanHeader> fman;
            if (phone::FmanHeader h; header && SUCCEEDED(FileDataObject::CopyHeader(header, h)))
                fman = h;
            Entry& file = store->AddFile(path, std::move(bytes));
            if (modified)
                file.modified = *modified;
            if (fman)
                file.header = *fman;
            return S_OK;
        });
    }

    HRESULT CreateDirectory(BSTR bstrPath) override
    {
        return Guarded([&]() -> HRESULT {
            const std::u16string path = StorePath(platform::view(bstrPath));
            if (const Entry* there = store->Find(path); there && there->folder)
                return Refuse(PHONE_FS_E_EXISTS, u"the folder " + Quoted(path) + u" is there");
            if (HRESULT hr = CheckWritable(path, true); FAILED(hr))
                return hr;
            store->AddFolder(path);
            return S_OK;
        });
    }

    HRESULT SetAttributes(BSTR bstrPath, LONG mask) override
    {
        return Guarded([&]() -> HRESULT {
            const std::u16string path = StorePath(platform::view(bstrPath));
            Entry* entry = store->Find(path);
            if (!entry)
                return Refuse(PHONE_FS_E_NOT_FOUND, u"the phone has no entry " + Quoted(path));
            entry->flags = {(mask & PHONE_ATTRIBUTE_READONLY) != 0, (mask & PHONE_ATTRIBUTE_HIDDEN) != 0,
                            (mask & PHONE_ATTRIBUTE_SYSTEM) != 0, (mask & PHONE_ATTRIBUTE_ARCHIVE) != 0,
                            (mask & PHONE_ATTRIBUTE_COPYRIGHT) != 0};
            return S_OK;
        });
    }

    HRESULT GetChecksum(BSTR path, LONG* checksum) override
    {
        if (!checksum)
            return E_POINTER;
        return Guarded([&]() -> HRESULT {
            const Entry* file = nullptr;
            if (HRESULT hr = FindFile(platform::view(path), file); FAILED(hr))
                return hr;
            *checksum = file->content.empty() ? 0xFFFF : FileStore::ChecksumOf(*file);
            return S_OK;
        });
    }

    HRESULT DeleteFile(BSTR bstrPath) override
    {
        return Guarded([&]() -> HRESULT {
            const std::u16string path = StorePath(platform::view(bstrPath));
            if (!store->Find(path))
                return Refuse(PHONE_FS_E_NOT_FOUND, u"the phone has no entry " + Quoted(path));
            if (!store->Remove(path))
                return Refuse(E_ACCESSDENIED, u"the phone keeps " + Quoted(path) + u" (a drive or a folder that is not empty)");
            return S_OK;
        });
    }

    std::shared_ptr<FileStore> store;

private:
    HRESULT FindFile(std::u16string_view path, const Entry*& file) const
    {
        file = store->Find(StorePath(path));
        if (!file)
            return Refuse(PHONE_FS_E_NOT_FOUND, u"the phone has no file " + Quoted(path));
        if (file->folder)
            return Refuse(PHONE_FS_E_KIND, Quoted(path) + u" is a folder");
        return S_OK;
    }

    // The path is a phone path on one of the phone's drives, and no entry of the other kind
    // stands at it or on its way.
    HRESULT CheckWritable(const std::u16string& path, bool folder) const
    {
        const std::size_t slash = path.find(u'\\');
        if (slash == path.npos)
            return Refuse(E_INVALIDARG, Quoted(path) + u" is a drive, not a path on one");
        const Entry* drive = store->Find(path.substr(0, slash));
        if (!drive || drive->parent)
            return Refuse(PHONE_FS_E_NO_DRIVE, u"the phone has no drive " + Quoted(path.substr(0, slash)));
        for (std::size_t at = path.find(u'\\', slash + 1); at != path.npos; at = path.find(u'\\', at + 1))
            if (const Entry* on = store->Find(path.substr(0, at)); on && !on->folder)
                return Refuse(PHONE_FS_E_KIND, u"the file " + Quoted(path.substr(0, at)) + u" stands on the way");
        if (const Entry* there = store->Find(path); there && there->folder != folder)
            return Refuse(PHONE_FS_E_KIND, Quoted(path) + (there->folder ? u" is a folder" : u" is a file"));
        try {
            FileStore probe;
            probe.AddFolder(path);
        } catch (const std::invalid_argument&) {
            return Refuse(E_INVALIDARG, Quoted(path) + u" is no phone path");
        }
        return S_OK;
    }

    LONG m_type = PHONE_FILE_SYSTEM_FILE2;
};

// The listing of IPhoneFileSystemStructure.
struct ListingOptions {
    bool directoriesFirst = true;
    bool ascending = true;
    bool recursive = true;
    LONG filter = -1;
    std::u16string order;
    bool noSize = false, noDate = false, noCrc = false;
    LONG suppressed = 0;
};

std::u16string Extension(const std::u16string& name)
{
    const std::size_t dot = name.rfind(u'.');
    return dot == name.npos ? u"" : name.substr(dot + 1);
}

LONG AttributeBits(const Entry& e)
{
    LONG bits = (e.folder ? 0x02 : 0) | (e.flags.hidden ? 0x04 : 0) | (e.flags.system ? 0x08 : 0) |
                (e.flags.archive ? 0x10 : 0) | (e.flags.readOnly ? 0x20 : 0) | (e.flags.copyright ? 0x40 : 0);
    return bits ? bits : 0x01;
}

std::string DateText(const phone::FileTime& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned{t.year}, unsigned{t.month}, unsigned{t.day},
                  unsigned{t.hour}, unsigned{t.minute}, unsigned{t.second});
    return text;
}

class StructureObject : public CComObjectRootEx<CComMultiThreadModel>, public IPhoneFileSystemStructure {
public:
    BEGIN_COM_MAP(StructureObject)
        COM_INTERFACE_ENTRY(IPhoneFileSystemStructure)
    END_COM_MAP()

    HRESULT ListStructure(BSTR bstrPath, LONG type, LONG directoriesFirst, LONG attributeFilter, LONG ascendingOrder,
                          LONG recursive, BSTR sortingOrder, BSTR suppressedFields, LONG suppressedAttributes,
                          IXMLDOMDocument2* document) override
    {
        if (!document)
            return E_POINTER;
        return Guarded([&]() -> HRESULT {
            std::u16string directory(platform::view(bstrPath));
            std::u16string pattern = u"*";
            if (const std::size_t slash = directory.rfind(u'\\'); slash != directory.npos) {
                if (directory.size() > slash + 1)
                    pattern = directory.substr(slash + 1);
                directory.resize(slash + 1);
            }
            ListingOptions options;
            options.directoriesFirst = directoriesFirst != 0;
            options.ascending = ascendingOrder != 0;
            options.recursive = recursive != 0;
            options.filter = attributeFilter;
            options.order = platform::view(sortingOrder);
            const std::u16string_view fields = platform::view(suppressedFields);
            options.noSize = fields.find(u"Size,") != fields.npos;
            options.noDate = fields.find(u"Date,") != fields.npos;
            options.noCrc = fields.find(u"CRC,") != fields.npos;
            options.suppressed = suppressedAttributes;
            m_document = document;
            CComPtr<IXMLDOMElement> drive = Element(u"Drive");
            SetText(drive, u"directory", directory);
            SetText(drive, u"filesystem", platform::utf8_to_wide(std::to_string(type)));
            CComPtr<IXMLDOMElement> contains = Element(u"Contains");
            Append(drive, contains);
            if (const Entry* folder = store->Find(StorePath(directory)); folder && folder->folder)
                List(*folder, pattern, options, contains);
            CComPtr<IXMLDOMNode> added;
            Check(document->appendChild(drive, &added));
            m_document = nullptr;
            return S_OK;
        });
    }

    std::shared_ptr<FileStore> store;

private:
    static void Check(HRESULT hr)
    {
        if (FAILED(hr))
            throw std::runtime_error("DOM");
    }
    CComPtr<IXMLDOMElement> Element(const char16_t* name)
    {
        CComPtr<IXMLDOMElement> element;
        Check(m_document->createElement(CComBSTR(name), &element));
        return element;
    }
    static void SetText(IXMLDOMElement* element, const char16_t* name, const std::u16string& value)
    {
        Check(element->setAttribute(CComBSTR(name), CComVariant(value.c_str())));
    }
    static void Append(IXMLDOMNode* parent, IXMLDOMNode* child)
    {
        CComPtr<IXMLDOMNode> added;
        Check(parent->appendChild(child, &added));
    }

    void List(const Entry& folder, const std::u16string& pattern, const ListingOptions& options, IXMLDOMElement* contains)
    {
        std::vector<const Entry*> chosen;
        for (const Entry* child : folder.children)
            if ((options.filter == -1 || (AttributeBits(*child) & options.filter)) && (child->folder || MatchName(pattern, child->name)))
                chosen.push_back(child);
        const auto key = [&](const Entry* a, const Entry* b) {
            if (options.order == u"Size" && a->content.size() != b->content.size())
                return a->content.size() < b->content.size();
            if (options.order == u"Date") {
                const auto ta = DateText(a->modified), tb = DateText(b->modified);
                if (ta != tb)
                    return ta < tb;
            }
            if (options.order == u"Extension") {
                const auto ea = Extension(a->name), eb = Extension(b->name);
                if (ea != eb)
                    return ea < eb;
            }
            return a->name < b->name;
        };
        std::stable_sort(chosen.begin(), chosen.end(), [&](const Entry* a, const Entry* b) {
            if (options.directoriesFirst && a->folder != b->folder)
                return a->folder;
            return options.ascending ? key(a, b) : key(b, a);
        });
        for (const Entry* entry : chosen) {
            CComPtr<IXMLDOMElement> element = Element(entry->folder ? u"Directory" : u"File");
            SetText(element, u"name", entry->name);
            if (!entry->folder && !options.noSize)
                SetText(element, u"size", platform::utf8_to_wide(std::to_string(entry->content.size())));
            if (!options.noDate)
                SetText(element, u"date", platform::utf8_to_wide(DateText(entry->modified)));
            if (!entry->folder && !options.noCrc)
                SetText(element, u"crc",
                        platform::utf8_to_wide(std::to_string(entry->content.empty() ? 0xFFFF : FileStore::ChecksumOf(*entry))));
            if (const std::u16string words = AttributeWords(*entry, options.suppressed); !words.empty())
                SetText(element, u"attributes", words);
            if (entry->folder) {
                CComPtr<IXMLDOMElement> inner = Element(u"Contains");
                Append(element, inner);
                if (options.recursive)
                    List(*entry, pattern, options, inner);
            }
            Append(contains, element);
        }
    }

    static std::u16string AttributeWords(const Entry& e, LONG suppressed)
    {
        const std::pair<LONG, const char16_t*> words[] = {{0x02, u"Directory"}, {0x04, u"Hidden"},   {0x08, u"System"},
                                                          {0x10, u"Archive"},   {0x20, u"ReadOnly"}, {0x40, u"Copyright"}};
        std::u16string text;
        const LONG bits = AttributeBits(e);
        for (const auto& [bit, word] : words)
            if ((bits & bit) && !(suppressed & bit))
                text += (text.empty() ? u"" : u" ") + std::u16string(word);
        return text;
    }

    IXMLDOMDocument2* m_document = nullptr;
};

}  // namespace

CComPtr<IPhoneFileSystemService> PhoneFileSystemService::Create(std::shared_ptr<phone::HostPort> phone)
{
    CComObject<PhoneFileSystemService>* service = nullptr;
    if (!phone || !phone->Files() || FAILED(CComObject<PhoneFileSystemService>::CreateInstance(&service)))
        return nullptr;
    CComPtr<IPhoneFileSystemService> held(service);
    service->m_phone = std::move(phone);
    return held;
}

HRESULT PhoneFileSystemService::GetFileSystem(IPhoneFileSystem** fileSystem)
{
    if (!fileSystem)
        return E_POINTER;
    *fileSystem = nullptr;
    return Guarded([&] {
        auto object = NewObject<FileSystemObject>();
        object->store = m_phone->Files();
        return HandOut(object, fileSystem);
    });
}

HRESULT PhoneFileSystemService::GetFileSystemStructure(IPhoneFileSystemStructure** structure)
{
    if (!structure)
        return E_POINTER;
    *structure = nullptr;
    return Guarded([&] {
        auto object = NewObject<StructureObject>();
        object->store = m_phone->Files();
        return HandOut(object, structure);
    });
}

}  // namespace host
