// Readable type names in the form the system's texts use: "class CT9Dictionary",
// "CConnectionClientImpl<class CT9Dictionary>".
#pragma once

#include <string>
#include <typeinfo>

// The type's name with "class " before every class name.
std::string ReadableTypeName(const std::type_info& type);

// The template's own name with its arguments written as ReadableTypeName writes them, without
// the leading "class ": used for the "Template<class X>::Method" scope names.
std::string ReadableTemplateName(const std::type_info& type);

template <class X>
const std::string& TypeNameOf()
{
    static const std::string name = ReadableTypeName(typeid(X));
    return name;
}
