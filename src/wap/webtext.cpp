#include "wap/webtext.h"

#include <algorithm>

#include "document/webescape.h"

namespace wap {
namespace {

// Well below the 16-bit walks of the escape functions, also after six bytes per character.
constexpr std::size_t kPieceBytes = 60000;
constexpr std::size_t kPieceCharacters = 10000;

}  // namespace

std::string WebEscaped(std::u16string_view text)
{
    text = text.substr(0, text.find(u'\0'));
    std::string escaped;
    std::u16string piece;
    std::string buffer;
    for (std::size_t at = 0; at < text.size(); at += kPieceCharacters) {
        piece.assign(text.substr(at, kPieceCharacters));
        buffer.assign(piece.size() * 6 + 1, '\0');
        UnicodeToWebEscape(piece.c_str(), buffer.data(), static_cast<WORD>(buffer.size()));
        escaped += buffer.c_str();
    }
    return escaped;
}

int WebUnescape(std::string_view text, std::u16string& decoded, std::size_t capacity)
{
    decoded.clear();
    const std::size_t zeroByte = text.find('\0');
    const std::string_view walked = text.substr(0, zeroByte);
    std::size_t count = 0;  // characters decoded, those after a decoded 0 character included
    bool ended = false;
    std::string piece;
    std::u16string buffer;
    for (std::size_t at = 0; at < walked.size();) {
        // A piece ends between two escapes, where the decoder's own walk would step.
        std::size_t end = at;
        std::size_t characters = 0;
        while (end < walked.size() && end - at < kPieceBytes) {
            end += walked[end] == '&' && end + 1 < walked.size() && walked[end + 1] == '#' ? 6 : 1;
            ++characters;
        }
        end = std::min(end, walked.size());
        piece.assign(walked.substr(at, end - at));
        const std::size_t room = std::min(piece.size() + 1, capacity - count);
        buffer.assign(room, u'\0');
        const int status = WebEscapeToUnicode(piece.c_str(), buffer.data(), static_cast<WORD>(room));
        if (status != WebEscape::kDone)
            return status;
        if (!ended) {
            const std::u16string_view part(buffer.data(), std::min(characters, room));
            decoded += part.substr(0, part.find(u'\0'));
            ended = part.find(u'\0') != std::u16string_view::npos;
        }
        count += characters;
        at = end;
    }
    if (count >= capacity)
        return WebEscape::kFull;
    return zeroByte == std::string_view::npos ? WebEscape::kDone : WebEscape::kNotPrintable;
}

}  // namespace wap
