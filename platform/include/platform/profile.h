// The private-profile functions: one INI text per file, read and edited by section and key.
//
//     [Section]
//     Key=Value
//
// Section and key names compare without regard to ASCII letter case; blanks around names and
// values are not part of them, nor is a pair of quotes around a whole value; lines starting
// with ';' are comments. A bare file name (no folder) lives in the platform's Windows folder,
// which the environment variable KX_WINDOWS_DIR names; without it such a name cannot be used
// (ERROR_PATH_NOT_FOUND). Other names are platform path texts (paths.h, native_path).
//
// A write reads the whole text, changes it, writes it into a fresh file beside the target and
// renames that over the target, so that an interrupted write leaves the old text whole. A
// target that is no regular file (a folder, a device, a symbolic link) is refused with
// ERROR_ACCESS_DENIED and left as it is. A rewritten file keeps its mode; a new one gets 0666
// under the umask. Writes within one process are serialised.
#pragma once

#include "platform/types.h"

// The value of `key` in `section` into `buffer` (at most size - 1 characters and a zero), or
// `defaultValue` (null: "", trailing blanks dropped) when the file, section or key is
// missing; answers the characters copied. A null `key` gives the section's key names, a null
// `section` the file's section names, each ended by a zero, with one more zero after the
// last; when they do not fit, the list is cut and size - 2 is answered. A null buffer or a
// size of 0 answers 0.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);

// Sets `key` in `section` to `value`, replacing the value of the key's line or adding it at the end of its
// section, the section at the end of the text when it has none. A null `value` deletes the
// key, a null `key` the whole section. FALSE with the last error set when the file cannot be
// read or written, or `section` or `fileName` is null (ERROR_INVALID_PARAMETER).
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
