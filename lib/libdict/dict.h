// String-keyed hash table of byte values, with a flat serialised form.
//
// A serialised dictionary is a run of kvpair records back to back, each
// 8 + kvsize bytes, little-endian as in memory.
#pragma once

#include <cstddef>
#include <cstdint>

struct hlist_node {
    hlist_node *next;
    hlist_node **pprev; // address of the previous entry's next, or of the bucket head
};

struct hlist_head {
    hlist_node *first;
};

// One key/value record; packed so records in a serialised buffer may sit at
// any offset.
struct __attribute__((packed)) kvpair {
    uint32_t kvsize;  // key length + 1 + value size
    uint32_t voffset; // offset of the value in kv: key length + 1
    char kv[];        // key, NUL, value bytes
};
static_assert(sizeof(kvpair) == 8, "kvpair header is 8 bytes");

typedef void (*kvpair_free_fn)(kvpair *kvp);

struct kvpair_mgr {
    hlist_node node;
    kvpair_free_fn free; // called with kvp when the entry is removed, or null
    kvpair *kvp;
};

enum { DICT_BUCKETS = 16 };

struct dictionary {
    hlist_head kvtable[DICT_BUCKETS];
    unsigned entries;
};

dictionary *new_dict(void);
void delete_dict(dictionary *dict);

// Stores a copy of the value (value may be null when size is 0) and returns
// the stored copy, or null. An existing key is replaced.
void *dict_add_key(dictionary *dict, const char *key, const void *value, size_t size);
int dict_has_key(dictionary *dict, const char *key);
// The stored value (a valid pointer to zero bytes for a key without value)
// and its size through size when not null; null when the key is absent.
void *dict_value_for_key(dictionary *dict, const char *key, size_t *size);
void dict_remove_key(dictionary *dict, const char *key);

size_t dict_serialized_size(dictionary *dict);
size_t dict_serialize_into(dictionary *dict, void *buf);
// Newly allocated buffer (free() it); its size is stored through size first.
void *dict_serialize(dictionary *dict, size_t *size);

// A new dictionary of copies of the serialised records, or null when a
// record is malformed or memory runs out.
dictionary *dict_deserialize(void *serialized_buf, size_t size);
// A new dictionary whose records live in the caller's buffer; free_cb, if
// any, is called on each record when it is removed.
dictionary *dict_for_buf(void *serialized_buf, size_t size, kvpair_free_fn free_cb);

kvpair *new_kvpair(const char *key, const void *value, size_t size);
void delete_kvpair(kvpair *kvp);
kvpair_mgr *new_kvpair_mgr(kvpair *kvp, kvpair_free_fn free_cb);
void delete_kvpair_mgr(kvpair_mgr *mgr);
kvpair_mgr *find_kvpair(dictionary *dict, const char *key);
kvpair_mgr *add_kvpair(dictionary *dict, kvpair *kvp, kvpair_free_fn free_cb);
