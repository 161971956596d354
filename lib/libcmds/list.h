// Intrusive doubly linked list.
#pragma once

struct list_head {
    list_head *next;
    list_head *prev;
};
typedef list_head ll_t;

// Inserts n before pos (at the end when pos is the head).
inline void list_add_before(list_head *n, list_head *pos)
{
    n->next = pos;
    n->prev = pos->prev;
    pos->prev->next = n;
    pos->prev = n;
}
