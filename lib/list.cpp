/*
 * Keeps a doubly linked list whose nodes are carved out of malloc'd blocks, and forwards the stack
 * functions to it. node_new takes a spare node first, then an unused one of the newest block, and
 * only then allocates; list_remove and list_truncate feed the spare chain, and blocks are freed
 * only by list_clear and list_free. contents_of and node_of turn a node into the pointer a caller
 * holds and back by stepping over the links. An element therefore stays at one address until it is
 * removed or the list is cleared, even through a sort.
 */
#include "lib/list.h"

#include <cassert>
#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "lib/error.h"

// A node is its two links followed directly by the element's contents.
struct list_node {
    list_node* next;
    list_node* prev;
};

// A run of nodes allocated at once; the nodes follow the header.
struct alignas(std::max_align_t) list_block {
    list_block* next;
};

struct list {
    list_node* first;
    list_node* last;
    int element_size;         // bytes
    std::size_t node_size;    // bytes: links and contents, kept aligned
    list_block* blocks;       // newest first
    std::size_t block_free;   // nodes not yet handed out in the newest block
    std::size_t block_nodes;  // nodes in the newest block
    list_node* spare;         // removed nodes, linked by next, for reuse
};

namespace {

// The contents start right after the links, so the links' size must itself be a multiple of the
// strictest alignment.
static_assert(sizeof(list_node) % alignof(std::max_align_t) == 0,
              "contents after the links keep malloc's alignment");
static_assert(sizeof(list_block) % alignof(std::max_align_t) == 0);

constexpr std::size_t first_block_nodes = 16;
constexpr std::size_t max_block_nodes = 4096;

// Frees every block and resets the allocation state, so the next list_add starts again with a
// block of 16 nodes. It leaves first and last dangling; list_clear resets them.
void blocks_release(list* list)
{
    for (list_block* block = list->blocks; block != nullptr;) {
        list_block* next = block->next;
        std::free(block);
        block = next;
    }
    list->blocks = nullptr;
    list->block_free = 0;
    list->block_nodes = 0;
    list->spare = nullptr;
}

list_node* node_new(list* list)
{
    if (list->spare != nullptr) {
        list_node* node = list->spare;
        list->spare = node->next;
        return node;
    }
    if (list->block_free == 0) {
        // Blocks double in size, 16, 32, 64 and so on up to 4096 nodes, so a long list needs few
        // allocations and a short one wastes little.
        std::size_t nodes = list->block_nodes == 0 ? first_block_nodes
                                                   : std::min(2 * list->block_nodes, max_block_nodes);
        auto* block = static_cast<list_block*>(std::malloc(sizeof(list_block) + nodes * list->node_size));
        // Nothing in the list has changed yet, so when fail() throws the list is still whole.
        if (block == nullptr)
            fail("%s(): out of memory\n", "list_add");
        block->next = list->blocks;
        list->blocks = block;
        list->block_nodes = list->block_free = nodes;
    }
    char* nodes = reinterpret_cast<char*>(list->blocks + 1);
    // Nodes are handed out from the front: with block_nodes 16 and block_free 16 the index is 0,
    // and the next call, with block_free 15, gets index 1.
    return reinterpret_cast<list_node*>(nodes + (list->block_nodes - list->block_free--) * list->node_size);
}

// Only next is overwritten, and the node is the first to be reused. The caller must have unlinked
// it and read its old next beforehand.
void node_release(list* list, list_node* node)
{
    node->next = list->spare;
    list->spare = node;
}

// Null passes through, which is how the ends of the list and an empty list reach callers as
// nullptr.
void* contents_of(list_node* node)
{
    return node != nullptr ? reinterpret_cast<char*>(node) + sizeof(list_node) : nullptr;
}

list_node* node_of(const void* contents)
{
    assert(contents);
    return reinterpret_cast<list_node*>(const_cast<char*>(static_cast<const char*>(contents)) -
                                        sizeof(list_node));
}

// Merges the sorted runs a and b (linked by next only), a's elements first
// among equals, and returns the merged run's head.
list_node* merge(list_node* a, list_node* b, list_compare compare)
{
    // A dummy head on the stack spares the loop a special case for the first node.
    list_node head{};
    list_node* tail = &head;
    while (a != nullptr && b != nullptr) {
        void* ca = contents_of(a);
        void* cb = contents_of(b);
        // take points at the variable a or b itself, so the step below advances whichever run gave
        // the node. Taking a on a tie is what makes the sort stable.
        list_node** take = compare(&ca, &cb) <= 0 ? &a : &b;
        tail->next = *take;
        tail = *take;
        *take = (*take)->next;
    }
    // One run is used up, and the rest of the other is already in order, so it is attached whole.
    // With b empty from the start, a comes back unchanged.
    tail->next = a != nullptr ? a : b;
    return head.next;
}

}  // namespace

list* list_new(int element_size)
{
    auto* result = static_cast<list*>(std::malloc(sizeof(list)));
    if (result == nullptr)
        fail("%s(): out of memory\n", "list_new");
    constexpr std::size_t align = alignof(std::max_align_t);
    // Rounds up so that each node in a block is aligned: with 16 bytes of links, an alignment of
    // 16 and 20-byte elements, (16 + 20 + 15) / 16 * 16 gives 48.
    std::size_t node_size = (sizeof(list_node) + static_cast<std::size_t>(element_size) + align - 1) / align * align;
    *result = {nullptr, nullptr, element_size, node_size, nullptr, 0, 0, nullptr};
    return result;
}

void list_free(list* list)
{
    assert(list != 0);
    list_clear(list);
    std::free(list);
}

void list_clear(list* list)
{
    assert(list != 0);
    blocks_release(list);
    list->first = list->last = nullptr;
}

void list_truncate(list* list, void* contents)
{
    assert((list != 0) && (contents != 0));
    list_node* last = node_of(contents);
    for (list_node* node = last->next; node != nullptr;) {
        // Read before node_release, which reuses the link for the spare chain.
        list_node* next = node->next;
        node_release(list, node);
        node = next;
    }
    last->next = nullptr;
    list->last = last;
}

void* list_add(list* list)
{
    assert(list != 0);
    list_node* node = node_new(list);
    node->next = nullptr;
    node->prev = list->last;
    if (list->last != nullptr)
        list->last->next = node;
    else
        list->first = node;
    list->last = node;
    return contents_of(node);
}

// A neighbour that is missing means the node is at that end, so first or last moves instead. To
// remove while walking, call list_next before this: afterwards the node's next belongs to the
// spare chain.
void list_remove(list* list, void* contents)
{
    assert((list != 0) && (contents != 0));
    list_node* node = node_of(contents);
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        list->first = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        list->last = node->prev;
    node_release(list, node);
}

int list_count(const list* list)
{
    assert(list != 0);
    int count = 0;
    for (const list_node* node = list->first; node != nullptr; node = node->next)
        count++;
    return count;
}

void* list_at(const list* list, int index)
{
    assert((list != 0));
    list_node* node = list->first;
    for (; node != nullptr && index > 0; index--)
        node = node->next;
    // The index reaches 0 only if enough nodes were there. An index equal to the count arrives
    // with a null node, and a larger or negative one is not 0, so all of them give nullptr.
    return index == 0 ? contents_of(node) : nullptr;
}

void* list_first(const list* list)
{
    assert(list);
    return contents_of(list->first);
}

void* list_last(const list* list)
{
    assert(list);
    return contents_of(list->last);
}

void* list_next(const void* contents)
{
    assert(contents);
    return contents_of(node_of(contents)->next);
}

void* list_prev(const void* contents)
{
    assert(contents);
    return contents_of(node_of(contents)->prev);
}

// Bottom-up merge sort over the next links: runs of width 1, 2, 4, ...
// are merged pairwise until one run is left; then the prev links and the
// last node are set again.  O(n log n), stable, no allocation, no recursion.
void list_sort(list* list, list_compare compare)
{
    assert(list != 0);
    list_node* head = list->first;
    if (head == nullptr || head->next == nullptr)
        return;

    // Five elements take three passes: width 1 makes 3 merges, width 2 makes 2, and width 4 makes
    // 1, which ends the loop.
    for (long width = 1;; width *= 2) {
        list_node* merged = nullptr;
        list_node** tail = &merged;
        int merges = 0;
        for (list_node* rest = head; rest != nullptr;) {
            list_node* a = rest;
            list_node* a_end = a;
            for (long i = 1; i < width && a_end->next != nullptr; i++)
                a_end = a_end->next;
            list_node* b = a_end->next;
            // Both runs are cut off from what follows, since merge stops at a null next; b and
            // rest are therefore read before each cut.
            a_end->next = nullptr;
            list_node* b_end = b;
            // b is null when a took the last nodes, and may be shorter than width at the end of
            // the list.
            for (long i = 1; i < width && b_end != nullptr && b_end->next != nullptr; i++)
                b_end = b_end->next;
            rest = b_end != nullptr ? b_end->next : nullptr;
            if (b_end != nullptr)
                b_end->next = nullptr;

            *tail = merge(a, b, compare);
            // Moves tail to the null link that ends the merged run, where the next run is
            // attached.
            while (*tail != nullptr)
                tail = &(*tail)->next;
            merges++;
        }
        head = merged;
        if (merges == 1)
            break;
    }

    // The merges kept only the next links, so prev still holds the old order until this walk.
    list_node* prev = nullptr;
    for (list_node* node = head; node != nullptr; node = node->next) {
        node->prev = prev;
        prev = node;
    }
    list->first = head;
    list->last = prev;
}

list* stack_new(int element_size) { return list_new(element_size); }

void stack_free(list* stack)
{
    assert(stack);
    list_free(stack);
}

void stack_clear(list* stack)
{
    assert(stack);
    list_clear(stack);
}

void* stack_top(const list* stack)
{
    assert(stack);
    return list_last(stack);
}

void* stack_push(list* stack)
{
    assert(stack);
    return list_add(stack);
}

void stack_pop(list* stack)
{
    assert(stack);
    // An empty stack has no last element, so list_remove's assertion fails on it.
    list_remove(stack, list_last(stack));
}
