/*
 * Exercises the linked list and the stack calls that run on the same list type, using small typed
 * elements stored in place. A list_owner fills a list, the test changes it, and the result is read
 * once from each end, so a wrong forward or backward link shows up as two different key sequences.
 * The random test mirrors its operations in a std::vector and compares at the end. Broken
 * preconditions are checked as death tests that match the assertion's text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "lib/list.h"

namespace {

struct item {
    int key;
    int order;  // insertion order, to see that sorting is stable
};

// Frees the list when the test leaves scope, also when a failed ASSERT returns early.
struct list_owner {
    list* l = list_new(sizeof(item));
    int added = 0;
    ~list_owner() { list_free(l); }
    item* add(int key)
    {
        // The element is filled in where the list stores it, so the returned pointer can be handed
        // to list_remove later.
        auto* it = static_cast<item*>(list_add(l));
        *it = {key, ++added};
        return it;
    }
};

std::vector<int> forward_keys(const list* l)
{
    std::vector<int> keys;
    for (auto* it = static_cast<item*>(list_first(l)); it != nullptr; it = static_cast<item*>(list_next(it)))
        keys.push_back(it->key);
    return keys;
}

std::vector<int> backward_keys(const list* l)
{
    std::vector<int> keys;
    // Walks from the tail but inserts at the front, so a sound list gives the same vector as
    // forward_keys.
    for (auto* it = static_cast<item*>(list_last(l)); it != nullptr; it = static_cast<item*>(list_prev(it)))
        keys.insert(keys.begin(), it->key);
    return keys;
}

int by_key(const void* a, const void* b)
{
    // The sort passes pointers to element pointers, hence the second dereference.
    const item* x = *static_cast<const item* const*>(a);
    const item* y = *static_cast<const item* const*>(b);
    // Gives -1, 0 or 1 without the overflow a subtraction could have: keys 3 and 5 give 0 - 1 =
    // -1.
    return (x->key > y->key) - (x->key < y->key);
}

TEST(List, AtCountAndRemove)
{
    list_owner o;
    EXPECT_EQ(list_at(o.l, 0), nullptr);
    item* only = o.add(7);
    EXPECT_EQ(list_at(o.l, 0), only);
    EXPECT_EQ(list_at(o.l, 1), nullptr);
    list_remove(o.l, only);
    EXPECT_EQ(list_first(o.l), nullptr);
    EXPECT_EQ(list_last(o.l), nullptr);
    EXPECT_EQ(list_count(o.l), 0);

    // first, middle and last nodes
    for (int k = 1; k <= 5; k++)
        o.add(k);
    // Index 2 holds key 3, leaving 1 2 4 5; dropping both ends then leaves 2 4.
    list_remove(o.l, list_at(o.l, 2));
    list_remove(o.l, list_first(o.l));
    list_remove(o.l, list_last(o.l));
    EXPECT_EQ(forward_keys(o.l), (std::vector<int>{2, 4}));
    EXPECT_EQ(backward_keys(o.l), (std::vector<int>{2, 4}));
}

TEST(List, TruncateAndClear)
{
    list_owner o;
    for (int k = 1; k <= 4; k++)
        o.add(k);
    // Truncation keeps the node it is given and drops those after it, so naming the last node
    // drops nothing.
    list_truncate(o.l, list_last(o.l));
    EXPECT_EQ(list_count(o.l), 4);
    list_truncate(o.l, list_at(o.l, 1));
    EXPECT_EQ(forward_keys(o.l), (std::vector<int>{1, 2}));
    EXPECT_EQ(backward_keys(o.l), (std::vector<int>{1, 2}));
    // Appending after the cut shows that the tail moved back to key 2; a stale tail would lose the
    // 9.
    o.add(9);
    EXPECT_EQ(forward_keys(o.l), (std::vector<int>{1, 2, 9}));
    list_clear(o.l);
    EXPECT_EQ(list_count(o.l), 0);
    EXPECT_EQ(list_last(o.l), nullptr);
}

TEST(List, SortIsStableAndRelinksBothWays)
{
    const std::vector<std::vector<int>> cases = {
        {}, {1}, {2, 1}, {3, 1, 2, 1, 3, 0}, {5, 4, 3, 2, 1, 0, 9, 8, 7}, {1, 1, 1},
    };
    for (const auto& keys : cases) {
        list_owner o;
        for (int k : keys)
            o.add(k);
        list_sort(o.l, by_key);
        std::vector<int> sorted = keys;
        std::stable_sort(sorted.begin(), sorted.end());
        EXPECT_EQ(forward_keys(o.l), sorted);
        EXPECT_EQ(backward_keys(o.l), sorted);
        // No case holds a key of -1, so the first element is never taken for a duplicate. In 3 1 2
        // 1 3 0 the two 1s must come out with orders 2 and 4.
        int last_key = -1, last_order = 0;
        for (auto* it = static_cast<item*>(list_first(o.l)); it != nullptr; it = static_cast<item*>(list_next(it))) {
            if (it->key == last_key) {
                EXPECT_GT(it->order, last_order);
            }
            last_key = it->key;
            last_order = it->order;
        }
    }
}

TEST(List, SortsALongListWithoutRunningOutOfStack)
{
    list_owner o;
    // The multiplier 7919 is odd and so shares no factor with 2^20; the keys are therefore each of
    // 0 to n - 1 once, shuffled. The product passes 32 bits, hence the LL.
    constexpr int n = 1 << 20;
    for (int k = 0; k < n; k++)
        o.add(static_cast<int>((7919LL * k) % n));
    list_sort(o.l, by_key);
    int expected = 0;
    for (auto* it = static_cast<item*>(list_first(o.l)); it != nullptr; it = static_cast<item*>(list_next(it)))
        ASSERT_EQ(it->key, expected++);
    // Catches a list that is in order but lost nodes at its end.
    EXPECT_EQ(expected, n);
    EXPECT_EQ(static_cast<item*>(list_last(o.l))->key, n - 1);
}

TEST(List, AgreesWithAModelUnderRandomAddsAndRemoves)
{
    std::mt19937 random(5);
    list_owner o;
    std::vector<int> model;
    for (int step = 0; step < 20000; step++) {
        int choice = static_cast<int>(random() % 10);
        // An empty model must add, since the other branches take a remainder by its size.
        if (choice < 6 || model.empty()) {
            o.add(step);
            model.push_back(step);
        } else if (choice < 9) {
            int at = static_cast<int>(random() % model.size());
            list_remove(o.l, list_at(o.l, at));
            model.erase(model.begin() + at);
        } else {
            int at = static_cast<int>(random() % model.size());
            list_truncate(o.l, list_at(o.l, at));
            model.resize(static_cast<std::size_t>(at) + 1);
        }
    }
    EXPECT_EQ(forward_keys(o.l), model);
    EXPECT_EQ(backward_keys(o.l), model);
}

TEST(Stack, PushAndPop)
{
    list* s = stack_new(sizeof(int));
    *static_cast<int*>(stack_push(s)) = 1;
    *static_cast<int*>(stack_push(s)) = 2;
    EXPECT_EQ(*static_cast<int*>(stack_top(s)), 2);
    stack_pop(s);
    EXPECT_EQ(*static_cast<int*>(stack_top(s)), 1);
    stack_pop(s);
    EXPECT_EQ(stack_top(s), nullptr);
    // The pop aborts in a child process, so s is still there to be freed below. The parentheses
    // are escaped because the text is a regular expression.
    EXPECT_DEATH(stack_pop(s), "\\(list != 0\\) && \\(contents != 0\\)");
    stack_free(s);
}

TEST(ListDeathTest, ContractAssertions)
{
    EXPECT_DEATH(list_count(nullptr), "list != 0");
    EXPECT_DEATH(list_add(nullptr), "list != 0");
    EXPECT_DEATH(list_at(nullptr, 0), "\\(list != 0\\)");
    EXPECT_DEATH(list_first(nullptr), "list");
    EXPECT_DEATH(list_next(nullptr), "contents");
    EXPECT_DEATH(stack_top(nullptr), "stack");
}

}  // namespace
