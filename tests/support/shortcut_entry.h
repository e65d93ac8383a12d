// What the messaging servers' tests share: a shortcut or postcard block of either
// generation, both its texts set.
#pragma once

#include <string_view>

template <class Block>
Block Entry(std::u16string_view address, std::u16string_view title)
{
    Block block;
    block.SetAddress(address);
    block.SetAlphaTag(title);
    return block;
}
