// Scene teardown: a parent with 1,000 and with 40,000 children drops them one at a time, newest
// first, oldest first and in a scattered order. Prints the cost per removal of each size against
// the 1,000-child removal of the same order measured in this run; a flat ratio means a removal
// does not depend on the number of siblings.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "2d/Node.h"

using namespace engine;

namespace {

// Nanoseconds per removal; best of three rounds.
double perRemoval(int children, int order) {
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        Node* parent = Node::create();
        parent->retain();
        std::vector<Node*> kids;
        kids.reserve(children);
        for (int i = 0; i < children; ++i) {
            Node* n = Node::create();
            parent->addChild(n);
            kids.push_back(n);
        }
        std::vector<Node*> drop = kids;
        if (order == 0) drop.assign(kids.rbegin(), kids.rend());
        if (order == 2) std::shuffle(drop.begin(), drop.end(), std::mt19937(7));
        auto t0 = std::chrono::steady_clock::now();
        for (Node* n : drop) parent->removeChild(n, true);
        double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        parent->release();
        if (ns / children < best) best = ns / children;
    }
    return best;
}

}  // namespace

int main() {
    const char* names[] = {"newest first", "oldest first", "scattered"};
    std::printf("%-14s %16s %16s %10s\n", "order", "1,000: ns each", "40,000: ns each", "ratio");
    for (int order = 0; order < 3; ++order) {
        double small = perRemoval(1000, order), large = perRemoval(40000, order);
        std::printf("%-14s %16.0f %16.0f %9.2fx\n", names[order], small, large, large / small);
    }
    return 0;
}
