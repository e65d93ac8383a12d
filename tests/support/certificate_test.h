// What the certificate tests share: phones with certificate servers, the record written
// again from the phone's certificates (hex lines, fields scrambled), and an owner that
// records the progress and answers the abort test.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "phone/servers/name_service.h"
#include "phone/servers/wim.h"
#include "phone/servers/wtls.h"
#include "item_test.h"
#include "vorn/vorn_certificates/certificaterecord.h"
#include "vorn/vorn_certificates/encrypt.h"

namespace certificate_test {

using Bytes = std::vector<BYTE>;
inline const std::string kDemoKey = "kx-cert-scramble";

// A blank phone whose WIM server has `version` and `certificates`.
inline phone::Profile WimPhone(phone::IsiVersion version, std::vector<phone::PhoneCertificate> certificates)
{
    phone::Profile profile = phone::MakeBlankProfile();
    auto& wim = profile.Section<phone::WimSection>();
    wim.version = version;
    wim.state.certificates = std::move(certificates);
    return profile;
}

// A blank phone with a WTLS server holding `certificates`, which its name service lists.
inline phone::Profile WtlsPhone(std::vector<phone::PhoneCertificate> certificates)
{
    phone::Profile profile = phone::MakeBlankProfile();
    auto& wtls = profile.Section<phone::WtlsSection>();
    wtls.present = true;
    wtls.state.certificates = std::move(certificates);
    profile.Section<phone::NameServiceSection>().names =
        std::vector<phone::NameEntry>{{0x27, 0, phone::WtlsServer::kObjectId}, {0x71, 0, phone::WimServer::kObjectId}};
    return profile;
}

inline std::vector<phone::PhoneCertificate> WtlsCertificates() { return phone::DemoWtlsCertificates(); }

// "%02X," per byte and a line feed.
inline std::string Line(const Bytes& bytes)
{
    std::string line;
    char byte[4];
    for (BYTE b : bytes) {
        std::snprintf(byte, sizeof byte, "%02X,", b);
        line += byte;
    }
    return line + "\n";
}
inline std::string Byte(BYTE value) { return Line({value}); }
inline std::string Word(std::size_t value) { return Line({static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)}); }
inline std::string Scrambled(Bytes bytes, const std::string& key)
{
    CEncrypt::Encrypt(bytes.data(), key.c_str(), bytes.size());
    return Line(bytes);
}
inline std::string Field8(const Bytes& field, const std::string& key) { return Byte(static_cast<BYTE>(field.size())) + Scrambled(field, key); }
inline std::string Field16(const Bytes& field, const std::string& key) { return Word(field.size()) + Scrambled(field, key); }
inline std::string Header(const std::string& text)
{
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return Line(bytes);
}

// The WIM record of `certificates` in the first form (below 6.0) or the 6.0 form.
inline std::string WimRecord(const std::vector<phone::PhoneCertificate>& certificates, bool secondForm,
                             const std::string& key = kDemoKey)
{
    std::string record = Header(secondForm ? "WAP2 (ISI V.6.0)" : "WAP2") + Byte(static_cast<BYTE>(certificates.size()));
    for (const phone::PhoneCertificate& c : certificates) {
        record += Word(c.valueA) + Byte(c.type) + Field8(c.field1, key) + Field8(c.field2, key) + Field8(c.field3, key) +
                  Field8(c.field4, key) + Field16(c.content, key);
        if (secondForm)
            record += Field8(c.field6, key) + Field8(c.field7, key) + Scrambled({c.valueC}, key);
    }
    return record;
}

inline std::string WtlsRecord(const std::vector<phone::PhoneCertificate>& certificates, const std::string& key = kDemoKey)
{
    std::string record = Header("WAP") + Byte(static_cast<BYTE>(certificates.size()));
    for (const phone::PhoneCertificate& c : certificates)
        record += Word(c.valueA) + Byte(c.type) + Field8(c.field1, key) + Field8(c.field2, key) + Byte(c.valueC) +
                  Field8(c.field3, key) + Field16(c.field4, key) + Field16(c.content, key);
    return record;
}

class RecordingOwner final : public ICertificateOwner {
public:
    void ReportProgress(LONG value) override { progress.push_back(value); }
    bool CanContinue() override { return tests++ < allowed; }

    std::vector<LONG> progress;
    int allowed = 1 << 30;  // the abort tests answered true before the first false
    int tests = 0;
};

// A content of `size` bytes filled with `fill`: from 2 bytes on one DER sequence, as a
// certificate is (a restore refuses any other content).
inline Bytes DerContent(std::size_t size, BYTE fill)
{
    Bytes content(size, fill);
    if (size < 2)
        return content;
    // The shortest form of the length (no sequence is 130 or 259 bytes long in all).
    const std::size_t lengthBytes = size - 2 < 0x80 ? 0 : size - 3 < 0x100 ? 1 : 2;
    const std::size_t inner = size - 2 - lengthBytes;
    content[0] = 0x30;
    content[1] = static_cast<BYTE>(lengthBytes ? 0x80 | lengthBytes : inner);
    for (std::size_t i = 0; i < lengthBytes; ++i)
        content[2 + i] = static_cast<BYTE>(inner >> (8 * (lengthBytes - 1 - i)));
    return content;
}

// A small certificate of `contentSize` bytes, numbered `n`.
inline phone::PhoneCertificate Small(WORD n, std::size_t contentSize = 3)
{
    phone::PhoneCertificate certificate;
    certificate.valueA = n;
    certificate.type = 1;
    certificate.valueC = 1;
    certificate.field1 = {static_cast<BYTE>(n), static_cast<BYTE>(n >> 8)};
    certificate.content = DerContent(contentSize, static_cast<BYTE>(n));
    return certificate;
}

}  // namespace certificate_test
