// What the T9 and user-profile tests share: the progress events an item fires, and the
// requests of one message id the phone received, as bytes.
#pragma once

#include <string>
#include <vector>

#include "kxapi/dataitem.h"
#include "platform/atlcom.h"
#include "platform/atlevent.h"
#include "platform/types.h"

namespace test_support {

struct Progress {
    std::string text;
    LONG number = 0;
    LONG value = 0;
    bool operator==(const Progress&) const = default;
};

// Records the progress events of one item while it lives.
class ProgressRecorder : public IDispEventSimpleImpl<1, ProgressRecorder, &DIID_IProductDataHandlerComponentEvents> {
public:
    explicit ProgressRecorder(IUnknown* item) : m_item(item) { DispEventAdvise(item); }
    ~ProgressRecorder() { DispEventUnadvise(m_item); }

    BEGIN_SINK_MAP(ProgressRecorder)
        SINK_ENTRY_EX(1, DIID_IProductDataHandlerComponentEvents, DISPID_PROGRESS, &ProgressRecorder::OnProgress)
    END_SINK_MAP()

    HRESULT OnProgress(BSTR text, LONG number, LONG value);
    std::vector<LONG> Values() const;

    std::vector<Progress> events;

private:
    IUnknown* m_item;
};

// The frames of the trace lines `lines` that went to the phone with message id `id`.
std::vector<std::vector<BYTE>> RequestsOf(const std::vector<std::string>& lines, BYTE id);
// The big-endian value of `size` bytes at `at`.
DWORD Big(const std::vector<BYTE>& frame, std::size_t at, std::size_t size);

}  // namespace test_support
