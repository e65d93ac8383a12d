#include "framework/linepayload.h"

#include "document/wholedocument.h"

HRESULT WriteLinePayload(ISubsystemAccess* access, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                         const std::u16string& method, const CStringA& line)
{
    CFeature feature(access, item.name, item.version);
    feature.SetStorage(storage);
    CStreamEx stream;
    ThrowIfFailed(feature.CreateStream(streamName, &stream));
    ThrowIfFailed(stream.WriteLine(line));
    if (!stream.Close())
        return CDocumentSteps(item, method).Report(DocumentError::NotSaved, E_FAIL);
    feature.ReleaseStorage();
    return S_OK;
}

HRESULT ReadLinePayload(ISubsystemAccess* access, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                        CStringA& line)
{
    CFeature feature(access, item.name, item.version);
    feature.SetStorage(storage);
    CStreamEx stream;
    if (HRESULT hr = feature.OpenStream(streamName, &stream); FAILED(hr))
        return hr;
    line = CStringA();
    ThrowIfFailed(stream.ReadLine(line));
    stream.Close();
    feature.ReleaseStorage();
    return S_OK;
}
