/*
 * Answers each request, whatever its message id, with the MCU software's version text as plain
 * bytes; the server is added just when the facts hold such a text.
 */
#include "phone/servers/phonebook_producttype.h"

#include "phone/phone.h"
#include "phone/product_facts.h"

namespace phone {

std::vector<Frame> ProductTypeServer::Handle(const Frame& request)
{
    const Frame text(m_versionText.begin(), m_versionText.end());
    return {Reply(request, kReplyId, text)};
}

void AddProductTypeServer(Phone& phone, const ProductFacts& facts)
{
    if (const auto text = facts.Versions().mcuSoftware)
        phone.AddServer(std::make_unique<ProductTypeServer>(*text));
}

}  // namespace phone
