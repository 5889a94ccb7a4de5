// Scene teardown: children dropped one at a time, newest first, oldest first and in a scattered
// order, from one parent of 40,000 children against 40 parents of 1,000 children each. Both sides
// make and drop the same 40,000 nodes, so they touch the same memory, and only the number of
// siblings differs; a flat ratio means a removal does not depend on it. Goal: every order within
// 1.5x.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include "2d/Node.h"

using namespace engine;

namespace {

constexpr int kNodes = 40000;

// Nanoseconds per removal with `parents` parents sharing kNodes children; best of three rounds.
double perRemoval(int parents, int order) {
    const int each = kNodes / parents;
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        std::vector<Node*> owners;
        std::vector<std::pair<Node*, Node*>> drop;  // (parent, child) in the order of removal
        drop.reserve(kNodes);
        for (int p = 0; p < parents; ++p) {
            Node* parent = Node::create();
            parent->retain();
            owners.push_back(parent);
        }
        // Made round-robin, so each parent's children lie spread over the same memory.
        for (int i = 0; i < each; ++i)
            for (Node* parent : owners) {
                Node* n = Node::create();
                parent->addChild(n);
                drop.emplace_back(parent, n);
            }
        if (order == 0) std::reverse(drop.begin(), drop.end());
        if (order == 2) std::shuffle(drop.begin(), drop.end(), std::mt19937(7));
        auto t0 = std::chrono::steady_clock::now();
        for (auto& [parent, n] : drop) parent->removeChild(n, true);
        double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        for (Node* parent : owners) parent->release();
        best = std::min(best, ns / kNodes);
    }
    return best;
}

}  // namespace

int main() {
    const char* names[] = {"newest first", "oldest first", "scattered"};
    std::printf("%d children dropped one at a time\n", kNodes);
    std::printf("%-14s %22s %22s %10s\n", "order", "40 x 1,000: ns each", "1 x 40,000: ns each", "ratio");
    for (int order = 0; order < 3; ++order) {
        double small = perRemoval(40, order), large = perRemoval(1, order);
        std::printf("%-14s %22.0f %22.0f %9.2fx (goal <= 1.5x)\n", names[order], small, large, large / small);
    }
    return 0;
}
