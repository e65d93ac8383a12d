// The one error of the server message API: Qel::ServerApi::ThrowError formats the text of a
// 0x8403.... code from the message API's own message-table module and throws it as a
// Qel::ServerApi::CException. Nothing in the API catches it; the communication stream turns
// it into its HRESULT and COM error information.
#pragma once

#include <exception>
#include <source_location>
#include <string>

#include "base/errortext.h"

namespace Qel::ServerApi {

inline constexpr char kMessageDll[] = "kx_server_msg.dll";

class CException : public std::exception {
public:
    CException(std::string location, HRESULT hr, std::string text)
        : m_location(std::move(location)), m_hr(hr), m_text(std::move(text))
    {
    }
    CException(const CException&) = default;
    CException& operator=(const CException&) = default;
    ~CException() override = default;

    const char* what() const noexcept override { return m_text.c_str(); }
    const std::string& GetLocation() const noexcept { return m_location; }
    HRESULT GetHResult() const noexcept { return m_hr; }

private:
    std::string m_location;  // "path(line) : Error: "
    HRESULT m_hr;
    std::string m_text;
};

// "path(line) : Error: ", the location text of an error raised at `where`.
std::string ErrorLocation(std::source_location where = std::source_location::current());

// The message module, loaded as a data file, or null: "kx_server_msg.dll" beside the module
// that holds the system, then by bare name, then at the path in the registry value
// "Message DLL". The caller frees it.
HMODULE LoadMessageDll();
// The same search, with the file beside `modulePath` in place of this module's own.
HMODULE LoadMessageDll(const std::string& modulePath);

// The text of hr from `messageDll` with the inserts, without its line end;
// "No error description available" without a module, "Unable to format error description"
// when it has no such text or the inserts do not fit it.
std::string FormatMessageText(HMODULE messageDll, HRESULT hr, MessageInserts inserts);

[[noreturn]] void ThrowErrorWithInserts(const std::string& location, HRESULT hr, MessageInserts inserts);

// Inserts are 32-bit numbers or 8-bit texts, in the order the code's text numbers them.
template <class... Inserts>
[[noreturn]] void ThrowError(const std::string& location, HRESULT hr, const Inserts&... inserts)
{
    const platform::MessageInsert list[] = {platform::MessageInsert(inserts)..., platform::MessageInsert(0)};
    ThrowErrorWithInserts(location, hr, MessageInserts(list, sizeof...(Inserts)));
}

}  // namespace Qel::ServerApi

// Makes the exception the thread's COM error information: its text as description, its
// location as source. When that fails, the error information is cleared and a warning goes
// to the debugger output.
void SetErrorInfoFromException(const Qel::ServerApi::CException& e) noexcept;
