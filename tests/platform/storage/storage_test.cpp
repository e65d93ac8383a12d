// The rules of compound files as our storage tree keeps them: names, modes, sharing, lifetimes.
#include <thread>

#include "storage_test_util.h"

namespace {

using namespace storage_test;

// Holds one in-memory root storage that the tests build on. Googletest constructs a new fixture
// for each test, so elements created in one test never show up in another and the element counts
// below can be exact.
class StorageTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, which is why the bodies use root
    // without checking it first.
    void SetUp() override { ASSERT_EQ(StgCreateMemoryStorage(&root), S_OK); }

    // Creates a storage directly below the root and hands back the pointer that keeps it open. The
    // check is EXPECT because ASSERT needs a void function, so after a failure the caller gets
    // whatever the pointer then holds. A caller that drops the result closes the storage at the
    // end of that statement but leaves the element in the tree.
    CComPtr<IStorage> sub_storage(const OLECHAR* name, DWORD mode = kCreateWrite)
    {
        CComPtr<IStorage> storage;
        EXPECT_EQ(root->CreateStorage(name, mode, 0, 0, &storage), S_OK);
        return storage;
    }

    CComPtr<IStorage> root;
};

TEST_F(StorageTest, ValidNamesAreKeptAsGiven)
{
    // The second name has 31 UTF-16 units, the longest length accepted here; the test below shows
    // 32 being refused. The others cover spaces, letters outside ASCII, a surrogate pair and a
    // leading control character.
    const std::u16string names[] = {
        u"a",
        std::u16string(31, u'x'),
        u"Contacts 1.0",
        u"Grüße",
        u"日本語テキスト",
        u"\U0001F4F1phone",  // a surrogate pair
        u"\u0005SummaryInformation",
        u"File2FilesFile12",
    };
    for (const auto& name : names) {
        SCOPED_TRACE(platform::wide_to_utf8(name));
        CComPtr<IStream> stream;
        ASSERT_EQ(root->CreateStream(name.c_str(), kCreateWrite, 0, 0, &stream), S_OK);
        STATSTG stat{};
        ASSERT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
        EXPECT_EQ(std::u16string(stat.pwcsName), name);
        // Stat with STATFLAG_DEFAULT allocates the name with the COM task allocator, and the
        // caller has to free it.
        CoTaskMemFree(stat.pwcsName);
    }
    // The streams are closed after each round but remain as elements, so an equal count shows that
    // no name replaced another.
    EXPECT_EQ(list_elements(root).size(), std::size(names));
}

TEST_F(StorageTest, InvalidNamesAreRefusedEverywhere)
{
    // Gives RenameElement and MoveElementTo a source that exists, so the invalid new name is what
    // makes them fail.
    write_stream(root, u"existing", bytes_of("x"));
    // The empty name, one unit more than the accepted 31, the four forbidden characters and two
    // halves of surrogate pairs.
    const std::u16string names[] = {
        u"",
        std::u16string(32, u'x'),
        u"a/b",
        u"a\\b",
        u"a:b",
        u"a!b",
        u"\xD83D" u"x",  // a high surrogate alone
        u"x\xDC00",      // a low surrogate alone
    };
    for (const auto& name : names) {
        SCOPED_TRACE(platform::wide_to_utf8(name));
        const OLECHAR* n = name.c_str();
        CComPtr<IStream> stream;
        CComPtr<IStorage> storage;
        EXPECT_EQ(root->CreateStream(n, kCreateWrite, 0, 0, &stream), STG_E_INVALIDNAME);
        // None of these names exists in the root, yet the answer is not STG_E_FILENOTFOUND: the
        // name is judged before it is looked up. DestroyElement below follows the same rule.
        EXPECT_EQ(root->OpenStream(n, nullptr, kOpenWrite, 0, &stream), STG_E_INVALIDNAME);
        EXPECT_EQ(root->CreateStorage(n, kCreateWrite, 0, 0, &storage), STG_E_INVALIDNAME);
        EXPECT_EQ(root->OpenStorage(n, nullptr, kOpenWrite, nullptr, 0, &storage), STG_E_INVALIDNAME);
        EXPECT_EQ(root->DestroyElement(n), STG_E_INVALIDNAME);
        EXPECT_EQ(root->RenameElement(u"existing", n), STG_E_INVALIDNAME);
        EXPECT_EQ(root->MoveElementTo(u"existing", root, n, STGMOVE_COPY), STG_E_INVALIDNAME);
    }
    // Only "existing" is left, so the refused creates, renames and copies added nothing and did
    // not remove their source.
    EXPECT_EQ(list_elements(root).size(), 1u);
}

TEST_F(StorageTest, NullPointersAreRefused)
{
    CComPtr<IStream> stream;
    CComPtr<IStorage> storage;
    EXPECT_EQ(root->CreateStream(nullptr, kCreateWrite, 0, 0, &stream), STG_E_INVALIDPOINTER);
    EXPECT_EQ(root->CreateStream(u"s", kCreateWrite, 0, 0, nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(root->OpenStream(nullptr, nullptr, kOpenWrite, 0, &stream), STG_E_INVALIDPOINTER);
    // No element "s" exists at this point, so STG_E_INVALIDPOINTER rather than STG_E_FILENOTFOUND
    // shows that the pointers are checked before the lookup. The same holds for OpenStorage and
    // MoveElementTo below.
    EXPECT_EQ(root->OpenStream(u"s", nullptr, kOpenWrite, 0, nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(root->CreateStorage(nullptr, kCreateWrite, 0, 0, &storage), STG_E_INVALIDPOINTER);
    EXPECT_EQ(root->CreateStorage(u"s", kCreateWrite, 0, 0, nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(root->OpenStorage(nullptr, nullptr, kOpenWrite, nullptr, 0, &storage), STG_E_INVALIDPOINTER);
    EXPECT_EQ(root->OpenStorage(u"s", nullptr, kOpenWrite, nullptr, 0, nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(root->DestroyElement(nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(root->RenameElement(nullptr, u"b"), STG_E_INVALIDPOINTER);
    EXPECT_EQ(root->EnumElements(0, nullptr, 0, nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(root->Stat(nullptr, STATFLAG_DEFAULT), STG_E_INVALIDPOINTER);
    EXPECT_EQ(root->CopyTo(0, nullptr, nullptr, nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(root->MoveElementTo(u"s", nullptr, u"t", STGMOVE_MOVE), STG_E_INVALIDPOINTER);
    EXPECT_EQ(StgCreateMemoryStorage(nullptr), STG_E_INVALIDPOINTER);
    // QueryInterface belongs to IUnknown and answers with the general E_POINTER, not with a
    // storage error code.
    EXPECT_EQ(root->QueryInterface(IID_IStorage, nullptr), E_POINTER);
}

TEST_F(StorageTest, NamesCompareCaseInsensitivelyAndKeepTheirCase)
{
    ASSERT_EQ(write_stream(root, u"Contacts", bytes_of("abc")), S_OK);
    ASSERT_EQ(write_stream(root, u"Äpfel", bytes_of("def")), S_OK);
    EXPECT_EQ(read_stream(root, u"CONTACTS"), bytes_of("abc"));
    // Case folding has to cover letters outside ASCII too: "ä" finds "Ä".
    EXPECT_EQ(read_stream(root, u"äPFEL"), bytes_of("def"));

    CComPtr<IStream> stream;
    CComPtr<IStorage> storage;
    // kOpenWrite carries no STGM_CREATE, so a name that differs only in case is reported as a
    // collision. With kCreateWrite the call would replace the element instead.
    EXPECT_EQ(root->CreateStream(u"contacts", kOpenWrite, 0, 0, &stream), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(root->CreateStorage(u"CONTACTS", kOpenWrite, 0, 0, &storage), STG_E_FILEALREADYEXISTS);
    auto elements = list_elements(root);
    ASSERT_EQ(elements.size(), 2u);
    // Shorter names sort first: "Äpfel" has 5 characters and "Contacts" has 8, although "C" comes
    // before "Ä" by character value.
    EXPECT_EQ(elements[0].first, u"Äpfel");
    EXPECT_EQ(elements[1].first, u"Contacts");

    EXPECT_EQ(root->DestroyElement(u"cOnTaCtS"), S_OK);
    EXPECT_EQ(list_elements(root).size(), 1u);
}

// One access mode and the results it must give. Streams and storages share the expectations, so a
// row is checked with four calls.
struct ModeCase {
    const char* what;
    DWORD mode;
    HRESULT create;  // CreateStream and CreateStorage of a new name
    HRESULT open;    // OpenStream and OpenStorage of an existing one
};

TEST_F(StorageTest, ChildModesFollowCompoundFileRules)
{
    // STGM_CREATE (0x1000) is valid when creating but refused when opening. STGM_READ is 0, so the
    // plain read mode is just the exclusive share flag 0x10. Access values 0, 1 and 2 mean read,
    // write and read-write, which leaves 3 without a meaning.
    const ModeCase cases[] = {
        {"create, read-write, exclusive (0x1012)", kCreateWrite, S_OK, STG_E_INVALIDFLAG},
        {"create, write, exclusive (0x1011)", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, S_OK, STG_E_INVALIDFLAG},
        {"read, exclusive (0x10)", kOpenRead, S_OK, S_OK},
        {"read-write, exclusive (0x12)", kOpenWrite, S_OK, S_OK},
        {"no share mode", STGM_READWRITE, STG_E_INVALIDFLAG, STG_E_INVALIDFLAG},
        {"deny write", STGM_READWRITE | STGM_SHARE_DENY_WRITE, STG_E_INVALIDFLAG, STG_E_INVALIDFLAG},
        {"deny none", STGM_READ | STGM_SHARE_DENY_NONE, STG_E_INVALIDFLAG, STG_E_INVALIDFLAG},
        {"access 3", 3 | STGM_SHARE_EXCLUSIVE, STG_E_INVALIDFLAG, STG_E_INVALIDFLAG},
        {"transacted", kOpenWrite | STGM_TRANSACTED, STG_E_INVALIDFLAG, STG_E_INVALIDFLAG},
        {"delete on release", kOpenWrite | STGM_DELETEONRELEASE, STG_E_INVALIDFLAG, STG_E_INVALIDFLAG},
        {"priority", kOpenRead | STGM_PRIORITY, STG_E_INVALIDFLAG, STG_E_INVALIDFLAG},
        {"convert", kOpenWrite | STGM_CONVERT, STG_E_INVALIDFLAG, STG_E_INVALIDFLAG},
    };
    ASSERT_EQ(write_stream(root, u"stream", {}), S_OK);
    // The returned pointer is dropped at once, which closes the storage. Were it kept, the
    // OpenStorage calls in the loop would fail with STG_E_ACCESSDENIED instead of the result in
    // the table.
    sub_storage(u"storage");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that "stream" and "storage" are closed again before the next
        // row opens them.
        CComPtr<IStream> created, opened;
        CComPtr<IStorage> createdStorage, openedStorage;
        EXPECT_EQ(root->CreateStream(u"new stream", c.mode, 0, 0, &created), c.create);
        EXPECT_EQ(root->CreateStorage(u"new storage", c.mode, 0, 0, &createdStorage), c.create);
        EXPECT_EQ(root->OpenStream(u"stream", nullptr, c.mode, 0, &opened), c.open);
        EXPECT_EQ(root->OpenStorage(u"storage", nullptr, c.mode, nullptr, 0, &openedStorage), c.open);
        created.Release();
        createdStorage.Release();
        // The next row must find both names unused, because the accepted modes without STGM_CREATE
        // would otherwise give STG_E_FILEALREADYEXISTS. The results are ignored since a refused
        // mode has left nothing to destroy.
        root->DestroyElement(u"new stream");
        root->DestroyElement(u"new storage");
    }
}

TEST_F(StorageTest, AccessModesAreHonoured)
{
    CComPtr<IStream> readOnly, writeOnly;
    ASSERT_EQ(write_stream(root, u"data", bytes_of("abc")), S_OK);
    ASSERT_EQ(root->OpenStream(u"data", nullptr, kOpenRead, 0, &readOnly), S_OK);
    // Starts at a value other than zero so that the check below proves the refused Write sets the
    // count itself.
    ULONG count = 7;
    EXPECT_EQ(readOnly->Write("x", 1, &count), STG_E_ACCESSDENIED);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(readOnly->SetSize(ULARGE_INTEGER{{0, 0}}), STG_E_ACCESSDENIED);
    char buffer[4] = {};
    // Asking for 4 bytes of a 3-byte stream still succeeds; the count is the only sign of the
    // short read.
    EXPECT_EQ(readOnly->Read(buffer, 4, &count), S_OK);
    EXPECT_EQ(count, 3u);
    readOnly.Release();

    // The mode the items use for backup (0x1011) writes but does not read.
    ASSERT_EQ(root->CreateStream(u"backup", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &writeOnly), S_OK);
    EXPECT_EQ(writeOnly->Write("xyz", 3, &count), S_OK);
    EXPECT_EQ(writeOnly->Read(buffer, 3, &count), STG_E_ACCESSDENIED);
    CComPtr<IStream> other;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &other), S_OK);
    // CopyTo reads from the stream it is called on, so a write-only source is refused even though
    // the target could take the bytes.
    EXPECT_EQ(writeOnly->CopyTo(other, ULARGE_INTEGER{{3, 0}}, nullptr, nullptr), STG_E_ACCESSDENIED);
    writeOnly.Release();

    // A storage opened for reading: nothing in it changes, and nothing opens below it with more access.
    {
        // The block closes "sub" and "deeper" at its end. The storage can only be opened again for
        // reading once this exclusive pointer is gone.
        CComPtr<IStorage> sub = sub_storage(u"sub");
        ASSERT_EQ(write_stream(sub, u"inner", bytes_of("123")), S_OK);
        CComPtr<IStorage> deeper;
        ASSERT_EQ(sub->CreateStorage(u"deeper", kCreateWrite, 0, 0, &deeper), S_OK);
    }
    CComPtr<IStorage> reader;
    ASSERT_EQ(root->OpenStorage(u"sub", nullptr, kOpenRead, nullptr, 0, &reader), S_OK);
    CComPtr<IStream> stream;
    CComPtr<IStorage> storage;
    EXPECT_EQ(reader->CreateStream(u"new", kCreateWrite, 0, 0, &stream), STG_E_ACCESSDENIED);
    EXPECT_EQ(reader->CreateStorage(u"new", kCreateWrite, 0, 0, &storage), STG_E_ACCESSDENIED);
    // kOpenWrite is a valid mode and "inner" is closed, so the refusal comes from the read-only
    // parent.
    EXPECT_EQ(reader->OpenStream(u"inner", nullptr, kOpenWrite, 0, &stream), STG_E_ACCESSDENIED);
    EXPECT_EQ(reader->OpenStorage(u"deeper", nullptr, kOpenWrite, nullptr, 0, &storage), STG_E_ACCESSDENIED);
    EXPECT_EQ(reader->DestroyElement(u"inner"), STG_E_ACCESSDENIED);
    EXPECT_EQ(reader->RenameElement(u"inner", u"other"), STG_E_ACCESSDENIED);
    EXPECT_EQ(reader->SetClass(CLSID_NULL), STG_E_ACCESSDENIED);
    EXPECT_EQ(reader->SetStateBits(1, 1), STG_E_ACCESSDENIED);
    // Access is refused even with three null times, that is, when the call would have nothing to
    // change.
    EXPECT_EQ(reader->SetElementTimes(u"inner", nullptr, nullptr, nullptr), STG_E_ACCESSDENIED);
    // A move takes the element out of its source, so the source storage needs write access even
    // when the target has it.
    EXPECT_EQ(reader->MoveElementTo(u"inner", root, u"moved", STGMOVE_MOVE), STG_E_ACCESSDENIED);
    EXPECT_EQ(read_stream(reader, u"inner"), bytes_of("123"));
    // Commit is allowed on a read-only storage, unlike the calls above that change something.
    EXPECT_EQ(reader->Commit(STGC_DEFAULT), S_OK);
}

TEST_F(StorageTest, AnOpenElementCannotBeOpenedAgain)
{
    CComPtr<IStream> first, second;
    ASSERT_EQ(root->CreateStream(u"s", kCreateWrite, 0, 0, &first), S_OK);
    EXPECT_EQ(root->OpenStream(u"s", nullptr, kOpenRead, 0, &second), STG_E_ACCESSDENIED);
    // STGM_CREATE does not get around the exclusive open: an element that is itself open cannot be
    // replaced. DestroyElement is different and succeeds on an open element, as a later test
    // shows.
    EXPECT_EQ(root->CreateStream(u"s", kCreateWrite, 0, 0, &second), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->RenameElement(u"s", u"t"), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->MoveElementTo(u"s", root, u"t", STGMOVE_MOVE), STG_E_ACCESSDENIED);

    // A clone keeps the stream open after the original is released.
    CComPtr<IStream> clone;
    ASSERT_EQ(first->Clone(&clone), S_OK);
    first.Release();
    EXPECT_EQ(root->OpenStream(u"s", nullptr, kOpenRead, 0, &second), STG_E_ACCESSDENIED);
    clone.Release();
    EXPECT_EQ(root->OpenStream(u"s", nullptr, kOpenRead, 0, &second), S_OK);

    CComPtr<IStorage> storage = sub_storage(u"dir"), again;
    EXPECT_EQ(root->OpenStorage(u"dir", nullptr, kOpenRead, nullptr, 0, &again), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->CreateStorage(u"dir", kCreateWrite, 0, 0, &again), STG_E_ACCESSDENIED);
    storage.Release();
    EXPECT_EQ(root->OpenStorage(u"dir", nullptr, kOpenRead, nullptr, 0, &again), S_OK);
}

TEST_F(StorageTest, MissingElementsAreNotFound)
{
    ASSERT_EQ(write_stream(root, u"stream", {}), S_OK);
    sub_storage(u"storage");
    CComPtr<IStream> stream;
    CComPtr<IStorage> storage;
    EXPECT_EQ(root->OpenStream(u"missing", nullptr, kOpenRead, 0, &stream), STG_E_FILENOTFOUND);
    EXPECT_EQ(stream.p, nullptr);
    EXPECT_EQ(root->OpenStorage(u"missing", nullptr, kOpenRead, nullptr, 0, &storage), STG_E_FILENOTFOUND);
    // An element of the other type counts as missing: opening a storage as a stream, or a stream
    // as a storage, gives the same error as an unknown name.
    EXPECT_EQ(root->OpenStream(u"storage", nullptr, kOpenRead, 0, &stream), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->OpenStorage(u"stream", nullptr, kOpenRead, nullptr, 0, &storage), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->DestroyElement(u"missing"), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->RenameElement(u"missing", u"other"), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->SetElementTimes(u"missing", nullptr, nullptr, nullptr), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->MoveElementTo(u"missing", root, u"other", STGMOVE_COPY), STG_E_FILENOTFOUND);
}

TEST_F(StorageTest, CreateReplacesOnlyWithStgmCreate)
{
    ASSERT_EQ(write_stream(root, u"item", bytes_of("old contents")), S_OK);
    CComPtr<IStream> stream;
    EXPECT_EQ(root->CreateStream(u"item", kOpenWrite, 0, 0, &stream), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(read_stream(root, u"item"), bytes_of("old contents"));
    // Replacing leaves a new, empty stream. Nothing of the old contents may remain, even though no
    // byte is written here.
    ASSERT_EQ(root->CreateStream(u"item", kCreateWrite, 0, 0, &stream), S_OK);
    stream.Release();
    EXPECT_EQ(read_stream(root, u"item"), std::vector<BYTE>{});

    // Either type replaces the other.
    CComPtr<IStorage> storage;
    ASSERT_EQ(root->CreateStorage(u"item", kCreateWrite, 0, 0, &storage), S_OK);
    storage.Release();
    // The extra parentheses keep the commas in the template arguments and braces from splitting
    // the macro's arguments.
    EXPECT_EQ((list_elements(root)), (std::vector<std::pair<std::u16string, DWORD>>{{u"item", STGTY_STORAGE}}));
    ASSERT_EQ(write_stream(root, u"ITEM", bytes_of("new")), S_OK);
    // The replacement brings its own spelling, so the list shows "ITEM" and not the "item" it took
    // the place of.
    EXPECT_EQ((list_elements(root)), (std::vector<std::pair<std::u16string, DWORD>>{{u"ITEM", STGTY_STREAM}}));
}

TEST_F(StorageTest, DestroyedElementsRevertTheirOpenObjects)
{
    CComPtr<IStream> stream;
    ASSERT_EQ(root->CreateStream(u"s", kCreateWrite, 0, 0, &stream), S_OK);
    ASSERT_EQ(stream->Write("abc", 3, nullptr), S_OK);
    // Destroying works although the stream is still open. The object stays valid to call, but from
    // now on its methods answer STG_E_REVERTED.
    ASSERT_EQ(root->DestroyElement(u"s"), S_OK);
    char buffer[3];
    STATSTG stat{};
    EXPECT_EQ(stream->Write("abc", 3, nullptr), STG_E_REVERTED);
    EXPECT_EQ(stream->Read(buffer, 3, nullptr), STG_E_REVERTED);
    EXPECT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), STG_E_REVERTED);
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), STG_E_REVERTED);
    EXPECT_TRUE(list_elements(root).empty());
    // A new element of the same name is a different one.
    CComPtr<IStream> fresh;
    // kOpenWrite has no STGM_CREATE, so success here shows that the name is really free again.
    ASSERT_EQ(root->CreateStream(u"s", kOpenWrite, 0, 0, &fresh), S_OK);
    // The old object is tied to the element it was opened on, not to the name, so it must not
    // write into the new stream.
    EXPECT_EQ(stream->Write("abc", 3, nullptr), STG_E_REVERTED);

    // Destroying a storage reverts everything open below it.
    CComPtr<IStorage> outer = sub_storage(u"outer"), inner;
    CComPtr<IStream> deep;
    ASSERT_EQ(outer->CreateStorage(u"inner", kCreateWrite, 0, 0, &inner), S_OK);
    ASSERT_EQ(inner->CreateStream(u"deep", kCreateWrite, 0, 0, &deep), S_OK);
    // "outer" holds "inner", which holds "deep". Destroying the top one has to reach the objects
    // open at all three levels.
    ASSERT_EQ(root->DestroyElement(u"outer"), S_OK);
    CComPtr<IStream> refused;
    EXPECT_EQ(outer->CreateStream(u"x", kCreateWrite, 0, 0, &refused), STG_E_REVERTED);
    EXPECT_EQ(inner->Stat(&stat, STATFLAG_NONAME), STG_E_REVERTED);
    EXPECT_EQ(deep->Write("x", 1, nullptr), STG_E_REVERTED);
}

TEST_F(StorageTest, ReplacingAClosedStorageRevertsWhatIsStillOpenBelowIt)
{
    CComPtr<IStream> deep;
    {
        // Only "outer" is closed at the end of the block; "deep" stays open below it. That is
        // enough for STGM_CREATE to replace "outer", because an open descendant does not block it
        // the way an open "outer" would.
        CComPtr<IStorage> outer = sub_storage(u"outer");
        ASSERT_EQ(outer->CreateStream(u"deep", kCreateWrite, 0, 0, &deep), S_OK);
    }
    CComPtr<IStorage> replacement;
    ASSERT_EQ(root->CreateStorage(u"outer", kCreateWrite, 0, 0, &replacement), S_OK);
    EXPECT_EQ(deep->Write("x", 1, nullptr), STG_E_REVERTED);
    EXPECT_TRUE(list_elements(replacement).empty());
}

TEST_F(StorageTest, ReleasingTheRootRevertsItsOpenElements)
{
    CComPtr<IStorage> sub = sub_storage(u"sub");
    CComPtr<IStream> stream;
    ASSERT_EQ(sub->CreateStream(u"s", kCreateWrite, 0, 0, &stream), S_OK);
    // An open child does not keep the tree usable. Once the fixture's root pointer is released,
    // objects at both levels below it are reverted.
    root.Release();
    EXPECT_EQ(stream->Write("x", 1, nullptr), STG_E_REVERTED);
    EXPECT_EQ(sub->DestroyElement(u"s"), STG_E_REVERTED);
}

TEST_F(StorageTest, EnumerationListsNamesTypesAndSizesInCompoundFileOrder)
{
    ASSERT_EQ(write_stream(root, u"bb", pattern(5000, 1)), S_OK);
    ASSERT_EQ(write_stream(root, u"c", bytes_of("12")), S_OK);
    constexpr CLSID clsid = platform::make_guid("{7A451F58-1992-481A-97D1-301D5CF5F3CD}");
    // The temporary storage lives until the end of the statement, so SetClass runs while it is
    // open and it is closed right after.
    ASSERT_EQ(sub_storage(u"Sub")->SetClass(clsid), S_OK);
    ASSERT_EQ(write_stream(root, u"A", {}), S_OK);

    CComPtr<IEnumSTATSTG> e;
    ASSERT_EQ(root->EnumElements(0, nullptr, 0, &e), S_OK);
    ASSERT_EQ(write_stream(root, u"later", {}), S_OK);  // not in the snapshot
    STATSTG stats[5] = {};
    ULONG fetched = 0;
    // Five entries are asked for and four exist, so the result is S_FALSE with four valid entries.
    // The count, not the result, tells how many names have to be freed.
    EXPECT_EQ(e->Next(5, stats, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 4u);
    // Shorter names first, then by upper-case characters.
    const std::u16string names[] = {u"A", u"c", u"bb", u"Sub"};
    const DWORD types[] = {STGTY_STREAM, STGTY_STREAM, STGTY_STREAM, STGTY_STORAGE};
    const ULONGLONG sizes[] = {0, 2, 5000, 0};
    for (ULONG i = 0; i < fetched; ++i) {
        EXPECT_EQ(std::u16string(stats[i].pwcsName), names[i]);
        EXPECT_EQ(stats[i].type, types[i]);
        EXPECT_EQ(stats[i].cbSize.QuadPart, sizes[i]);
        CoTaskMemFree(stats[i].pwcsName);
    }
    EXPECT_EQ(stats[3].clsid, clsid);

    // The count pointer may be null when one entry is asked for, since the result alone then tells
    // whether it was filled in.
    EXPECT_EQ(e->Next(1, stats, nullptr), S_FALSE);
    EXPECT_EQ(e->Reset(), S_OK);
    // Skips "A" and "c". The clone takes over this position, so its first entry is "bb".
    EXPECT_EQ(e->Skip(2), S_OK);
    CComPtr<IEnumSTATSTG> clone;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    ASSERT_EQ(clone->Next(1, stats, nullptr), S_OK);
    EXPECT_EQ(std::u16string(stats[0].pwcsName), u"bb");
    CoTaskMemFree(stats[0].pwcsName);
    // The enumerator stands at position 2 of 4, so only two entries are left and skipping three
    // falls short.
    EXPECT_EQ(e->Skip(3), S_FALSE);
    // With more than one entry and no count pointer the caller could not tell how many were filled
    // in, so the call is refused.
    EXPECT_EQ(e->Next(2, stats, nullptr), STG_E_INVALIDPOINTER);
    CComPtr<IEnumSTATSTG> refused;
    EXPECT_EQ(root->EnumElements(1, nullptr, 0, &refused), STG_E_INVALIDPARAMETER);
}

TEST_F(StorageTest, RenameMovesTheElementToItsNewName)
{
    ASSERT_EQ(write_stream(root, u"old", bytes_of("abc")), S_OK);
    ASSERT_EQ(write_stream(root, u"taken", {}), S_OK);
    EXPECT_EQ(root->RenameElement(u"old", u"TAKEN"), STG_E_FILEALREADYEXISTS);
    ASSERT_EQ(root->RenameElement(u"old", u"new"), S_OK);
    EXPECT_EQ(read_stream(root, u"new"), bytes_of("abc"));
    CComPtr<IStream> stream;
    EXPECT_EQ(root->OpenStream(u"old", nullptr, kOpenRead, 0, &stream), STG_E_FILENOTFOUND);
    // The new name equals the old one under case folding, so the collision check must not count
    // the element as its own rival.
    ASSERT_EQ(root->RenameElement(u"new", u"NEW"), S_OK);  // a change of case only
    EXPECT_EQ((list_elements(root)),
              (std::vector<std::pair<std::u16string, DWORD>>{{u"NEW", STGTY_STREAM}, {u"taken", STGTY_STREAM}}));
}

TEST_F(StorageTest, StatReportsClassStateBitsTimesAndMode)
{
    CComPtr<IStorage> sub = sub_storage(u"sub");
    constexpr CLSID clsid = platform::make_guid("{00020906-0000-0000-C000-000000000046}");
    ASSERT_EQ(sub->SetClass(clsid), S_OK);
    ASSERT_EQ(sub->SetStateBits(0xF0F0, 0xFFFF), S_OK);
    // Only bits in the mask change. The first call leaves 0xF0F0; this one clears the low byte and
    // sets 0x0F in it, giving 0xF000 | 0x000F = 0xF00F.
    ASSERT_EQ(sub->SetStateBits(0x000F, 0x00FF), S_OK);
    const FILETIME created{0x11111111, 0x01D00000}, modified{0x22222222, 0x01D90000};
    // Times are set through the parent while "sub" is open, and the Stat on the open object below
    // has to show them.
    ASSERT_EQ(root->SetElementTimes(u"sub", &created, nullptr, &modified), S_OK);

    STATSTG stat{};
    ASSERT_EQ(sub->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(std::u16string(stat.pwcsName), u"sub");
    CoTaskMemFree(stat.pwcsName);
    EXPECT_EQ(stat.type, DWORD{STGTY_STORAGE});
    EXPECT_EQ(stat.clsid, clsid);
    EXPECT_EQ(stat.grfStateBits, 0xF00Fu);
    EXPECT_EQ(stat.grfMode, kCreateWrite);
    EXPECT_EQ(stat.ctime.dwLowDateTime, created.dwLowDateTime);
    EXPECT_EQ(stat.mtime.dwHighDateTime, modified.dwHighDateTime);
    EXPECT_EQ(sub->Stat(&stat, 2), STG_E_INVALIDFLAG);

    // A null name addresses the storage itself. The high half of the modification time goes from
    // 0x01D90000 to 0x01D00000, so the check below can see the change.
    ASSERT_EQ(sub->SetElementTimes(nullptr, nullptr, nullptr, &created), S_OK);  // the storage itself
    ASSERT_EQ(sub->Stat(&stat, STATFLAG_NONAME), S_OK);
    // STATFLAG_NONAME leaves the name null, so there is nothing to free.
    EXPECT_EQ(stat.pwcsName, nullptr);
    EXPECT_EQ(stat.mtime.dwHighDateTime, created.dwHighDateTime);
}

TEST_F(StorageTest, CopyToCopiesTheTreeWithItsExclusions)
{
    {
        CComPtr<IStorage> sub = sub_storage(u"sub"), inner;
        ASSERT_EQ(write_stream(root, u"top", bytes_of("top")), S_OK);
        ASSERT_EQ(write_stream(root, u"skipped", bytes_of("no")), S_OK);
        ASSERT_EQ(write_stream(sub, u"leaf", pattern(6000, 3)), S_OK);
        ASSERT_EQ(sub->CreateStorage(u"inner", kCreateWrite, 0, 0, &inner), S_OK);
        ASSERT_EQ(inner->SetClass(platform::make_guid("{7A451F58-1992-481A-97D1-301D5CF5F3CD}")), S_OK);
    }
    CComPtr<IStorage> copy;
    ASSERT_EQ(StgCreateMemoryStorage(&copy), S_OK);
    // The copy already holds a "top", which CopyTo has to replace with the one from the source.
    ASSERT_EQ(write_stream(copy, u"top", bytes_of("replaced")), S_OK);
    // Exclusions ignore case as well: "SKIPPED" keeps out "skipped". The list ends with a null
    // pointer and holds pointers to mutable characters, hence the local array instead of a
    // literal.
    OLECHAR skipped[] = u"SKIPPED";
    OLECHAR* exclude[] = {skipped, nullptr};
    ASSERT_EQ(root->CopyTo(0, nullptr, exclude, copy), S_OK);
    EXPECT_EQ((list_elements(copy)),
              (std::vector<std::pair<std::u16string, DWORD>>{{u"sub", STGTY_STORAGE}, {u"top", STGTY_STREAM}}));
    EXPECT_EQ(read_stream(copy, u"top"), bytes_of("top"));
    CComPtr<IStorage> sub, inner;
    ASSERT_EQ(copy->OpenStorage(u"sub", nullptr, kOpenRead, nullptr, 0, &sub), S_OK);
    EXPECT_EQ(read_stream(sub, u"leaf"), pattern(6000, 3));
    ASSERT_EQ(sub->OpenStorage(u"inner", nullptr, kOpenRead, nullptr, 0, &inner), S_OK);
    STATSTG stat{};
    ASSERT_EQ(inner->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.clsid, platform::make_guid("{7A451F58-1992-481A-97D1-301D5CF5F3CD}"));

    CComPtr<IStorage> streamsOnly;
    ASSERT_EQ(StgCreateMemoryStorage(&streamsOnly), S_OK);
    // Excluding IID_IStorage leaves out the substorages, so just the two streams "top" and
    // "skipped" arrive.
    const IID noStorages[] = {IID_IStorage};
    ASSERT_EQ(root->CopyTo(1, noStorages, nullptr, streamsOnly), S_OK);
    EXPECT_EQ(list_elements(streamsOnly).size(), 2u);

    // Into a storage of its own tree: the copy is taken before anything is written.
    CComPtr<IStorage> own;
    ASSERT_EQ(root->CreateStorage(u"backup", kCreateWrite, 0, 0, &own), S_OK);
    // The target lies inside the source. A copy that wrote while it walked the tree would come
    // across its own output.
    ASSERT_EQ(root->CopyTo(0, nullptr, nullptr, own), S_OK);
    EXPECT_EQ(read_stream(own, u"top"), bytes_of("top"));
}

TEST_F(StorageTest, MoveElementToMovesOrCopies)
{
    ASSERT_EQ(write_stream(root, u"a", bytes_of("alpha")), S_OK);
    CComPtr<IStorage> target = sub_storage(u"target");
    ASSERT_EQ(root->MoveElementTo(u"a", target, u"copied", STGMOVE_COPY), S_OK);
    ASSERT_EQ(root->MoveElementTo(u"a", target, u"moved", STGMOVE_MOVE), S_OK);
    EXPECT_EQ(read_stream(target, u"copied"), bytes_of("alpha"));
    EXPECT_EQ(read_stream(target, u"moved"), bytes_of("alpha"));
    EXPECT_EQ((list_elements(root)), (std::vector<std::pair<std::u16string, DWORD>>{{u"target", STGTY_STORAGE}}));
    EXPECT_EQ(target->MoveElementTo(u"moved", target, u"COPIED", STGMOVE_MOVE), STG_E_FILEALREADYEXISTS);
    // The refused move must leave its source in place; otherwise the data would be lost.
    EXPECT_EQ(read_stream(target, u"moved"), bytes_of("alpha"));
    EXPECT_EQ(target->MoveElementTo(u"moved", target, u"x", STGMOVE_SHALLOWCOPY), STG_E_INVALIDFLAG);

    // A storage cannot move into itself.
    target.Release();
    CComPtr<IStorage> inner;
    ASSERT_EQ(root->OpenStorage(u"target", nullptr, kOpenWrite, nullptr, 0, &target), S_OK);
    ASSERT_EQ(target->CreateStorage(u"inner", kCreateWrite, 0, 0, &inner), S_OK);
    // "target" must be closed here, since an open element cannot be moved anyway. The refusal
    // below therefore does not come from "target" being open itself.
    target.Release();
    EXPECT_EQ(root->MoveElementTo(u"target", inner, u"loop", STGMOVE_MOVE), STG_E_ACCESSDENIED);
    EXPECT_EQ(list_elements(root).size(), 1u);
}

TEST_F(StorageTest, ReservedArgumentsMustBeZero)
{
    CComPtr<IStream> stream;
    CComPtr<IStorage> storage;
    EXPECT_EQ(root->CreateStream(u"s", kCreateWrite, 1, 0, &stream), STG_E_INVALIDPARAMETER);
    // "s" does not exist, so this result also shows that the reserved arguments are checked before
    // the name is looked up.
    EXPECT_EQ(root->OpenStream(u"s", root.p, kOpenRead, 0, &stream), STG_E_INVALIDPARAMETER);
    EXPECT_EQ(root->OpenStorage(u"s", root, kOpenRead, nullptr, 0, &storage), STG_E_INVALIDPARAMETER);
}

TEST_F(StorageTest, ManyThreadsShareOneTree)
{
    constexpr int kThreads = 8, kRounds = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. A
        // failed ASSERT inside the lambda ends only that thread's work; the others continue.
        threads.emplace_back([this, t] {
            // The names run from "threadA" to "threadH". With one name per thread the exclusive
            // opens cannot collide, so the threads compete only for the tree itself.
            const std::u16string name = u"thread" + std::u16string(1, static_cast<char16_t>(u'A' + t));
            for (int round = 0; round < kRounds; ++round) {
                CComPtr<IStream> stream;
                ASSERT_EQ(root->CreateStream(name.c_str(), kCreateWrite, 0, 0, &stream), S_OK);
                // The length grows from 100 to 299 bytes over the rounds and the second argument
                // differs per thread, which helps to expose stale data or data from another
                // thread.
                const auto bytes = pattern(100 + round, t);
                ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
                CComPtr<IStream> extra = stream;  // references taken and dropped on several threads
                stream.Release();
                // Both references must be gone before read_stream opens the same name, or the
                // stream would still count as open.
                extra.Release();
                ASSERT_EQ(read_stream(root, name.c_str()), bytes);
            }
        });
    }
    // All threads use root, so they have to end before the list is read and the fixture is
    // destroyed. Destroying a std::thread that was not joined would also terminate the program.
    for (auto& thread : threads) thread.join();
    // The 1600 creates leave 8 elements, because each round replaces the stream of the round
    // before.
    EXPECT_EQ(list_elements(root).size(), std::size_t{kThreads});
}

}  // namespace
