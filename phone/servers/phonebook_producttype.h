// The product server that tells the phonebook's product type: a request to resource 0xD1
// (data 00 03 00 00 00) is answered from resource 0xD2 with the MCU software's version text
// (data byte 2 on), whose third line is the product type ("V 21.0.045\n12-03-08\nRM-424\n...").
#pragma once

#include <string>

#include "phone/server.h"

namespace phone {

class Phone;
class ProductFacts;

class ProductTypeServer final : public Server {
public:
    static constexpr BYTE kResource = 0xD1;
    static constexpr BYTE kReplyResource = 0xD2;
    static constexpr BYTE kObjectId = 0x01;
    static constexpr BYTE kReplyId = 0x04;

    explicit ProductTypeServer(std::string versionText)
        : Server({kResource, {0, 0}, false, kObjectId, kReplyResource}), m_versionText(std::move(versionText))
    {
    }

    // Every request gets the version text.
    std::vector<Frame> Handle(const Frame& request) override;

private:
    const std::string m_versionText;
};

// Adds the server with the MCU software's version text of `facts`, when the phone has one.
void AddProductTypeServer(Phone& phone, const ProductFacts& facts);

}  // namespace phone
