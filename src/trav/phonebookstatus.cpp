#include "trav/phonebookstatus.h"

#include <iterator>

namespace {

constexpr BYTE kFirstStatusWithText = 33;
constexpr const char* kReasons[] = {
    " busy",
    ": Update impossible ",
    ": Communication error ",
    ": Sim not available ",
    ": Operation not allowed ",
    ": Sim not ready ",
    ": Init not ready ",
    ": Unknown information ",
    ": Invalid parameter ",
    ": Pin required ",
    ": Pin2 necessary ",
    ": PUK missing ",
    ": PUK2 missing ",
    ": Security code missing ",
    ": Memory full ",
    ": Memory empty ",
    ": Unknown memory ",
    ": Location full ",
    ": Location empty ",
    ": Invalid location ",
    ": Illegal name ",
    ": Name too long ",
    ": Name truncated ",
    ": Illegal number ",
    ": Number too long ",
    ": Number truncated ",
    ": Entry not found ",
    ": Field not found ",
    ": Not supported ",
    ": Field limit exceed ",
};

}  // namespace

const char* PhonebookServerStatusReason(BYTE status)
{
    const std::size_t index = static_cast<std::size_t>(status) - kFirstStatusWithText;
    return status >= kFirstStatusWithText && index < std::size(kReasons) ? kReasons[index] : ": Unknown Error";
}
