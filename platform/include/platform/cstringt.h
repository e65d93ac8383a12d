// CStringW (UTF-16) and CStringA (narrow text): the ATL string class over std::basic_string.
// Converting between the two goes through the ANSI code page.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/bstr.h"
#include "platform/codepage.h"
#include "platform/format.h"

template <class Char>
class CStringT {
public:
    using XCHAR = Char;
    using PCXSTR = const Char*;
    using View = std::basic_string_view<Char>;
    using String = std::basic_string<Char>;
    using Other = std::conditional_t<std::is_same_v<Char, char>, char16_t, char>;

    CStringT() = default;
    CStringT(const Char* psz) : s(psz ? psz : empty_literal()) {}
    CStringT(const Char* pch, int length) : s(pch, pch ? static_cast<std::size_t>(std::max(length, 0)) : 0) {}
    CStringT(Char ch, int repeat = 1) : s(static_cast<std::size_t>(std::max(repeat, 0)), ch) {}
    CStringT(View v) : s(v) {}
    CStringT(const String& str) : s(str) {}
    CStringT(String&& str) : s(std::move(str)) {}
    // Text of the other width, converted through the ANSI code page.
    explicit CStringT(const Other* psz) : s(convert(psz ? std::basic_string_view<Other>(psz) : std::basic_string_view<Other>())) {}
    explicit CStringT(const CStringT<Other>& other) : s(convert(other.view())) {}

    int GetLength() const { return static_cast<int>(s.size()); }
    bool IsEmpty() const { return s.empty(); }
    void Empty() { s.clear(); }
    PCXSTR GetString() const { return s.c_str(); }
    operator PCXSTR() const { return s.c_str(); }
    View view() const { return s; }
    const String& str() const { return s; }
    String& str() { return s; }

    Char GetAt(int i) const { return s.at(static_cast<std::size_t>(i)); }
    void SetAt(int i, Char ch) { s.at(static_cast<std::size_t>(i)) = ch; }
    Char operator[](int i) const { return GetAt(i); }

    template <class... Args>
    void Format(View fmt, const Args&... args) { s = platform::format(fmt, args...); }
    template <class... Args>
    void AppendFormat(View fmt, const Args&... args) { s += platform::format(fmt, args...); }
    void Append(View v) { s += v; }
    void AppendChar(Char ch) { s += ch; }

    CStringT Left(int n) const { return CStringT(s.substr(0, clamp(n))); }
    CStringT Right(int n) const { return CStringT(s.substr(s.size() - clamp(n))); }
    CStringT Mid(int first) const { return CStringT(s.substr(clamp(first))); }
    CStringT Mid(int first, int count) const { return CStringT(s.substr(clamp(first), static_cast<std::size_t>(std::max(count, 0)))); }

    int Find(Char ch, int start = 0) const { return result(s.find(ch, clamp(start))); }
    int Find(View sub, int start = 0) const { return start > GetLength() ? -1 : result(s.find(sub, clamp(start))); }
    int ReverseFind(Char ch) const { return result(s.rfind(ch)); }
    int FindOneOf(View chars) const { return result(s.find_first_of(chars)); }

    int Replace(View from, View to)
    {
        if (from.empty()) return 0;
        int count = 0;
        for (std::size_t pos = s.find(from); pos != String::npos; pos = s.find(from, pos + to.size())) {
            s.replace(pos, from.size(), to);
            ++count;
        }
        return count;
    }
    int Replace(Char from, Char to)
    {
        int count = 0;
        for (Char& c : s)
            if (c == from) {
                c = to;
                ++count;
            }
        return count;
    }
    int Remove(Char ch)
    {
        auto old = s.size();
        std::erase(s, ch);
        return static_cast<int>(old - s.size());
    }
    int Insert(int index, View v)
    {
        s.insert(clamp(index), v);
        return GetLength();
    }
    int Delete(int index, int count = 1)
    {
        if (index < GetLength()) s.erase(clamp(index), static_cast<std::size_t>(std::max(count, 0)));
        return GetLength();
    }

    CStringT& TrimLeft()
    {
        s.erase(0, std::min(s.find_first_not_of(whitespace()), s.size()));
        return *this;
    }
    CStringT& TrimRight()
    {
        auto last = s.find_last_not_of(whitespace());
        s.erase(last == String::npos ? 0 : last + 1);
        return *this;
    }
    CStringT& TrimLeft(View chars)
    {
        s.erase(0, std::min(s.find_first_not_of(chars), s.size()));
        return *this;
    }
    CStringT& TrimRight(View chars)
    {
        auto last = s.find_last_not_of(chars);
        s.erase(last == String::npos ? 0 : last + 1);
        return *this;
    }
    CStringT& Trim() { return TrimRight().TrimLeft(); }
    CStringT& Trim(View chars) { return TrimRight(chars).TrimLeft(chars); }

    // Case mapping of ASCII letters only, as the system compares keys and tags.
    CStringT& MakeUpper()
    {
        for (Char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<Char>(c - 'a' + 'A');
        return *this;
    }
    CStringT& MakeLower()
    {
        for (Char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<Char>(c - 'A' + 'a');
        return *this;
    }
    int Compare(View other) const { return s.compare(other) < 0 ? -1 : s.compare(other) > 0 ? 1 : 0; }
    int CompareNoCase(View other) const
    {
        CStringT a(*this), b(other);
        return a.MakeLower().Compare(b.MakeLower().view());
    }

    // Next token from position `start` (advanced past it); -1 when there is none.
    CStringT Tokenize(View delimiters, int& start) const
    {
        if (start < 0) return CStringT();
        auto first = s.find_first_not_of(delimiters, clamp(start));
        if (first == String::npos) {
            start = -1;
            return CStringT();
        }
        auto last = s.find_first_of(delimiters, first);
        if (last == String::npos) last = s.size();
        start = static_cast<int>(std::min(last + 1, s.size()));
        return CStringT(s.substr(first, last - first));
    }

    BSTR AllocSysString() const
    {
        if constexpr (std::is_same_v<Char, char16_t>)
            return platform::alloc_bstr(s);
        else
            return platform::alloc_bstr(platform::to_wide(s));
    }

    CStringT& operator=(View v)
    {
        s = v;
        return *this;
    }
    CStringT& operator=(const Char* psz)
    {
        s = psz ? psz : empty_literal();
        return *this;
    }
    CStringT& operator+=(View v)
    {
        s += v;
        return *this;
    }
    CStringT& operator+=(const Char* psz) { return *this += View(psz ? psz : empty_literal()); }
    CStringT& operator+=(const CStringT& other) { return *this += other.view(); }
    CStringT& operator+=(Char ch)
    {
        s += ch;
        return *this;
    }

    friend CStringT operator+(const CStringT& a, View b) { return CStringT(a.s + String(b)); }
    friend CStringT operator+(const CStringT& a, const Char* b) { return a + View(b ? b : empty_literal()); }
    friend CStringT operator+(const Char* a, const CStringT& b) { return CStringT(String(a ? a : empty_literal()) + b.s); }
    friend CStringT operator+(const CStringT& a, const CStringT& b) { return CStringT(a.s + b.s); }
    friend CStringT operator+(const CStringT& a, Char b) { return CStringT(a.s + b); }
    friend bool operator==(const CStringT& a, const CStringT& b) { return a.s == b.s; }
    friend bool operator==(const CStringT& a, const Char* b) { return a.s == View(b ? b : empty_literal()); }
    friend bool operator==(const CStringT& a, View b) { return a.s == b; }
    friend auto operator<=>(const CStringT& a, const CStringT& b) { return a.s <=> b.s; }

private:
    static constexpr const Char* empty_literal()
    {
        if constexpr (std::is_same_v<Char, char>) return "";
        else return u"";
    }
    static constexpr const Char* whitespace()
    {
        if constexpr (std::is_same_v<Char, char>) return " \t\r\n\v\f";
        else return u" \t\r\n\v\f";
    }
    static String convert(std::basic_string_view<Other> text)
    {
        if constexpr (std::is_same_v<Char, char>) return platform::to_narrow(text);
        else return platform::to_wide(text);
    }
    std::size_t clamp(int n) const { return std::min(static_cast<std::size_t>(std::max(n, 0)), s.size()); }
    static int result(std::size_t pos) { return pos == String::npos ? -1 : static_cast<int>(pos); }

    String s;
};

using CStringW = CStringT<char16_t>;
using CStringA = CStringT<char>;
using CString = CStringW;
