/*
 * Stores entries in 16 chained buckets, each entry a manager that links a key/value record and
 * knows how to free it. Additions go through add_kvpair and removals through remove_entry, which
 * keeps the entry count in step with the chains. Serialising copies the records out bucket by
 * bucket; loading checks each record, then adds either a copy or the record in place.
 */
#include "dict.h"

#include <logging.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kHeaderSize = sizeof(kvpair);

// Sum of character x 7 x position (from 1), characters as signed bytes.
// Unsigned wrap-around keeps the sum modulo 16 exact.
unsigned bucket_of(const char *key)
{
    // For "ab" the sum is 97 x 7 x 1 + 98 x 7 x 2 = 2051, which gives bucket 3. Serialised records
    // follow bucket order, so a different sum would reorder the output.
    uint32_t sum = 0;
    for (uint32_t i = 1; *key; key++, i++)
        sum += static_cast<uint32_t>(static_cast<signed char>(*key)) * 7u * i;
    return sum % DICT_BUCKETS;
}

const char *kvpair_key(const kvpair *kvp)
{
    return kvp->kv;
}

void hlist_add_head(hlist_node *n, hlist_head *h)
{
    n->next = h->first;
    if (h->first)
        h->first->pprev = &n->next;
    h->first = n;
    n->pprev = &h->first;
}

// pprev addresses whichever pointer leads to this node, so the first entry needs no special case
// and the bucket need not be known.
void hlist_del(hlist_node *n)
{
    *n->pprev = n->next;
    if (n->next)
        n->next->pprev = n->pprev;
}

kvpair_mgr *mgr_of(hlist_node *n)
{
    return reinterpret_cast<kvpair_mgr *>(n); // node is the first member
}

void remove_entry(dictionary *dict, kvpair_mgr *mgr)
{
    // Unlink first: the node lies inside the manager that is freed below.
    hlist_del(&mgr->node);
    dict->entries--;
    delete_kvpair_mgr(mgr);
}

// The record at off, or null (logged) when it does not fit the buffer or its
// key is not terminated before the value.
kvpair *checked_record(const char *func, char *buf, size_t size, size_t off)
{
    kvpair *kvp = reinterpret_cast<kvpair *>(buf + off);
    size_t left = size - off;
    // The order matters: the header must fit before its fields are read, and that also keeps left
    // - kHeaderSize from wrapping. voffset of at least 1 and at most kvsize puts the tested NUL
    // inside the record. With 20 bytes left, kvsize may be at most 12.
    bool sane = left >= kHeaderSize && kvp->voffset >= 1 && kvp->kvsize >= kvp->voffset &&
                kvp->kvsize <= left - kHeaderSize && kvp->kv[kvp->voffset - 1] == '\0';
    if (!sane) {
        LOG_AS(1, "[E]", func, "deserialize sanity check failed\n");
        return nullptr;
    }
    return kvp;
}

// Walks the records of a serialised buffer into a new dictionary through
// add(); any failure deletes what was built.
template <typename AddFn>
dictionary *build_from_buf(const char *func, void *serialized_buf, size_t size, AddFn add)
{
    // A null buffer of size 0 is accepted and gives an empty dictionary.
    if (!serialized_buf && size) {
        LOG_AS(1, "[E]", func, "deserialize sanity check failed\n");
        return nullptr;
    }
    dictionary *dict = new_dict();
    if (!dict)
        return nullptr;
    char *buf = static_cast<char *>(serialized_buf);
    for (size_t off = 0; off < size;) {
        kvpair *kvp = checked_record(func, buf, size, off);
        if (!kvp || !add(dict, kvp)) {
            // Records already added go through their free callback here, so a caller of
            // dict_for_buf may see callbacks even though it gets null.
            delete_dict(dict);
            return nullptr;
        }
        // A checked record takes at least 9 bytes and never passes the end, so the loop advances
        // and stops exactly at size.
        off += kHeaderSize + kvp->kvsize;
    }
    return dict;
}

} // namespace

dictionary *new_dict(void)
{
    dictionary *dict = static_cast<dictionary *>(calloc(1, sizeof(dictionary)));
    if (!dict)
        LOG_E("could not allocate new dictionary : %s\n", strerror(errno));
    return dict;
}

void delete_dict(dictionary *dict)
{
    if (!dict)
        return;
    // remove_entry moves head.first on to the next entry, so the loop drains the chain without
    // holding a freed node.
    for (hlist_head &head : dict->kvtable)
        while (head.first)
            remove_entry(dict, mgr_of(head.first));
    if (dict->entries != 0)
        LOG_W("dict->entries non-zero on free\n");
    free(dict);
}

kvpair *new_kvpair(const char *key, const void *value, size_t size)
{
    size_t keylen = strlen(key);
    // Keeps key, NUL and value within the 32-bit kvsize. EINVAL gives dict_add_key a reason to
    // log, as malloc is not reached.
    if (size > UINT32_MAX - keylen - 1 || (size && !value)) {
        errno = EINVAL;
        return nullptr;
    }
    // A 3-character key with a 4-byte value gives kvsize 8, voffset 4 and an allocation of 16
    // bytes.
    uint32_t kvsize = static_cast<uint32_t>(keylen + 1 + size);
    kvpair *kvp = static_cast<kvpair *>(malloc(kHeaderSize + kvsize));
    if (!kvp)
        return nullptr;
    kvp->kvsize = kvsize;
    kvp->voffset = static_cast<uint32_t>(keylen + 1);
    memcpy(kvp->kv, key, keylen + 1);
    if (size)
        memcpy(kvp->kv + keylen + 1, value, size);
    return kvp;
}

void delete_kvpair(kvpair *kvp)
{
    free(kvp);
}

// The new manager is not linked into a table; add_kvpair does that. A null free_cb means the
// record is left alone on removal.
kvpair_mgr *new_kvpair_mgr(kvpair *kvp, kvpair_free_fn free_cb)
{
    kvpair_mgr *mgr = static_cast<kvpair_mgr *>(calloc(1, sizeof(kvpair_mgr)));
    if (!mgr)
        return nullptr;
    mgr->kvp = kvp;
    mgr->free = free_cb;
    return mgr;
}

void delete_kvpair_mgr(kvpair_mgr *mgr)
{
    if (mgr->free)
        mgr->free(mgr->kvp);
    free(mgr);
}

kvpair_mgr *find_kvpair(dictionary *dict, const char *key)
{
    for (hlist_node *n = dict->kvtable[bucket_of(key)].first; n; n = n->next)
        if (strcmp(kvpair_key(mgr_of(n)->kvp), key) == 0)
            return mgr_of(n);
    return nullptr;
}

kvpair_mgr *add_kvpair(dictionary *dict, kvpair *kvp, kvpair_free_fn free_cb)
{
    // Allocated before the old entry is touched, so on failure the dictionary is unchanged and kvp
    // still belongs to the caller.
    kvpair_mgr *mgr = new_kvpair_mgr(kvp, free_cb);
    if (!mgr) {
        LOG_E("could not allocate new key/value mgr: %s\n", strerror(errno));
        return nullptr;
    }
    // Keeps keys unique: the old record is freed through its own callback, and pointers to its
    // value become invalid.
    if (kvpair_mgr *old = find_kvpair(dict, kvpair_key(kvp)))
        remove_entry(dict, old);
    hlist_add_head(&mgr->node, &dict->kvtable[bucket_of(kvpair_key(kvp))]);
    dict->entries++;
    return mgr;
}

void *dict_add_key(dictionary *dict, const char *key, const void *value, size_t size)
{
    // The copy is complete before an old entry is removed, so key and value may point into the
    // entry being replaced.
    kvpair *kvp = new_kvpair(key, value, size);
    if (!kvp) {
        LOG_E("could not allocate new key/value : %s\n", strerror(errno));
        return nullptr;
    }
    if (!add_kvpair(dict, kvp, delete_kvpair)) {
        delete_kvpair(kvp);
        return nullptr;
    }
    return kvp->kv + kvp->voffset;
}

int dict_has_key(dictionary *dict, const char *key)
{
    return find_kvpair(dict, key) ? 1 : 0;
}

// The pointer leads into the stored record and holds until the key is replaced or removed. For an
// absent key, size is left as it was.
void *dict_value_for_key(dictionary *dict, const char *key, size_t *size)
{
    kvpair_mgr *mgr = find_kvpair(dict, key);
    if (!mgr)
        return nullptr;
    if (size)
        *size = mgr->kvp->kvsize - mgr->kvp->voffset;
    return mgr->kvp->kv + mgr->kvp->voffset;
}

void dict_remove_key(dictionary *dict, const char *key)
{
    if (kvpair_mgr *mgr = find_kvpair(dict, key))
        remove_entry(dict, mgr);
}

size_t dict_serialized_size(dictionary *dict)
{
    size_t size = 0;
    for (hlist_head &head : dict->kvtable)
        for (hlist_node *n = head.first; n; n = n->next)
            size += kHeaderSize + mgr_of(n)->kvp->kvsize;
    return size;
}

// Writes without a bound: buf must hold dict_serialized_size bytes, measured with no change to the
// dictionary in between.
size_t dict_serialize_into(dictionary *dict, void *buf)
{
    char *out = static_cast<char *>(buf);
    size_t written = 0;
    for (hlist_head &head : dict->kvtable)
        for (hlist_node *n = head.first; n; n = n->next) {
            size_t len = kHeaderSize + mgr_of(n)->kvp->kvsize;
            // The key and value bytes directly follow the header, so one copy takes the whole
            // record.
            memcpy(out + written, mgr_of(n)->kvp, len);
            written += len;
        }
    return written;
}

void *dict_serialize(dictionary *dict, size_t *size)
{
    size_t len = dict_serialized_size(dict);
    if (size)
        *size = len;
    // An empty dictionary still gets a real buffer, so null means only that allocation failed.
    void *buf = malloc(len ? len : 1);
    if (!buf) {
        LOG_E("could not allocate serialized buffer : %s\n", strerror(errno));
        return nullptr;
    }
    dict_serialize_into(dict, buf);
    return buf;
}

dictionary *dict_deserialize(void *serialized_buf, size_t size)
{
    // Each record is copied, so the buffer may be released afterwards. When a key occurs twice,
    // the later record wins.
    return build_from_buf(__func__, serialized_buf, size, [](dictionary *dict, const kvpair *kvp) {
        return dict_add_key(dict, kvp->kv, kvp->kv + kvp->voffset, kvp->kvsize - kvp->voffset) != nullptr;
    });
}

// Nothing is copied, so the buffer must outlive the dictionary's use of its records. A repeated
// key calls free_cb on the earlier record while loading is still under way.
dictionary *dict_for_buf(void *serialized_buf, size_t size, kvpair_free_fn free_cb)
{
    return build_from_buf(__func__, serialized_buf, size, [free_cb](dictionary *dict, kvpair *kvp) {
        return add_kvpair(dict, kvp, free_cb) != nullptr;
    });
}
