// selectNodes and selectSingleNode: XPath 1.0 through libxml2, relative to the context node.
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dom.h"

namespace platform::xml {

namespace {

// Errors of an expression come back as the call's HRESULT; nothing goes to libxml2's global handlers.
void quiet(void*, xmlErrorPtr) {}

struct ContextDeleter {
    void operator()(xmlXPathContextPtr c) const { xmlXPathFreeContext(c); }
};
struct ObjectDeleter {
    void operator()(xmlXPathObjectPtr o) const { xmlXPathFreeObject(o); }
};
struct CompiledDeleter {
    void operator()(xmlXPathCompExprPtr e) const { xmlXPathFreeCompExpr(e); }
};

// The same few expressions are asked for again and again (per item, per setting): each
// thread keeps them compiled. An expression holds no document or node; the cache is emptied
// when it grows past a bound, as expressions that embed names may all differ.
// Compiled through the thread's quiet context, as xmlXPathEval would, so errors stay quiet.
xmlXPathCompExprPtr compiled(xmlXPathContextPtr context, const std::string& query)
{
    constexpr std::size_t kMostKept = 512;
    thread_local std::unordered_map<std::string, std::unique_ptr<xmlXPathCompExpr, CompiledDeleter>> kept;
    if (auto found = kept.find(query); found != kept.end()) return found->second.get();
    std::unique_ptr<xmlXPathCompExpr, CompiledDeleter> expression(xmlXPathCtxtCompile(context, xml_chars(query)));
    if (!expression) return nullptr;  // a syntax error: not kept, it fails each time alike
    if (kept.size() >= kMostKept) kept.clear();
    return kept.emplace(query, std::move(expression)).first->second.get();
}

// A new context registers every XPath function in fresh tables, which costs more than most
// queries. Each thread keeps one, bound to a document and node for one query only: it never
// holds a node between queries, so freeing a document leaves nothing dangling.
class BoundContext {
public:
    BoundContext(xmlDocPtr doc, xmlNodePtr node) : context_(thread_context())
    {
        if (!context_) return;
        context_->doc = doc;
        context_->node = node;
        // What an evaluation leaves behind when it stops on an error.
        context_->contextSize = -1;
        context_->proximityPosition = -1;
        context_->opCount = 0;
        context_->depth = 0;
    }
    ~BoundContext()
    {
        if (!context_) return;
        context_->doc = nullptr;
        context_->node = nullptr;
        xmlXPathRegisteredNsCleanup(context_);
    }
    BoundContext(const BoundContext&) = delete;
    BoundContext& operator=(const BoundContext&) = delete;

    xmlXPathContextPtr get() const { return context_; }

private:
    static xmlXPathContextPtr thread_context()
    {
        thread_local std::unique_ptr<xmlXPathContext, ContextDeleter> cached;
        if (!cached) {
            cached.reset(xmlXPathNewContext(nullptr));
            if (cached) cached->error = quiet;
        }
        return cached.get();
    }

    xmlXPathContextPtr context_;
};

bool is_plain_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_plain_name_char(char c) { return is_plain_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// A path of element names in ASCII without prefixes ("Settings/Item"), which most queries
// are; false for anything else, which libxml2 evaluates.
bool split_name_path(std::string_view query, std::vector<std::string_view>& names)
{
    names.clear();
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(query.find('/', start), query.size());
        const std::string_view name = query.substr(start, end - start);
        if (name.empty() || !is_plain_name_start(name.front()) || !std::all_of(name.begin(), name.end(), is_plain_name_char))
            return false;
        names.push_back(name);
        if (end == query.size()) return true;
        start = end + 1;
    }
}

bool has_name(xmlNodePtr node, std::string_view name)
{
    const auto* own = reinterpret_cast<const char*>(node->name);
    return own && std::string_view(own) == name;
}

// The child axis step by step, as XPath selects it: the elements of each name in no
// namespace, in document order (the children of an earlier node come before those of a later).
void select_name_path(xmlNodePtr context, const std::vector<std::string_view>& names, std::vector<xmlNodePtr>& nodes)
{
    std::vector<xmlNodePtr> next;
    nodes.assign(1, context);
    for (const std::string_view name : names) {
        next.clear();
        for (xmlNodePtr node : nodes)
            for (xmlNodePtr child = node->children; child; child = child->next)
                if (child->type == XML_ELEMENT_NODE && !child->ns && has_name(child, name)) next.push_back(child);
        nodes.swap(next);
    }
}

}  // namespace

HRESULT parse_selection_namespaces(std::string_view text, Namespaces& namespaces)
{
    Namespaces parsed;
    std::size_t i = 0;
    auto skip_blanks = [&] {
        while (i < text.size() && is_blank(text[i]))
            ++i;
    };
    for (skip_blanks(); i < text.size(); skip_blanks()) {
        std::size_t equals = text.find('=', i);
        if (equals == std::string_view::npos) return E_FAIL;
        std::string_view name = text.substr(i, equals - i);
        while (!name.empty() && is_blank(name.back()))
            name.remove_suffix(1);
        i = equals + 1;
        skip_blanks();
        if (i == text.size() || (text[i] != '\'' && text[i] != '"')) return E_FAIL;
        std::size_t close = text.find(text[i], i + 1);
        if (close == std::string_view::npos) return E_FAIL;
        std::string uri(text.substr(i + 1, close - i - 1));
        i = close + 1;
        if (name == "xmlns") continue;  // a default namespace has no meaning in XPath 1.0
        if (name.substr(0, 6) != "xmlns:" || name.size() == 6) return E_FAIL;
        std::string prefix(name.substr(6));
        if (xmlValidateNCName(xml_chars(prefix), 0) != 0) return E_FAIL;
        parsed.emplace_back(std::move(prefix), std::move(uri));
    }
    namespaces = std::move(parsed);
    return S_OK;
}

HRESULT select_nodes(xmlNodePtr context, const std::string& query, const Namespaces& namespaces, std::vector<xmlNodePtr>& nodes)
{
    nodes.clear();
    if (query.empty() || query.find('\0') != std::string::npos) return E_FAIL;
    thread_local std::vector<std::string_view> names;
    if (split_name_path(query, names)) {
        select_name_path(context, names, nodes);
        return S_OK;
    }
    xmlDocPtr doc = context->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDocPtr>(context) : context->doc;
    BoundContext xpath(doc, context);
    if (!xpath.get()) return E_OUTOFMEMORY;
    for (const auto& [prefix, uri] : namespaces)
        if (xmlXPathRegisterNs(xpath.get(), xml_chars(prefix), xml_chars(uri)) != 0) return E_FAIL;

    xmlXPathCompExprPtr expression = compiled(xpath.get(), query);
    if (!expression) return E_FAIL;
    std::unique_ptr<xmlXPathObject, ObjectDeleter> result(xmlXPathCompiledEval(expression, xpath.get()));
    if (!result || result->type != XPATH_NODESET) return E_FAIL;  // a syntax error, or a number, string or boolean
    xmlNodeSetPtr set = result->nodesetval;
    if (!set) return S_OK;
    if (set->nodeNr > 1) xmlXPathNodeSetSort(set);
    nodes.reserve(static_cast<std::size_t>(set->nodeNr));
    for (int i = 0; i < set->nodeNr; ++i)
        if (is_exposed(set->nodeTab[i])) nodes.push_back(set->nodeTab[i]);
    return S_OK;
}

}  // namespace platform::xml
