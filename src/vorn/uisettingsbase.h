// The settings-file base of the VORN services: a text settings file in which each setting's
// block begins with its label line, '[' name ' ' '#' id ']' (the id a GUID in text form
// without braces), a line reader that counts lines, and the search for the label of an id.
#pragma once

#include <fstream>
#include <string>

#include "trav/errbase.h"

class CVornUiSettingsBase : public virtual CErrBase {
public:
    static constexpr std::size_t kLineSize = 765;

    CVornUiSettingsBase() = default;

    // The label of `name` and `id` into `out` (the caller's room); nothing when any is null.
    static void FormatSettingLabel(char* out, const char* id, const char* name);

    // Opens the file with the stream's open mode; a second open fails until Close.
    LONG Open(const char* path, std::ios::openmode mode);
    // One line into `out` (room `size`, at least 1); `length` receives the characters kept.
    LONG ReadLine(char* out, DWORD size, DWORD* length);
    // Positions the file after the label line of `id`, searching forward; a failed search
    // leaves the file where it began.
    LONG FindUniqueID(const char* id);
    LONG Close();

    DWORD LineNumber() const { return m_nLine; }

protected:
    std::fstream m_File;
    std::string m_line;
    DWORD m_nLine = 1;
};

// A name and id pair that writes the same label into a buffer.
class CSettingLabel {
public:
    CSettingLabel(const char* name, const char* id);
    // 1 after writing the label and its terminator; 0, writing nothing, when `size` is below
    // the lengths of name and id plus 5.
    int Format(char* out, DWORD size) const;
    void Free();

    const char* Name() const { return m_hasTexts ? m_name.c_str() : nullptr; }
    const char* Id() const { return m_hasTexts ? m_id.c_str() : nullptr; }

private:
    std::string m_name;
    std::string m_id;
    bool m_hasTexts = true;
};
