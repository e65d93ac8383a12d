#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "base/log.h"
#include "base/typename.h"
#include "host/diagnostic_log.h"
#include "platform/errorinfo.h"

class CT9Dictionary {};
template <class X>
class CConnectionClientImpl {};
namespace Qel::Communication {
class CStream {};
}

namespace {

TEST(TypeName, ReadsAsTheSystemsTextsWriteIt)
{
    EXPECT_EQ(TypeNameOf<CT9Dictionary>(), "class CT9Dictionary");
    EXPECT_EQ(TypeNameOf<Qel::Communication::CStream>(), "class Qel::Communication::CStream");
    EXPECT_EQ(ReadableTemplateName(typeid(CConnectionClientImpl<CT9Dictionary>)), "CConnectionClientImpl<class CT9Dictionary>");
    EXPECT_EQ(ReadableTypeName(typeid(CConnectionClientImpl<Qel::Communication::CStream>)),
              "class CConnectionClientImpl<class Qel::Communication::CStream>");
}

TEST(MessageToHexString, DumpsAtMostAHundredBytes)
{
    auto bytes = [](std::size_t n) {
        std::vector<BYTE> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(i);
        return v;
    };
    EXPECT_EQ(MessageToHexString({}), "");
    EXPECT_EQ(MessageToHexString(std::vector<BYTE>{0x00, 0x10, 0xAB}), "00,10,ab");
    struct Case {
        std::size_t size;
        std::size_t pairs;
        bool truncated;
    } cases[] = {{100, 100, false}, {101, 100, true}, {150, 100, true}};
    for (const auto& c : cases) {
        std::string text = MessageToHexString(bytes(c.size));
        std::string body = c.truncated ? text.substr(0, text.size() - 11) : text;
        EXPECT_EQ(body.size(), c.pairs * 3 - 1) << c.size;
        EXPECT_EQ(body.substr(body.size() - 3), ",63") << c.size;  // the 100th byte, without a comma
        EXPECT_EQ(text.ends_with("|Truncated|"), c.truncated) << c.size;
    }
}

TEST(LogClient, RecordsReachTheWriterMethodOfTheirKind)
{
    auto log = host::RecordingLog::Create();
    struct Item : CDiagnosticLogClient<Item> {} item;
    item.AttachLog(log);
    const LONG instance = item.GetInstanceNumber();
    IDLogInterface* out = item.GetLog();
    out->Write(1, CLogRecord("text"));
    out->Write(1, CLogRecord("value", 0x841F0001));
    out->Write(2, CLogRecord("two", 1, 2));
    out->Write(2, CLogRecord("three", 1, 2, 3));
    out->Write(2, CLogRecord::WithoutInstance("plain"));
    out->Write(2, "ignored", CLogRecord("ignored"));

    const std::string prefix = "Instance: " + std::to_string(instance) + ", ";
    const std::string source = TypeNameOf<Item>();
    using R = host::LoggedRecord;
    std::vector<R> expected = {
        {R::Text, 3, source, "Constructing object " + source, {}, 32},
        {R::Text, 1, source, "text", {}},
        {R::Value, 1, source, prefix + "value", {static_cast<LONG>(0x841F0001)}},
        {R::TwoValues, 2, source, prefix + "two", {1, 2}},
        {R::ThreeValues, 2, source, prefix + "three", {3, 1, 2}},
        {R::Text, 2, source, "plain", {}},
    };
    EXPECT_EQ(log->Records(), expected);  // every record in category 32
}

TEST(LogClient, FirstObjectOfAClassIsOneAndCountsUp)
{
    struct Fresh : CDiagnosticLogClient<Fresh> {};
    Fresh a, b;
    EXPECT_EQ(a.GetInstanceNumber(), 1);
    EXPECT_EQ(b.GetInstanceNumber(), 2);
}

TEST(LogClient, UnattachedOrWithoutRecordWriterWritesNothingAndFailsNothing)
{
    struct Item : CDiagnosticLogClient<Item> {};
    // A record and a traced scope through the item's log, which leave the thread's error
    // information (the caller's) alone.
    CComPtr<ICreateErrorInfo> created;
    ASSERT_EQ(CreateErrorInfo(&created), S_OK);
    CComQIPtr<IErrorInfo> callers(created);
    const auto writeThrough = [&](Item& item, const char* text) {
        SetErrorInfo(0, callers);
        item.GetLog()->Write(1, CLogRecord(text));
        { CScopeTracer scope("Item::Method", item.GetLog()); }
        CComPtr<IErrorInfo> after;
        EXPECT_EQ(GetErrorInfo(0, &after), S_OK);
        EXPECT_EQ(after.p, callers.p);
    };

    auto log = host::RecordingLog::Create();
    {
        Item item;
        item.AttachLog(nullptr);  // stays unattached
        writeThrough(item, "before");
        item.AttachLog(log);
        item.GetLog()->Write(1, CLogRecord("after"));
    }
    // Of what was written unattached, nothing was kept for later.
    std::vector<std::string> texts;
    for (const host::LoggedRecord& record : log->Records())
        texts.push_back(record.text);
    const std::string type = TypeNameOf<Item>();
    EXPECT_EQ(texts, (std::vector<std::string>{"Constructing object " + type, "after", "Destroying object " + type}));

    // A log object without a record writer takes nothing, fails nothing, and is let go.
    auto mute = host::MuteLog::Create();
    {
        Item item;
        item.AttachLog(mute);
        writeThrough(item, "x");
    }
    mute.p->AddRef();
    EXPECT_EQ(mute.p->Release(), 1u);  // the item held it, and released it
}

TEST(ScopeTracer, LeavingRecordIsWrittenWhenAnExceptionLeavesTheScope)
{
    auto log = host::RecordingLog::Create();
    struct Item : CDiagnosticLogClient<Item> {};
    {
        Item item;
        item.AttachLog(log);
        try {
            CScopeTracer scope("CT9Dictionary::BackupDataItem", item.GetLog());
            throw std::runtime_error("escapes");
        } catch (const std::exception&) {
        }
    }
    const auto& records = log->Records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].method, host::LoggedRecord::Scope);
    EXPECT_EQ(records[1].text, "CT9Dictionary::BackupDataItem");
    EXPECT_EQ(records[1].values, std::vector<LONG>{0});  // entering
    EXPECT_EQ(records[2].values, std::vector<LONG>{1});  // leaving
    EXPECT_EQ(records[3].text, "Destroying object " + TypeNameOf<Item>());
}

TEST(Logger, TheProcessWideLoggerWritesNothing)
{
    CLogger::Global().Write(1, CLogRecord("nowhere"));  // no sink: nothing happens
    struct Sink : ILogTextSink {
        std::vector<std::string> texts;
        void WriteText(LONG category, const char* source, const char* text) override
        {
            texts.push_back(std::to_string(category) + "|" + source + "|" + text);
        }
    } sink;
    CLogger logger(32);
    logger.SetSink(&sink);
    logger.Write(1, CLogRecord("hello"));
    EXPECT_EQ(sink.texts, std::vector<std::string>{"32|default|hello"});
}

}  // namespace
