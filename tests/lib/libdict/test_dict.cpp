/*
 * Tests the dictionary through its functions and, to see all contents at once, by walking its hash
 * buckets. One half adds, replaces and removes keys. The other half works on the serialised form,
 * a run of records with two size fields, the key, a zero byte and the value. Such a buffer is read
 * in two ways, as a copy by dict_deserialize and as a view by dict_for_buf, and damaged buffers
 * must be refused by both.
 */
#include <dict.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Contents = std::map<std::string, std::string>;

struct DictDeleter {
    void operator()(dictionary *d) const { delete_dict(d); }
};
using DictPtr = std::unique_ptr<dictionary, DictDeleter>;

// Duplicates of a key would merge in the map, so the round trip compares the entry count
// separately.
Contents contents_of(dictionary *dict)
{
    Contents c;
    for (hlist_head &head : dict->kvtable)
        for (hlist_node *n = head.first; n; n = n->next) {
            // The cast needs the hash node to be the first member of kvpair_mgr.
            kvpair *kvp = reinterpret_cast<kvpair_mgr *>(n)->kvp;
            // The key ends at its zero byte, and the value fills the rest from voffset to kvsize.
            // Its length is passed on because values may contain zero bytes.
            c[kvp->kv] = std::string(kvp->kv + kvp->voffset, kvp->kvsize - kvp->voffset);
        }
    return c;
}

// One serialised record, with header fields given freely.
std::string record(uint32_t kvsize, uint32_t voffset, const std::string &kv)
{
    // The two fields are copied as 4 bytes in the machine's own byte order, 8 bytes before the
    // key.
    std::string r(reinterpret_cast<const char *>(&kvsize), 4);
    r.append(reinterpret_cast<const char *>(&voffset), 4);
    return r + kv;
}

// For "a" and "1" kvsize is 3 and voffset is 2, as the zero byte after the key counts in both.
std::string good_record(const std::string &key, const std::string &value)
{
    return record(static_cast<uint32_t>(key.size() + 1 + value.size()),
                  static_cast<uint32_t>(key.size() + 1), key + std::string(1, '\0') + value);
}

TEST(Dict, AddingAKeyTwiceKeepsTheSecondValue)
{
    DictPtr dict(new_dict());
    dict_add_key(dict.get(), "ik", "1", 2);
    dict_add_key(dict.get(), "ik", "23000", 6);
    EXPECT_EQ(dict->entries, 1u);
    size_t size = 0;
    EXPECT_STREQ(static_cast<char *>(dict_value_for_key(dict.get(), "ik", &size)), "23000");
    // Sizes count the terminating zero when the caller passes it: "23000" is 6 bytes.
    EXPECT_EQ(size, 6u);
}

TEST(Dict, KeyWithoutValueHasAPointerAndSizeZero)
{
    DictPtr dict(new_dict());
    ASSERT_NE(dict_add_key(dict.get(), "kill", nullptr, 0), nullptr);
    // 99 shows that the lookup really writes the zero size.
    size_t size = 99;
    // An empty value still has an address, which is how it differs from an absent key.
    EXPECT_NE(dict_value_for_key(dict.get(), "kill", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(dict_has_key(dict.get(), "kill"), 1);
    // Lookups must compare the whole key: neither a longer nor a shorter word with the same start
    // may match.
    EXPECT_EQ(dict_value_for_key(dict.get(), "killed", nullptr), nullptr);
    EXPECT_EQ(dict_has_key(dict.get(), "kil"), 0);
}

TEST(Dict, RemoveKeepsTheOthers)
{
    DictPtr dict(new_dict());
    // Enough keys to share buckets.
    for (int i = 0; i < 40; i++)
        dict_add_key(dict.get(), ("key" + std::to_string(i)).c_str(), &i, sizeof i);
    for (int i = 0; i < 40; i += 2)
        dict_remove_key(dict.get(), ("key" + std::to_string(i)).c_str());
    // Removing an absent key must change nothing, so 20 of the 40 entries remain.
    dict_remove_key(dict.get(), "absent");
    EXPECT_EQ(dict->entries, 20u);
    for (int i = 0; i < 40; i++) {
        void *v = dict_value_for_key(dict.get(), ("key" + std::to_string(i)).c_str(), nullptr);
        if (i % 2) {
            ASSERT_NE(v, nullptr) << i;
            int stored;
            // The value lies behind the key at any offset, 5 for "key1", so it may not be aligned
            // for an int and is copied out.
            memcpy(&stored, v, sizeof stored);
            EXPECT_EQ(stored, i);
        } else {
            EXPECT_EQ(v, nullptr) << i;
        }
    }
}

TEST(Dict, SerialiseRoundTrip)
{
    DictPtr dict(new_dict());
    // The explicit lengths keep the zero bytes inside the values, which a plain string literal
    // would cut off.
    Contents expected = {{"pretty", ""}, {"ik", std::string("23000\0", 6)}, {"bin", std::string("\x00\xff\x01", 3)}};
    for (int i = 0; i < 20; i++)
        expected["k" + std::to_string(i)] = std::string(static_cast<size_t>(i), 'v');
    for (const auto &[k, v] : expected)
        dict_add_key(dict.get(), k.c_str(), v.data(), v.size());

    size_t size = 0;
    void *buf = dict_serialize(dict.get(), &size);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(size, dict_serialized_size(dict.get()));

    DictPtr copy(dict_deserialize(buf, size));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(contents_of(copy.get()), expected);
    EXPECT_EQ(copy->entries, expected.size());

    // A view over the buffer sees the same and calls the caller's free function.
    static int freed;
    // The callback is a plain function pointer, so the lambda can't capture and counts in a
    // static. It is reset here in case the test runs again in the same process.
    freed = 0;
    DictPtr view(dict_for_buf(buf, size, [](kvpair *) { freed++; }));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(contents_of(view.get()), expected);
    // Deleting the view calls the callback once per record, 23 times here, and must come before
    // the buffer is freed.
    view.reset();
    EXPECT_EQ(freed, static_cast<int>(expected.size()));
    free(buf);
}

TEST(Dict, EmptyBufferGivesAnEmptyDictionary)
{
    // No data is a valid, empty dictionary and not an error.
    DictPtr dict(dict_deserialize(nullptr, 0));
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(dict->entries, 0u);
}

struct CorruptCase {
    const char *name;
    std::string buf;
};

// Names the case in test output.
void PrintTo(const CorruptCase &c, std::ostream *os)
{
    *os << c.name;
}

class DictCorrupt : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(DictCorrupt, IsRefusedWithTheSanityMessage)
{
    std::string buf = GetParam().buf;
    for (bool view : {false, true}) {
        // Copy into an exact-size allocation so a read past the end shows.
        std::vector<char> exact(buf.begin(), buf.end());
        testing::internal::CaptureStderr();
        dictionary *dict = view ? dict_for_buf(exact.data(), exact.size(), nullptr)
                                : dict_deserialize(exact.data(), exact.size());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(dict, nullptr) << (view ? "dict_for_buf" : "dict_deserialize");
        // Gets null when the buffer was refused, and otherwise frees what should not have been
        // built.
        delete_dict(dict);
        EXPECT_NE(err.find("deserialize sanity check failed\n"), std::string::npos) << err;
        EXPECT_EQ(err.rfind("[E] lib/libdict/dict.cpp ", 0), 0u) << err;
    }
}

// A header needs 8 bytes, and these cases leave 3 or 5. The first claims 100 bytes and has 4, and
// one puts the value at 4 in a record of 3. Offset 0 leaves no room for the key's zero byte, and
// in key_not_terminated the byte before offset 2 is b. The damaged second records show that the
// check is repeated after a good one.
INSTANTIATE_TEST_SUITE_P(
    Records, DictCorrupt,
    ::testing::Values(
        CorruptCase{"claims_more_than_the_buffer", record(100, 2, std::string("a\0xy", 4))},
        CorruptCase{"header_cut_short", std::string("\x05\x00\x00", 3)},
        CorruptCase{"second_header_cut_short", good_record("a", "1") + std::string(5, '\0')},
        CorruptCase{"value_offset_past_record", record(3, 4, std::string("ab\0", 3))},
        CorruptCase{"zero_value_offset", record(2, 0, std::string("a\0", 2))},
        CorruptCase{"key_not_terminated", record(4, 2, std::string("abcd", 4))},
        CorruptCase{"second_record_too_long", good_record("a", "1") + record(50, 2, std::string("b\0", 2))}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Dict, PartialViewFreesTheRecordsAlreadyAdded)
{
    // The third record claims 99 bytes but has 2, so it is refused after a and b were added. The
    // callback must run for those two and not for the third.
    std::string buf = good_record("a", "1") + good_record("b", "2") + record(99, 2, std::string("c\0", 2));
    static int freed;
    freed = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(dict_for_buf(buf.data(), buf.size(), [](kvpair *) { freed++; }), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(freed, 2);
}

} // namespace
