#pragma once
// A binary max-heap priority queue kept in a flat array.
//
// The flow-field search depends on the exact order in which entries of equal
// priority leave the queue, so the sift rules below are part of the contract:
// a newly inserted entry stops below a parent of equal priority, while an entry
// moved to the root sinks below children of equal priority (preferring the left
// child on ties). Among equal priorities the removal order is therefore not the
// insertion order in general.
//
// The node array can be handed in before the first insert and taken back after
// use, so one array can be reused across many queues (the flow search keeps one
// per thread). The array only ever grows, by tripling: 8, 24, 72, 216, ...

#include <cassert>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zarvo {

template <typename Prio, typename Payload> struct HeapNode {
    Prio prio{};
    Payload payload{};
};

template <typename Prio, typename Payload,
          typename Allocator = std::allocator<HeapNode<Prio, Payload>>>
class HeapQueue {
  public:
    using Node = HeapNode<Prio, Payload>;
    using NodeArray = std::vector<Node, Allocator>;

    HeapQueue() = default;
    explicit HeapQueue(const Allocator& allocator) : nodes(allocator) {}

    bool empty() const { return size_ == 0; }
    // Number of entries in use.
    int size() const { return size_; }
    // Length of the node array.
    int capacity() const { return static_cast<int>(nodes.size()); }

    // Installs an existing node array; only allowed while the queue holds no
    // entries. The queue keeps the array's capacity.
    void installNodes(NodeArray&& array) {
        assert(size_ == 0 && "HeapQueue: installing nodes into a queue in use");
        nodes = std::move(array);
    }
    // Hands the (possibly grown) node array back; the queue is left empty
    // with no storage.
    NodeArray takeNodes() {
        size_ = 0;
        return std::move(nodes);
    }

    void insert(const Prio& prio, const Payload& payload) {
        makeSpace(size_ + 1);
        size_ += 1;
        nodes[size_ - 1] = Node{prio, payload};
        siftUp(size_ - 1);
    }

    // Removes an entry of highest priority and returns its payload.
    Payload fetch() {
        assert(size_ != 0 && "HeapQueue: fetch from an empty queue");
        Payload result = nodes[0].payload;
        nodes[0] = nodes[size_ - 1];
        size_ -= 1;
        if (size_ > 0) {
            siftDown(0);
        }
        return result;
    }

    // Ensures a capacity of at least wantedSize. The first allocation gives 8
    // nodes silently; every further growth triples the array and reports the
    // new capacity.
    void makeSpace(int wantedSize) {
        if (nodes.empty()) {
            nodes.resize(8);
        }
        while (capacity() < wantedSize) {
            nodes.resize(nodes.size() * 3);
            // One write for the whole line: the flow searches of several
            // threads resize their queues at the same time.
            std::cout << ("Resizing to " + std::to_string(nodes.size()) + "\n") << std::flush;
        }
    }

    // Moves the entry at k up while its parent has a strictly lower priority.
    void siftUp(int k) {
        assert(k >= 0 && k < size_ && "HeapQueue: siftUp index out of range");
        const Prio p = nodes[k].prio;
        while (k != 0) {
            const int parent = (k - 1) / 2;
            if (!(nodes[parent].prio < p)) {
                break;
            }
            std::swap(nodes[parent], nodes[k]);
            k = parent;
        }
    }

    // Moves the entry at k down while a child has a priority at least as high.
    void siftDown(int k) {
        assert(k >= 0 && k < size_ && "HeapQueue: siftDown index out of range");
        const Prio p = nodes[k].prio;
        for (;;) {
            const int left = 2 * k + 1;
            const int right = 2 * k + 2;
            const bool leftOut = left < size_ && !(nodes[left].prio < p);
            const bool rightOut = right < size_ && !(nodes[right].prio < p);
            int chosen;
            if (leftOut && rightOut) {
                chosen = nodes[left].prio < nodes[right].prio ? right : left;
            } else if (leftOut) {
                chosen = left;
            } else if (rightOut) {
                chosen = right;
            } else {
                return;
            }
            std::swap(nodes[chosen], nodes[k]);
            k = chosen;
        }
    }

  private:
    NodeArray nodes;
    int size_ = 0;
};

} // namespace zarvo
