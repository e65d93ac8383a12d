#include "phone/servers/nvd.h"

#include <algorithm>

#include "phone/isi.h"
#include "phone/servers/wire.h"

namespace phone {

namespace {

namespace at {
constexpr std::size_t kNumber = 12;
constexpr std::size_t kValue = 16;
constexpr std::size_t kCount = 18;
constexpr std::size_t kOffset = 20;
constexpr std::size_t kBytes = 24;
constexpr std::size_t kGetEnd = 22;  // a read request's size
}  // namespace at

struct Address {
    DWORD number = 0;
    DWORD value = 0;
    DWORD count = 0;
    DWORD offset = 0;
};

// The fields both requests share; none when the frame is too short for them.
std::optional<Address> ReadAddress(const Frame& request)
{
    const auto number = wire::ReadBig(request, at::kNumber, 4);
    const auto value = wire::ReadBig(request, at::kValue, 2);
    const auto count = wire::ReadBig(request, at::kCount, 2);
    const auto offset = wire::ReadBig(request, at::kOffset, 2);
    if (!number || !value || !count || !offset)
        return std::nullopt;
    return Address{*number, *value, *count, *offset};
}

Frame GetReply(const Frame& request, BYTE status, const Address& address, std::span<const BYTE> bytes)
{
    Frame body = {status, 0x00};
    wire::AppendBig(body, address.number, 4);
    wire::AppendBig(body, address.value, 2);
    wire::AppendBig(body, static_cast<DWORD>(bytes.size()), 2);
    wire::AppendBig(body, address.offset, 2);
    body.insert(body.end(), {0x00, 0x00});
    body.insert(body.end(), bytes.begin(), bytes.end());
    return Reply(request, NvdServer::kGetResponse, body);
}

}  // namespace

Frame NvdServer::Get(const Frame& request, std::optional<BYTE> forced)
{
    const std::optional<Address> address = ReadAddress(request);
    if (!address || request.size() < at::kGetEnd)
        return GetReply(request, kRefused, address.value_or(Address{}), {});
    if (forced)
        return GetReply(request, *forced, *address, {});
    const auto found = m_settings.find(address->number);
    if (found == m_settings.end() || address->offset >= found->second.size() || address->count == 0)
        return GetReply(request, kEmpty, *address, {});
    const std::vector<BYTE>& stored = found->second;
    const std::size_t count = std::min<std::size_t>(address->count, stored.size() - address->offset);
    return GetReply(request, kOk, *address, std::span(stored).subspan(address->offset, count));
}

Frame NvdServer::Set(const Frame& request, std::optional<BYTE> forced)
{
    const std::optional<Address> address = ReadAddress(request);
    const auto status = [&](BYTE value) { return Reply(request, kSetResponse, std::span(&value, 1)); };
    if (!address || request.size() < at::kBytes || address->count > request.size() - at::kBytes)
        return status(kRefused);
    if (forced)
        return status(*forced);
    std::vector<BYTE>& stored = m_settings[address->number];
    const std::size_t end = std::size_t{address->offset} + address->count;
    if (stored.size() < end)
        stored.resize(end, 0);
    std::copy_n(request.begin() + at::kBytes, address->count, stored.begin() + address->offset);
    return status(kOk);
}

}  // namespace phone
