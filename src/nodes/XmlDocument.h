// XmlDocument and XmlElement: a read-only view of an XML file for the scripts, on tinyxml2.
//
//   XmlDocument* d = XmlDocument::create();
//   if (d->loadFile(path)) {
//       XmlElement* root = d->firstChildElement("config");   // new, reference count 1: caller releases
//       const char* v = root ? root->attribute("version") : nullptr;
//   }
//
// The file is read from the file system, not through the packs. Entities are processed and
// whitespace preserved. The document owns every element: an element keeps its document alive
// (it holds a reference), and loading again turns the old document's elements into empty ones,
// so an element never points into freed memory. A null or empty name matches any element.
#pragma once
#include <memory>
#include <string>

#include "base/Ref.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

class XmlElement;

class XmlDocument : public engine::Ref {
public:
    static XmlDocument* create();
    XmlDocument();
    ~XmlDocument() override;

    // False for a missing or unreadable file and for any parse error (errorId() tells which).
    bool loadFile(const std::string& path);
    // Parses a text held in memory (same result rule).
    bool parse(const std::string& text);
    int errorId() const { return m_error; }
    XmlElement* firstChildElement(const char* name) const;  // new element or null
    unsigned generation() const { return m_generation; }    // counts loads

private:
    std::unique_ptr<tinyxml2::XMLDocument> m_doc;
    int m_error = 0;
    unsigned m_generation = 0;
};

class XmlElement : public engine::Ref {
public:
    XmlElement() = default;  // an element of no document (the scripts' plain constructor)
    XmlElement(XmlDocument* owner, const tinyxml2::XMLElement* element);
    ~XmlElement() override;

    XmlElement* firstChildElement(const char* name) const;   // new element or null
    XmlElement* nextSiblingElement(const char* name) const;  // new element or null
    const char* attribute(const char* name) const;           // null when missing
    const char* getText() const;                             // null when none
    const char* name() const;

private:
    const tinyxml2::XMLElement* element() const;  // null once the document was reloaded

    XmlDocument* m_owner = nullptr;  // retained
    const tinyxml2::XMLElement* m_element = nullptr;
    unsigned m_generation = 0;
};
