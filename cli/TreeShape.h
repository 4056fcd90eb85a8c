// A tree laid out for writing in pre-order: every node's children take one
// run of consecutive indexes. kvtool's generator and folder scanner both
// produce it.
#pragma once

#include <cstdint>
#include <vector>

namespace quarvin::cli {

struct ShapeNode {
    uint32_t first = 0;  // index of the first child
    uint32_t count = 0;  // number of children
    bool folder = false;
};

// Calls visit(index, depth) for each node in pre-order, then leave(index)
// after a folder's children, with an explicit stack.
template <typename Visit, typename Leave>
void walkPreOrder(const std::vector<ShapeNode> &nodes, Visit visit, Leave leave)
{
    struct Open {
        uint32_t node;
        uint32_t next;
    };
    std::vector<Open> stack;
    visit(0u, 0u);
    stack.push_back({0, 0});
    while (!stack.empty()) {
        Open &top = stack.back();
        const ShapeNode &n = nodes[top.node];
        if (top.next == n.count) {
            leave(top.node);
            stack.pop_back();
            continue;
        }
        const uint32_t child = n.first + top.next++;
        visit(child, uint32_t(stack.size()));
        stack.push_back({child, 0});
    }
}

}  // namespace quarvin::cli
