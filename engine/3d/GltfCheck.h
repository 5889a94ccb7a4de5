// GltfCheck: what the model importer (Debian's Assimp) mishandles in valid or damaged glTF 2.0
// files, checked and mended before the file is handed over (Model3D.cpp).
//
//   std::vector<uint8_t> mended;
//   std::string err;
//   if (!gltf::check(bytes, mended, &err)) refuse(err);   // .gltf or .glb (by content); a clear message
//   // mended is empty when the file goes to the importer as it is
//
// Skins: a skin without joints, or with a joint that is not a node, is refused (the importer
// reads them unchecked). The importer also reads a skin's inverse bind matrices without looking
// whether the optional `inverseBindMatrices` is there (a null read), and one matrix per joint
// however many the accessor holds (an over-read): a skin without them gets identity matrices, the
// glTF default, through an embedded buffer; one whose accessor holds fewer matrices than it has
// joints is refused. Accessors: one without a buffer view (zeros, by the format) gets a view of
// zeros, which the importer otherwise lacks; one that reaches past its buffer view, or a view
// past its buffer, is refused (the importer loses what it allocated). Buffers: a data URI whose
// base64 text is damaged, or (buffer or image) whose header before the comma passes 126
// characters, is refused (the importer loses the memory it decoded into, or reads before the text). Animations:
// channels and samplers must name what they use, and a channel's sampler must hold key times
// (scalars) and values of its path's shape (the importer loses the times otherwise). Nodes: a
// child must be a node, a node the child of one node at most, no node its own ancestor, and a
// scene's roots nodes without a parent, each named once (the importer loses the nodes it built
// twice). Meshes: attributes (POSITION, NORMAL, TANGENT, TEXCOORD_n, COLOR_n, JOINTS_n,
// WEIGHTS_n) and indices must have the types and component types the format allows (the importer
// loses what it read before a larger one). A file that cannot be checked (empty, not JSON, a GLB without its
// JSON) is refused as well.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace engine::gltf {

// True when the file may go to the importer: as it is (mended stays empty) or as `mended`.
bool check(const std::vector<uint8_t>& file, std::vector<uint8_t>& mended, std::string* error);

}  // namespace engine::gltf
