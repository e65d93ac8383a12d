// Small operations on libxml2's tree that the DOM builds on.
#include <cstring>

#include "dom.h"

namespace platform::xml {

DOMNodeType node_type(xmlNodePtr node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE: return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE: return NODE_ATTRIBUTE;
    case XML_TEXT_NODE: return NODE_TEXT;
    case XML_CDATA_SECTION_NODE: return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE: return NODE_ENTITY_REFERENCE;
    case XML_PI_NODE: return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE: return NODE_COMMENT;
    case XML_DOCUMENT_NODE: return NODE_DOCUMENT;
    case XML_DOCUMENT_FRAG_NODE: return NODE_DOCUMENT_FRAGMENT;
    default: return NODE_INVALID;
    }
}

bool is_exposed(xmlNodePtr node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_DOCUMENT_NODE: return true;
    default: return false;
    }
}

bool is_declaration(xmlNodePtr node)
{
    return node && node->type == XML_PI_NODE && chars(node->name) == "xml";
}

std::string qualified_name(xmlNodePtr node)
{
    std::string name;
    if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns && node->ns->prefix) {
        name = chars(node->ns->prefix);
        name += ':';
    }
    name += chars(node->name);
    return name;
}

std::string text_of(xmlNodePtr node)
{
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return std::string(chars(node->content));
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_ATTRIBUTE_NODE: {
        std::string text;
        for_each_in_subtree(node, [&](xmlNodePtr n) {
            bool inAttribute = n->parent && n->parent->type == XML_ATTRIBUTE_NODE && n->parent != node;
            if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && !inAttribute)
                text += chars(n->content);
        });
        return text;
    }
    default: return {};
    }
}

xmlNodePtr exposed_from(xmlNodePtr node)
{
    while (node && !is_exposed(node))
        node = node->next;
    return node;
}

xmlNodePtr first_child(xmlNodePtr node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_ATTRIBUTE_NODE: return exposed_from(node->children);
    default: return nullptr;
    }
}

xmlNodePtr next_sibling(xmlNodePtr node) { return node->type == XML_ATTRIBUTE_NODE ? nullptr : exposed_from(node->next); }

xmlNodePtr document_element(xmlDocPtr doc)
{
    for (xmlNodePtr n = doc->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE) return n;
    return nullptr;
}

xmlAttrPtr find_attribute(xmlNodePtr element, const std::string& name)
{
    if (element->type != XML_ELEMENT_NODE) return nullptr;
    for (xmlAttrPtr a = element->properties; a; a = a->next)
        if (qualified_name(reinterpret_cast<xmlNodePtr>(a)) == name) return a;
    return nullptr;
}

void link_child(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before)
{
    child->parent = parent;
    child->next = before;
    child->prev = before ? before->prev : parent->last;
    if (child->prev)
        child->prev->next = child;
    else
        parent->children = child;
    if (before)
        before->prev = child;
    else
        parent->last = child;
}

void link_attribute(xmlNodePtr element, xmlAttrPtr attribute, xmlAttrPtr before)
{
    attribute->parent = element;
    attribute->next = before;
    if (before) {
        attribute->prev = before->prev;
        before->prev = attribute;
    } else {
        attribute->prev = element->properties;
        while (attribute->prev && attribute->prev->next)
            attribute->prev = attribute->prev->next;
    }
    if (attribute->prev)
        attribute->prev->next = attribute;
    else
        element->properties = attribute;
}

bool has_objects(xmlNodePtr top)
{
    return find_in_subtree(top, [](xmlNodePtr n) { return n->_private != nullptr; }) != nullptr;
}

void clear_object_links(xmlNodePtr top)
{
    for_each_in_subtree(top, [](xmlNodePtr n) { n->_private = nullptr; });
}

}  // namespace platform::xml
