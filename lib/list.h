// Doubly linked list of fixed-size elements, and a stack laid over it.
//
// Callers hold pointers to element contents, never to nodes.  A new
// element's contents are uninitialised: the caller fills them.  A node
// allocation that fails prints "<function>(): out of memory" and throws
// run_error.  Missing list or element arguments fail an assertion.
// Nodes come from blocks that the list owns; a removed node is kept for
// the next list_add, and list_clear and list_free release the blocks.
#pragma once

struct list;

using list_compare = int (*)(const void* a, const void* b);

list* list_new(int element_size);
void list_free(list* list);
void list_clear(list* list);
// Releases every element after contents, which becomes the last.
void list_truncate(list* list, void* contents);
// Appends an element and returns its contents.
void* list_add(list* list);
void list_remove(list* list, void* contents);
int list_count(const list* list);
// The element at a zero-based index, or nullptr when index >= count.
void* list_at(const list* list, int index);
void* list_first(const list* list);
void* list_last(const list* list);
void* list_next(const void* contents);
void* list_prev(const void* contents);
// Stable sort.  compare gets pointers to two element pointers, as qsort
// would pass them for an array of element pointers.  Allocates nothing.
void list_sort(list* list, list_compare compare);

// A stack is a list whose top is its last element.
list* stack_new(int element_size);
void stack_free(list* stack);
void stack_clear(list* stack);
void* stack_top(const list* stack);
// Pushes an element and returns its contents for the caller to fill.
void* stack_push(list* stack);
// Removes the top; read it with stack_top first.
void stack_pop(list* stack);
