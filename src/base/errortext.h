// Error texts: finding the message-table modules, building an HRESULT's text from them with
// the caller's inserts, and making it the thread's error information.
#pragma once

#include <initializer_list>
#include <span>
#include <string>

#include "platform/message.h"

struct IDLogInterface;

// The message-table modules of the system's error families.
inline constexpr char kDataItemsMessageDll[] = "kx_productdata_dataitems_lib.dll";
inline constexpr char kFrameworkMessageDll[] = "kx_framework_libps.dll";
inline constexpr char kItemStreamsMessageDll[] = "kx_productdata_lib.dll";
inline constexpr char kUtilityDll[] = "kx_utility_lib.dll";

using MessageInserts = std::span<const platform::MessageInsert>;

// The full path of a support module: beside this module, in "..\kx_libs\", or in the two
// folders under the common program-files folder (the last one whether it exists or not).
std::string GetSupportDllPath(const std::string& fileName);
// The two paths resolved once per process.
const std::string& GetDataItemsMessageDllPath();
const std::string& GetFrameworkMessageDllPath();

// Sets "heading: detail" (or the detail alone) as the thread's error information and logs
// it at level 1 with the HRESULT when `log` is given. Never fails; returns hr.
HRESULT FormatErrorInfo(HRESULT hr, DWORD language, const char* modulePath, MessageInserts inserts, IDLogInterface* log) noexcept;

template <class... Inserts>
HRESULT ReportModuleError(const std::string& modulePath, HRESULT hr, const Inserts&... inserts)
{
    const platform::MessageInsert list[] = {platform::MessageInsert(inserts)..., platform::MessageInsert(0)};
    return FormatErrorInfo(hr, 0, modulePath.c_str(), MessageInserts(list, sizeof...(Inserts)), nullptr);
}

template <class... Inserts>
HRESULT ReportDataItemsError(HRESULT hr, const Inserts&... inserts)
{
    return ReportModuleError(GetDataItemsMessageDllPath(), hr, inserts...);
}

template <class... Inserts>
HRESULT ReportFrameworkError(IDLogInterface* log, HRESULT hr, const Inserts&... inserts)
{
    const platform::MessageInsert list[] = {platform::MessageInsert(inserts)..., platform::MessageInsert(0)};
    return FormatErrorInfo(hr, 0, GetFrameworkMessageDllPath().c_str(), MessageInserts(list, sizeof...(Inserts)), log);
}

template <class... Inserts>
HRESULT ReportFrameworkError(HRESULT hr, const Inserts&... inserts)
{
    return ReportFrameworkError(static_cast<IDLogInterface*>(nullptr), hr, inserts...);
}

// The data items' report: the item's log client logs the text. `item` provides GetLog().
template <class Item, class... Inserts>
HRESULT ReportItemError(Item& item, HRESULT hr, const Inserts&... inserts)
{
    const platform::MessageInsert list[] = {platform::MessageInsert(inserts)..., platform::MessageInsert(0)};
    return FormatErrorInfo(hr, 0, GetDataItemsMessageDllPath().c_str(), MessageInserts(list, sizeof...(Inserts)), item.GetLog());
}

// The name of the phone server that an encoded message addresses (its byte 3), from the
// string resources of "kx_utility_lib.dll"; empty when unknown.
std::string GetServerNameFromMessage(std::span<const BYTE> message);
