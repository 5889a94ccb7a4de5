// XmlDocument and XmlElement: a read-only view of an XML file for the scripts, on tinyxml2; the interface and its
// contracts: XmlDocument.h.
#include "nodes/XmlDocument.h"

#include <tinyxml2.h>

namespace {
const char* nameOrAny(const char* name) { return name && *name ? name : nullptr; }
}  // namespace

XmlDocument* XmlDocument::create() {
    auto* d = new XmlDocument();
    d->autorelease();
    return d;
}

XmlDocument::XmlDocument() : m_doc(std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE)) {}

XmlDocument::~XmlDocument() = default;

// Every error the loader can give (a missing or unopenable file, a read error, any kind of parse
// error, an empty document) is a failure: a half-parsed document is never reported as loaded.
static bool usable(int code) { return code == tinyxml2::XML_SUCCESS; }

bool XmlDocument::loadFile(const std::string& path) {
    // Raised even if the load then fails, because Clear frees the old nodes either way.
    ++m_generation;
    m_doc->Clear();
    m_error = m_doc->LoadFile(path.c_str());
    return usable(m_error);
}

bool XmlDocument::parse(const std::string& text) {
    ++m_generation;
    m_doc->Clear();
    m_error = m_doc->Parse(text.data(), text.size());
    return usable(m_error);
}

XmlElement* XmlDocument::firstChildElement(const char* name) const {
    const tinyxml2::XMLElement* e = m_doc->FirstChildElement(nameOrAny(name));
    // The cast is needed because the new element retains the document, which changes its reference
    // count.
    return e ? new XmlElement(const_cast<XmlDocument*>(this), e) : nullptr;
}

XmlElement::XmlElement(XmlDocument* owner, const tinyxml2::XMLElement* element) : m_owner(owner), m_element(element) {
    if (m_owner) {
        m_owner->retain();
        m_generation = m_owner->generation();
    }
}

const tinyxml2::XMLElement* XmlElement::element() const {
    // The generation is compared before the pointer is handed out: an element made at generation 1
    // gives null once a load makes it 2.
    return m_owner && m_owner->generation() == m_generation ? m_element : nullptr;
}

XmlElement::~XmlElement() {
    if (m_owner) m_owner->release();
}

XmlElement* XmlElement::firstChildElement(const char* name) const {
    const tinyxml2::XMLElement* e = element() ? element()->FirstChildElement(nameOrAny(name)) : nullptr;
    return e ? new XmlElement(m_owner, e) : nullptr;
}

XmlElement* XmlElement::nextSiblingElement(const char* name) const {
    const tinyxml2::XMLElement* e = element() ? element()->NextSiblingElement(nameOrAny(name)) : nullptr;
    return e ? new XmlElement(m_owner, e) : nullptr;
}

const char* XmlElement::attribute(const char* name) const {
    return element() && name ? element()->Attribute(name) : nullptr;
}

const char* XmlElement::getText() const { return element() ? element()->GetText() : nullptr; }

const char* XmlElement::name() const { return element() ? element()->Name() : nullptr; }
