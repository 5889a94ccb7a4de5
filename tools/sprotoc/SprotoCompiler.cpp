// SprotoCompiler: schema text to bundle: a lexer, a recursive parser into a small tree, the
// checks that give each schema error its line, and the bundle written field by field.
//
// [SECTION] tokens      the lexer (comments, names, numbers, punctuation; line numbers)
// [SECTION] parser      types, fields, protocols into a small tree
// [SECTION] checks and bundle   names, tags, type references, map keys; the group struct
#include "SprotoCompiler.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "net/SprotoSchema.h"

namespace {

// Turns sproto schema sources into one binary bundle in stages. Each source is tokenized whole and
// parsed by its own Parser, which appends to type and protocol lists shared by all the sources;
// then names are checked, type ids assigned, and the type and protocol arrays encoded. Ids are
// positions in the sorted type list, so they exist only once every source is parsed, and names
// used as references are resolved during encoding. checkNames has to run before typeOrder, because
// the id map assumes unique names. A schema error at any stage is thrown as CompileError, so only
// the first one is reported.
struct CompileError {
    std::string source;
    int line;
    std::string message;
};

// ---------------------------------------------------------------------------------------------
// [SECTION] tokens

enum TokKind { T_END, T_WORD, T_TYPEDEF, T_PUNCT };

struct Token {
    TokKind kind = T_END;
    std::string text;  // the word, the typedef's name without its dot, or the punctuation
    int line = 0;
};

// The cast matters: isalnum is undefined for negative values, which a plain char can hold for
// bytes above 127.
bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The result is never empty: a T_END token carrying the last line number closes it, so the parser
// can look at a token without a bounds check and can report errors at the end of the file.
std::vector<Token> tokenize(const SprotoSource& src) {
    std::vector<Token> out;
    const std::string& s = src.text;
    int line = 1;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        // Tested before isspace, which also accepts '\n' and would skip it without counting the
        // line. A '\r' goes to the isspace branch, so CRLF text counts each line once.
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        // The skip stops on the newline without consuming it, so the next turn of the loop still
        // counts the line.
        if (c == '#') {
            while (i < s.size() && s[i] != '\n') ++i;
            continue;
        }
        Token t;
        t.line = line;
        if (c == '{' || c == '}' || c == '(' || c == ')' || c == ':' || c == '*') {
            t.kind = T_PUNCT;
            t.text = std::string(1, c);
            ++i;
        } else if (c == '.' && i + 1 < s.size() && nameChar(s[i + 1])) {
            // A dot starts a type definition only when a name character follows; a lone dot falls
            // through to the error below.
            size_t j = i + 1;
            while (j < s.size() && nameChar(s[j])) ++j;
            t.kind = T_TYPEDEF;
            // For ".Person" at i = 0, j ends at 7 and substr(1, 6) gives "Person".
            t.text = s.substr(i + 1, j - i - 1);
            i = j;
        } else if (nameChar(c)) {
            // A dot stays inside a word only when a name character follows it, so "Outer.Inner" is
            // one token. Numbers come out as T_WORD too; Parser::number tells them apart.
            size_t j = i;
            while (j < s.size() && (nameChar(s[j]) || (s[j] == '.' && j + 1 < s.size() && nameChar(s[j + 1])))) ++j;
            t.kind = T_WORD;
            t.text = s.substr(i, j - i);
            i = j;
        } else {
            throw CompileError{src.name, line, std::string("unexpected character '") + c + "'"};
        }
        out.push_back(std::move(t));
    }
    Token end;
    end.line = line;
    out.push_back(end);
    return out;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] parser

struct FieldDef {
    std::string name;
    int tag = 0;
    bool array = false;
    // Kept as written, possibly dotted; fieldChunk resolves it from the scope of the enclosing
    // type.
    std::string typeName;  // "integer", "Person", ...
    // Needed besides inParens because "*T" and "*T()" both leave inParens empty but mean different
    // things.
    bool parens = false;   // "(...)" followed the type
    std::string inParens;  // its content (decimal digits or a key name)
    int line = 0;
};

struct TypeDef {
    std::string name;  // full name
    std::vector<FieldDef> fields;
    // Copied from the source, so that checks made after parsing can still name the file.
    std::string source;
    int line = 0;
};

struct ProtoDef {
    std::string name;
    int tag = 0;
    // A reference is held as the byte 0x01 followed by the name as written, until protoArray
    // resolves it; an inline body is held as the plain full name of the type it defined, such as
    // "login.request".
    std::string request, response;  // full type names, "" when absent
    int requestLine = 0, responseLine = 0;
    // Set by `response nil`, and so never together with a response type.
    bool confirm = false;
    std::string source;
    int line = 0;
};

// fieldChunk consults this set before looking up schema types, which is why checkNames refuses a
// type whose last name part is in it.
const std::set<std::string> kBuiltins = {"integer", "boolean", "string", "binary", "double"};

// A recursive-descent parser that looks one token ahead. It keeps references to the source and to
// both output lists, so these must outlive it. Tokenizing happens in the constructor, which can
// therefore already throw CompileError.
class Parser {
public:
    Parser(const SprotoSource& src, std::vector<TypeDef>& types, std::vector<ProtoDef>& protos)
        : m_src(src), m_toks(tokenize(src)), m_types(types), m_protos(protos) {}

    void parse() {
        while (peek().kind != T_END) {
            if (peek().kind == T_TYPEDEF) {
                Token t = next();
                parseType(t.text, t.line);
            } else if (peek().kind == T_WORD) {
                parseProtocol();
            } else {
                fail(peek().line, "unexpected '" + peek().text + "'");
            }
        }
    }

private:
    const SprotoSource& m_src;
    std::vector<Token> m_toks;
    // Never passes the closing T_END token, because next() does not advance on it.
    size_t m_pos = 0;
    std::vector<TypeDef>& m_types;
    std::vector<ProtoDef>& m_protos;

    [[noreturn]] void fail(int line, const std::string& msg) { throw CompileError{m_src.name, line, msg}; }
    // The reference stays valid after next(), since m_toks does not change once it is built.
    const Token& peek() const { return m_toks[m_pos]; }
    Token next() {
        Token t = m_toks[m_pos];
        if (t.kind != T_END) ++m_pos;
        return t;
    }
    std::string describe(const Token& t) const { return t.kind == T_END ? "the end of the file" : "'" + t.text + "'"; }
    void expect(const char* punct) {
        Token t = next();
        if (t.kind != T_PUNCT || t.text != punct)
            fail(t.line, std::string("'") + punct + "' expected, found " + describe(t));
    }
    // Accepts any T_WORD, including dotted names and digits; name() and number() narrow that down.
    std::string word(const char* what) {
        Token t = next();
        if (t.kind != T_WORD) fail(t.line, std::string(what) + " expected, found " + describe(t));
        return t.text;
    }
    std::string name(const char* what) {
        // Read before word() consumes the token, so the error points at the bad word and not at
        // whatever follows it.
        int line = peek().line;
        std::string w = word(what);
        // w[0] exists because the lexer makes a T_WORD from at least one character.
        if (w.find('.') != std::string::npos || std::isdigit(static_cast<unsigned char>(w[0])))
            fail(line, std::string("bad ") + what + " '" + w + "'");
        return w;
    }
    int number(const char* what) {
        int line = peek().line;
        std::string w = word(what);
        if (!std::all_of(w.begin(), w.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            fail(line, std::string(what) + " must be a decimal number, found '" + w + "'");
        // The length test comes first, so std::stoi gets at most six digits and cannot go out of
        // range. "32766" passes, "32767" fails the value test and "1000000" fails on length.
        if (w.size() > 6 || std::stoi(w) > 32766) fail(line, std::string(what) + " " + w + " is past 32766");
        return std::stoi(w);
    }

    // `.Name { fields and nested types }`; the opening name is already read.
    void parseType(const std::string& fullName, int line) {
        TypeDef t;
        t.name = fullName;
        t.source = m_src.name;
        t.line = line;
        expect("{");
        // An index and not a reference: parsing a nested type pushes onto m_types, which may move
        // its elements.
        size_t index = m_types.size();
        m_types.push_back(t);  // nested types follow their parent; order does not matter
        // Collected locally while nested types are added to m_types, then moved into this type's
        // entry at the end.
        std::vector<FieldDef> fields;
        for (;;) {
            const Token& p = peek();
            if (p.kind == T_PUNCT && p.text == "}") {
                next();
                break;
            }
            if (p.kind == T_TYPEDEF) {
                Token n = next();
                // Inside "Outer", ".Inner" is registered as "Outer.Inner"; deeper nesting extends
                // the name the same way.
                parseType(fullName + "." + n.text, n.line);
                continue;
            }
            // Caught here so that the message names the missing brace; parseField would report a
            // missing field name instead.
            if (p.kind == T_END) fail(p.line, "'}' expected, found the end of the file");
            fields.push_back(parseField());
        }
        m_types[index].fields = std::move(fields);
    }

    // Reads `name tag : [*]type[(content)]`. For "items 3 : *Item(id)" the result is name "items",
    // tag 3, array true, typeName "Item", parens true and inParens "id".
    FieldDef parseField() {
        FieldDef f;
        f.line = peek().line;
        f.name = name("field name");
        f.tag = number("field tag");
        expect(":");
        if (peek().kind == T_PUNCT && peek().text == "*") {
            next();
            f.array = true;
        }
        f.typeName = word("type name");
        if (peek().kind == T_PUNCT && peek().text == "(") {
            next();
            f.parens = true;
            // The content may be absent, digits or a name. Whether it fits the type is decided in
            // fieldChunk, once all types are known.
            if (peek().kind == T_WORD) f.inParens = next().text;
            expect(")");
        }
        return f;
    }

    // `name tag { request T  response U }`, either part inline `{ fields }` or `nil`.
    void parseProtocol() {
        ProtoDef p;
        p.line = peek().line;
        p.source = m_src.name;
        p.name = name("protocol name");
        p.tag = number("protocol tag");
        // `request nil` leaves no trace in ProtoDef, so this local flag exists only to detect a
        // second request part.
        bool requestNil = false;
        expect("{");
        for (;;) {
            // At the end of the file this yields T_END, which fails the test below, so an unclosed
            // body ends in an error and not in an endless loop.
            Token t = next();
            if (t.kind == T_PUNCT && t.text == "}") break;
            if (t.kind != T_WORD || (t.text != "request" && t.text != "response"))
                fail(t.line, "'request', 'response' or '}' expected, found " + describe(t));
            bool req = t.text == "request";
            std::string& slot = req ? p.request : p.response;
            // The slot alone is not enough: after `nil` it is still empty, and the flag shows that
            // the part was already given.
            if (!slot.empty() || (req ? requestNil : p.confirm))
                fail(t.line, "protocol " + p.name + ": " + t.text + " given twice");
            (req ? p.requestLine : p.responseLine) = t.line;
            if (peek().kind == T_PUNCT && peek().text == "{") {
                // The inline body becomes an ordinary entry in the type list, so it gets an id and
                // its fields are checked like those of any other type.
                slot = p.name + "." + t.text;
                parseType(slot, t.line);
            } else {
                std::string w = word("type name");
                if (w == "nil") {
                    // `request nil`: the protocol has no request (as when none is given);
                    // `response nil`: it is confirmed without a response body.
                    (req ? requestNil : p.confirm) = true;
                } else {
                    // The lexer never puts the byte 0x01 in a word, so the marker cannot be
                    // confused with a name.
                    slot = "\x01" + w;  // resolved later (a reference, not a definition)
                }
            }
        }
        m_protos.push_back(std::move(p));
    }
};

// ---------------------------------------------------------------------------------------------
// [SECTION] checks and bundle

// The type a name refers to from inside `scope` (a full type name, "" at the top): scope.name,
// then each enclosing scope outwards, then the name itself.
int lookup(const std::map<std::string, int>& ids, std::string scope, const std::string& name) {
    // With scope "A.B" and name "C" this tries "A.B.C", "A.C" and then "C"; the innermost match
    // wins.
    for (;;) {
        std::string full = scope.empty() ? name : scope + "." + name;
        auto it = ids.find(full);
        if (it != ids.end()) return it->second;
        if (scope.empty()) return -1;
        size_t dot = scope.rfind('.');
        // Without a dot the scope becomes empty, which gives one more turn for the bare name
        // before -1 is returned.
        scope = dot == std::string::npos ? "" : scope.substr(0, dot);
    }
}

// Names: no type named as a built-in or twice, no field name or tag twice in a type, no protocol
// name or tag twice.
void checkNames(const std::vector<TypeDef>& types, const std::vector<ProtoDef>& protos) {
    // The maps here hold pointers into the two input vectors, which stay unchanged during the
    // checks.
    std::map<std::string, const TypeDef*> seen;
    for (const TypeDef& t : types) {
        size_t dot = t.name.rfind('.');
        // Only the last part counts, so "Outer.string" is refused just like "string": from inside
        // Outer, the built-in would hide it.
        std::string last = dot == std::string::npos ? t.name : t.name.substr(dot + 1);
        if (kBuiltins.count(last))
            throw CompileError{t.source, t.line, "type " + t.name + " has the name of a built-in type"};
        // Inline protocol types are in the same list, so an inline "login.request" also clashes
        // with a type `.request` nested in `.login`.
        auto it = seen.find(t.name);
        if (it != seen.end())
            throw CompileError{
                t.source, t.line,
                "redefined type " + t.name + " (first defined at line " + std::to_string(it->second->line) + ")"};
        seen[t.name] = &t;
        // Fresh for each type: a tag or field name may recur in different types, nested ones
        // included.
        std::map<int, const FieldDef*> tags;
        std::map<std::string, const FieldDef*> names;
        for (const FieldDef& f : t.fields) {
            if (tags.count(f.tag))
                throw CompileError{t.source, f.line,
                                   "redefined field tag " + std::to_string(f.tag) + " in type " + t.name};
            if (names.count(f.name))
                throw CompileError{t.source, f.line, "redefined field " + f.name + " in type " + t.name};
            tags[f.tag] = &f;
            names[f.name] = &f;
        }
    }
    std::map<std::string, const ProtoDef*> protoNames;
    std::map<int, const ProtoDef*> protoTags;
    for (const ProtoDef& p : protos) {
        if (protoNames.count(p.name)) throw CompileError{p.source, p.line, "redefined protocol " + p.name};
        if (protoTags.count(p.tag))
            throw CompileError{p.source, p.line,
                               "redefined protocol tag " + std::to_string(p.tag) + " (" + p.name + " and " +
                                   protoTags[p.tag]->name + ")"};
        protoNames[p.name] = &p;
        protoTags[p.tag] = &p;
    }
}

// Ids: a type's id is its index in the byte order of the full names.
std::vector<const TypeDef*> typeOrder(const std::vector<TypeDef>& types, std::map<std::string, int>& ids) {
    // Holds pointers into `types`, which must not change while the order is in use. Types "b",
    // "A.x" and "A" get the ids A = 0, A.x = 1 and b = 2: uppercase sorts before lowercase, and a
    // parent before its nested types.
    std::vector<const TypeDef*> order;
    for (const TypeDef& t : types) order.push_back(&t);
    std::sort(order.begin(), order.end(), [](const TypeDef* a, const TypeDef* b) { return a->name < b->name; });
    for (size_t i = 0; i < order.size(); ++i) ids[order[i]->name] = static_cast<int>(i);
    return order;
}

// Tags are unique after checkNames, so the order is fully determined although std::sort is not
// stable.
std::vector<const FieldDef*> fieldsByTag(const TypeDef* t) {
    std::vector<const FieldDef*> v;
    for (const FieldDef& f : t->fields) v.push_back(&f);
    std::sort(v.begin(), v.end(), [](const FieldDef* a, const FieldDef* b) { return a->tag < b->tag; });
    return v;
}

// One field's struct in the bundle: its name, built-in type (with fixed-point digits) or type id,
// tag, array flag and map key, each checked.
std::string fieldChunk(const TypeDef* t, const FieldDef* f, const std::map<std::string, int>& ids,
                       const std::vector<const TypeDef*>& order) {
    // Only builds the error; callers write `throw err(...)`.
    auto err = [&](const std::string& m) {
        return CompileError{t->source, f->line, "field " + t->name + "." + f->name + ": " + m};
    };
    SprotoStructWriter w;
    w.Bytes(0, f->name.data(), f->name.size());
    const std::string& tn = f->typeName;
    // -1 stands for no map key, since 0 is a valid field tag.
    int key = -1;
    bool map = false;
    if (kBuiltins.count(tn)) {
        // "string" and "binary" share SPROTO_STRING; the extra value 1 below is what marks a
        // binary field.
        int code = tn == "integer"   ? SPROTO_INTEGER
                   : tn == "boolean" ? SPROTO_BOOLEAN
                   : tn == "double"  ? SPROTO_DOUBLE
                                     : SPROTO_STRING;
        int extra = tn == "binary" ? 1 : 0;
        if (f->parens) {
            // At most two digits, so the stoi below cannot overflow; the real limit is tested
            // after it.
            bool digits = !f->inParens.empty() && f->inParens.size() <= 2 &&
                          std::all_of(f->inParens.begin(), f->inParens.end(),
                                      [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
            if (tn != "integer" || !digits) {
                // "*string(id)" looks like an attempt at a map key and gets its own message;
                // "string(2)" or "integer(x)" gets the general one.
                if (f->array && tn != "integer")
                    throw err("a map key on *" + tn + ", which is not an array of structs");
                throw err("bad type " + tn + "(" + f->inParens + ")");
            }
            extra = std::stoi(f->inParens);
            if (extra > SPROTO_MAX_DECIMAL)
                throw err("more than " + std::to_string(SPROTO_MAX_DECIMAL) + " fixed-point digits");
        }
        w.Integer(1, code);
        // Zero is left out, so "integer(0)" is encoded exactly like plain "integer".
        if (extra) w.Integer(2, extra);
    } else {
        // The type's own full name is the starting scope, so its nested types are found before
        // outer ones of the same name.
        int id = lookup(ids, t->name, tn);
        if (id < 0) throw err("unknown type " + tn);
        // An id is also an index into `order`, because typeOrder filled both together.
        const TypeDef* sub = order[static_cast<size_t>(id)];
        if (f->parens) {
            if (!f->array) throw err("a map key on " + tn + ", which is not an array");
            std::vector<const FieldDef*> subFields = fieldsByTag(sub);
            if (f->inParens.empty()) {
                if (subFields.size() != 2)
                    throw err("*" + tn + "() needs a type of exactly two fields, " + sub->name + " has " +
                              std::to_string(subFields.size()));
                // With empty parentheses, the field with the lower tag is the key. For a type with
                // fields tagged 0 and 1, key becomes 0 and the map flag is set.
                key = subFields[0]->tag;
                map = true;
            } else {
                // Field names are unique within a type, so at most one field matches.
                const FieldDef* k = nullptr;
                for (const FieldDef* g : subFields)
                    if (g->name == f->inParens) k = g;
                if (!k) throw err("map key " + f->inParens + " is not a field of " + sub->name);
                // Booleans, doubles, arrays and struct types are refused as named keys. Comparing
                // the written name is enough, since no schema type can carry a built-in's name.
                bool builtinKey =
                    !k->array && (k->typeName == "integer" || k->typeName == "string" || k->typeName == "binary");
                if (!builtinKey)
                    throw err("map key " + sub->name + "." + k->name + " is not a built-in integer or string field");
                key = k->tag;
            }
        }
        // Member 2 has two meanings: beside a member 1 it is the extra value of a built-in type,
        // and without one it is a type id. An id of 0 is therefore written too.
        w.Integer(2, id);
    }
    w.Integer(3, f->tag);
    if (f->array) w.Bool(4, true);
    // Tests for >= 0 and not for truth, so that a key field with tag 0 is recorded.
    if (key >= 0) w.Integer(5, key);
    if (map) w.Bool(6, true);
    return w.Finish();
}

// The type array: every type in id order with its fields by tag.
std::string typeArray(const std::vector<const TypeDef*>& order, const std::map<std::string, int>& ids) {
    std::string types;
    for (const TypeDef* t : order) {
        std::string fieldArray;
        for (const FieldDef* f : fieldsByTag(t)) SprotoAppendChunk(fieldArray, fieldChunk(t, f, ids, order));
        SprotoStructWriter tw;
        tw.Bytes(0, t->name.data(), t->name.size());
        // A type without fields gets no field array at all, not an empty one.
        if (!fieldArray.empty()) tw.Bytes(1, fieldArray.data(), fieldArray.size());
        SprotoAppendChunk(types, tw.Finish());
    }
    return types;
}

// The protocol array: every protocol by tag with its request and response type ids.
std::string protoArray(const std::vector<ProtoDef>& protos, const std::map<std::string, int>& ids) {
    // Sorts pointers, leaving the protocol list in source order; the tags are unique after
    // checkNames.
    std::vector<const ProtoDef*> porder;
    for (const ProtoDef& p : protos) porder.push_back(&p);
    std::sort(porder.begin(), porder.end(), [](const ProtoDef* a, const ProtoDef* b) { return a->tag < b->tag; });
    std::string out;
    for (const ProtoDef* p : porder) {
        auto typeId = [&](const std::string& ref, int line) {
            if (ref.empty()) return -1;
            bool isRef = ref[0] == '\x01';
            std::string n = isRef ? ref.substr(1) : ref;
            // A reference such as "\x01Person" is looked up from the top scope, as protocols have
            // no enclosing type. An inline name was registered by parseType, so at() finds it.
            int id = isRef ? lookup(ids, "", n) : ids.at(n);
            if (id < 0) throw CompileError{p->source, line, "protocol " + p->name + ": unknown type " + n};
            return id;
        };
        // -1 means that no request type was given, whether by leaving it out or by `request nil`;
        // the bundle does not tell these two apart.
        int req = typeId(p->request, p->requestLine);
        int resp = typeId(p->response, p->responseLine);
        SprotoStructWriter w;
        w.Bytes(0, p->name.data(), p->name.size());
        w.Integer(1, p->tag);
        if (req >= 0) w.Integer(2, req);
        if (resp >= 0) {
            w.Integer(3, resp);
        } else if (p->confirm) {
            // The servers' tools write the absent request and response as one skip word each.
            if (req < 0) w.Skip(1);
            // With a request, only the response is skipped, as member 2 is already written;
            // without one, this is the second skip.
            w.Skip(1);
            w.Bool(4, true);
        }
        SprotoAppendChunk(out, w.Finish());
    }
    return out;
}
}  // namespace

// Requires a non-null bundle, while error may be null. Exceptions other than CompileError, such as
// a failed allocation, pass through to the caller.
bool SprotoCompile(const std::vector<SprotoSource>& sources, std::string* bundle, std::string* error) {
    std::vector<TypeDef> types;
    std::vector<ProtoDef> protos;
    try {
        // All parsers append to the same lists, so a type may refer to one defined in a later
        // source.
        for (const SprotoSource& s : sources) Parser(s, types, protos).parse();
        checkNames(types, protos);
        std::map<std::string, int> ids;
        // From here on `types` must not grow, because `order` points into it.
        const std::vector<const TypeDef*> order = typeOrder(types, ids);
        const std::string typeBytes = typeArray(order, ids);
        const std::string protoBytes = protoArray(protos, ids);
        SprotoStructWriter g;
        // An empty array is left out, so sources with no definitions still compile to a group
        // struct without members.
        if (!typeBytes.empty()) g.Bytes(0, typeBytes.data(), typeBytes.size());
        if (!protoBytes.empty()) g.Bytes(1, protoBytes.data(), protoBytes.size());
        *bundle = g.Finish();
        // The bundle is assigned only after every check has passed, so a schema error leaves the
        // caller's string as it was.
        return true;
    } catch (const CompileError& e) {
        if (error) *error = e.source + ":" + std::to_string(e.line) + ": " + e.message;
        return false;
    }
}
