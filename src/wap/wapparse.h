// The settings text's reader: a grammar on the parser runtime that fills a CWapData. Each
// parser serves one Load; callers give it a fresh CWapData.
//
//     WAPSettingsFile := header [sets] <eof>
//     header          := WAPSettingsheader [headeroptions]      (VISIBLE / ACTIVESET = "...")
//     sets            := set [sets]
//     set             := setupset wapsetoptions                 (WAPSetHeader, then its lines)
//     wapsetoption    := dataidentifier eq str                  (one of the 124 identifiers)
//
// The header words of every kind are accepted anywhere, and every identifier in every set.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "wap/ptl.h"
#include "wap/wapdata.h"

class CWapParse : public CPTL<char*> {
public:
    CWapParse();

    // 0 accepted; 1 refused (GetErrorMessages tells why; the sets filled so far stay); 2
    // accepted with values cut to their identifier's limit (GetErrorText names them).
    int Load(std::istream& input, CWapData& data);

    // The identifiers whose values were cut, each piece ended by '|'.
    const char* GetErrorText() const { return m_errorText.c_str(); }

    using Rule = CPTLRule<CWapParse, char*>;
    using Match = Rule::Match;

protected:
    int DefineTokens() override;
    int StartRule(char** value) override;

private:
    bool HeaderRead(Match& match);
    bool TakeIdentifierName(Match& match);
    bool StoreHeaderValue(Match& match);
    bool BeginSet(Match& match);
    bool StoreSetValue(Match& match);

    static const std::vector<Rule>& Rules();

    std::vector<int32_t> m_entries;
    ULONG m_setCounter = 0;
    std::string m_identifier;
    CWapData* m_data = nullptr;
    bool m_truncated = false;
    std::string m_errorText;
};
