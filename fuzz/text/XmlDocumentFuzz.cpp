// The XML view on any bytes: parse, then walk every element with its attributes and text the way
// a script would, including elements kept across a reload.
#include <cstddef>
#include <cstdint>
#include <string>

#include "nodes/XmlDocument.h"

namespace {
void walk(XmlElement* e, int depth) {
    while (e && depth < 64) {
        (void)e->attribute("name");
        (void)e->getText();
        walk(e->firstChildElement(nullptr), depth + 1);
        XmlElement* next = e->nextSiblingElement("");
        e->release();
        e = next;
    }
    if (e) e->release();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* doc = new XmlDocument();
    doc->parse(std::string(reinterpret_cast<const char*>(data), size));
    XmlElement* kept = doc->firstChildElement(nullptr);
    walk(doc->firstChildElement(nullptr), 0);
    doc->parse("<a/>");
    if (kept) {
        (void)kept->attribute("x");
        kept->release();
    }
    doc->release();
    return 0;
}
