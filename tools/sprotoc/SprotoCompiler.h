// SprotoCompiler: sproto schema text -> the compiled bundle that SprotoSchema::Load reads.
//
// Use:
//     std::string bundle, error;
//     if (!SprotoCompile({{"game.sproto", text}}, &bundle, &error)) puts(error.c_str());
//
// Several sources form one schema (as if concatenated). The bundle is written byte for byte as the
// servers' own tools write it: types in byte order of their full names (nested types "Outer.Inner",
// inline protocol types "proto.request" / "proto.response"), fields by tag, protocols by tag,
// `response nil` as the confirm flag, `request nil` as no request. Errors name the source and line: "game.sproto:12: ...".
#pragma once
#include <string>
#include <utility>
#include <vector>

struct SprotoSource {
    std::string name;  // for messages
    std::string text;
};

bool SprotoCompile(const std::vector<SprotoSource>& sources, std::string* bundle, std::string* error);
