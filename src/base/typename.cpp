#include "base/typename.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace {

std::string Demangle(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

bool StartsIdentifier(char c) { return c == '_' || c == '(' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Puts "class " before each class name that starts the text or follows "<" or ",";
// "A<B, C>" becomes "class A<class B,class C>".
std::string WithClassKeywords(const std::string& demangled)
{
    std::string out;
    bool atTypeStart = true;
    for (std::size_t i = 0; i < demangled.size(); ++i) {
        char c = demangled[i];
        if (atTypeStart && c == ' ')
            continue;
        if (atTypeStart && StartsIdentifier(c))
            out += "class ";
        atTypeStart = c == '<' || c == ',';
        out += c;
    }
    return out;
}

}  // namespace

std::string ReadableTypeName(const std::type_info& type) { return WithClassKeywords(Demangle(type)); }

std::string ReadableTemplateName(const std::type_info& type)
{
    std::string name = ReadableTypeName(type);
    return name.rfind("class ", 0) == 0 ? name.substr(6) : name;
}
