// The built-in layouts resource: its controllers, key counts and the
// particular keys the program relies on.
#include <QResource>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "resource_reader.h"

namespace {

const char *const kLayouts = ":/keyboards/default.xml";

// Every attribute is expected as text, so a valign of "1.0" does not match a resource that says
// "1".
struct ControllerRow {
    const char *name, *menu, *image, *type, *valign;
    size_t keys;
};

// Rows stand in document order, because the test below pairs row i with layouts[i] rather than
// looking names up. Adding or removing a controller therefore means changing its row here, the 14
// in SetUp and the total of 455 together.
const ControllerRow kControllers[] = {
    {"Minimalist", "Minimalist", ":/images/minimalist.svg", "sequenced", "1.0", 6},
    {"Channels", "Channels", ":/images/GetChannels.svg", "normal", "0.5", 34},
    {"SHIELD", "NVIDIA Shield", ":/images/nvidia.svg", "sequenced", "1.0", 7},
    {"SHIELD GEN2", "NVIDIA Shield GEN2", ":/images/nvidia_gen2.svg", "sequenced", "1.0", 15},
    {"PS4", "PS4", ":/images/ps4.svg", "normal", "0.7", 52},
    {"Windows_us101", "Full Keyboard", ":/images/us101.svg", "normal", "0.6", 87},
    {"Mac_us101", "Full Keyboard", ":/images/us101.svg", "normal", "0.6", 87},
    {"Boxee", "Boxee", ":/images/boxee.svg", "normal", "0.5", 30},
    {"Kodi", "Kodi", ":/images/kodi.svg", "normal", "0.5", 35},
    {"WMCE", "Microsoft WMC", ":/images/Vyrel-windowsmedia.svg", "normal", "0.5", 41},
    {"MediaKeys", "Media Keys", ":/images/media_keys.svg", "normal", "0.5", 10},
    {"FireTV", "Fire TV", ":/images/firetv.svg", "sequenced", "1.0", 11},
    {"XB0X", "XBOX 360", ":/images/xbox.svg", "normal", "0.5", 39},
    {"Vyrel Tesmar Edition", "Vyrel Tesmar Edition", ":/images/vyrel_te.svg", "normal", "0.5", 1},
};

class BuiltinLayouts : public ::testing::Test {
protected:
    // A failed assertion in SetUp makes GoogleTest skip the test body. That keeps the index into
    // kControllers in range, as the table also has 14 rows.
    void SetUp() override { ASSERT_EQ(14u, layouts.size()); }

    // Returns the first controller with that name, as a reference into the fixture's own vector,
    // so it stays valid until the test ends. An unknown name throws instead of returning a null,
    // and GoogleTest by default reports the exception as a failure of the running test.
    const LayoutController &controller(const char *name) const {
        for (const LayoutController &c : layouts)
            if (c["name"] == name)
                return c;
        throw std::runtime_error(std::string("no controller ") + name);
    }

    // GoogleTest builds a new fixture object for each test, so the resource is read again every
    // time, before SetUp runs, and no test sees changes made by another.
    std::vector<LayoutController> layouts = readLayouts(kLayouts);
};

TEST_F(BuiltinLayouts, ControllersInDocumentOrderWith455Keys) {
    size_t total = 0;
    for (size_t i = 0; i < layouts.size(); ++i) {
        const ControllerRow &row = kControllers[i];
        const LayoutController &c = layouts[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.name, c["name"]);
        EXPECT_EQ(row.menu, c["menu"]);
        EXPECT_EQ(row.image, c["image"]);
        EXPECT_EQ(row.type, c["type"]);
        EXPECT_EQ(row.valign, c["valign"]);
        EXPECT_EQ(row.keys, c.keys.size());
        total += c.keys.size();
    }
    // The counts in the table add up to this number: 6+34+7+15+52+87+87+30+35+41+10+11+39+1. A row
    // altered to agree with a changed resource still fails here until the total is altered too.
    EXPECT_EQ(455u, total);
}

// Sequenced controllers number their keys 1..n without a gap; the others
// carry no sequence numbers.
TEST_F(BuiltinLayouts, SequenceNumbersOnlyOnSequencedControllers) {
    for (const LayoutController &c : layouts) {
        SCOPED_TRACE(c["name"].toStdString());
        // Only keys that carry the attribute are collected, so the size of this list tells how
        // many keys are numbered. Text that is not a number becomes 0 through toInt and then fails
        // the comparison with 1, 2, 3 and so on.
        std::vector<int> numbers;
        for (const LayoutKey &k : c.keys)
            if (k.attributes.contains("sequence"))
                numbers.push_back(k["sequence"].toInt());
        // Keys may stand in the document in another order than their numbers. Once sorted, both a
        // gap and a duplicate show up as a mismatch: 1, 2, 2, 4 fails at index 2, where 3 is
        // expected.
        std::sort(numbers.begin(), numbers.end());
        if (c["type"] == "sequenced") {
            // Each key of a sequenced controller must be numbered, not just some of them. With
            // equal sizes, the loop below then covers 1 up to the key count.
            ASSERT_EQ(c.keys.size(), numbers.size());
            for (size_t i = 0; i < numbers.size(); ++i)
                EXPECT_EQ(static_cast<int>(i + 1), numbers[i]);
        } else {
            EXPECT_TRUE(numbers.empty());
        }
    }
}

// The map sorts the names by number whatever their order in the document. Two keys with the same
// number share one entry and the later one wins, so a duplicate makes the result shorter than the
// key list and the comparison fails.
std::vector<QString> namesBySequence(const LayoutController &c) {
    std::map<int, QString> order;
    for (const LayoutKey &k : c.keys)
        order[k["sequence"].toInt()] = k["name"];
    std::vector<QString> names;
    for (const auto &entry : order)
        names.push_back(entry.second);
    return names;
}

TEST_F(BuiltinLayouts, AutomatedOrderFollowsSequenceNumbers) {
    const std::vector<QString> shield = {"up", "left", "down", "right", "select", "previous", "home"};
    EXPECT_EQ(shield, namesBySequence(controller("SHIELD")));
    const std::vector<QString> minimalist = {"up", "left", "down", "right", "enter", "back"};
    EXPECT_EQ(minimalist, namesBySequence(controller("Minimalist")));
}

// Keys whose attributes the Part spells out one by one, as written.
struct KeyExpectation {
    // These two find the key to check. The key's name appears again among the attributes because
    // the comparison covers the whole attribute map.
    const char *controller, *key;
    std::map<QString, QString> attributes;  // every attribute the key must have, and no other
};

// Values are compared as text, not as numbers, so "0", "0x0" and "0x00" are three different
// expectations, and "6" or "254" must not be rewritten in hexadecimal. Leaving an attribute out of
// a row is a check as well: the PS4 "." row fails if that key gains a modifier.
const KeyExpectation kKeys[] = {
    {"Minimalist", "back", {{"name", "back"}, {"tooltip", "go back"}, {"dark", "back_g"}, {"highlight", "back_h"},
                            {"usb", "0x29"}, {"sequence", "6"}}},
    {"Channels", "cc", {{"name", "cc"}, {"tooltip", "closed captioning"}, {"dark", "_cc_g"}, {"highlight", "_cc_h"},
                        {"usb", "0x10"}, {"modifier", "0x0"}}},
    {"Channels", "home", {{"name", "home"}, {"tooltip", "home"}, {"dark", "_home_g"}, {"highlight", "_home_h"},
                          {"usb", "0x66"}, {"modifier", "0x223"}}},
    {"Channels", "period", {{"name", "period"}, {"tooltip", "period"}, {"dark", "_period_g"},
                            {"highlight", "_period_h"}, {"usb", "0x63"}, {"modifier", "0"}}},
    {"SHIELD GEN2", "select", {{"name", "select"}, {"tooltip", "select"}, {"dark", "enter_g"}, {"highlight", "enter_h"},
                               {"usb", "0x66"}, {"modifier", "0x41"}, {"sequence", "5"}}},
    {"SHIELD GEN2", "ff", {{"name", "ff"}, {"tooltip", "fast forwardh"}, {"dark", "ff_g"}, {"highlight", "ff_h"},
                           {"usb", "0x66"}, {"modifier", "0xB3"}, {"sequence", "10"}}},
    {"PS4", "ps4", {{"name", "ps4"}, {"tooltip", "enables moo moo mode"}, {"dark", "ps4_g"}, {"highlight", "ps4_h"},
                    {"usb", "0x52"}}},
    {"PS4", ".", {{"name", "."}, {"tooltip", "."}, {"dark", "dot_g"}, {"highlight", "dot_h"}, {"usb", "0x37"}}},
    {"Windows_us101", "wake", {{"name", "wake"}, {"tooltip", "wake from suspend"}, {"dark", "wake_g"},
                               {"highlight", "wake_h"}, {"usb", "0xFF"}, {"modifier", "0x00"}, {"ismodifier", "0"}}},
    {"Windows_us101", "insert", {{"name", "insert"}, {"tooltip", "insert"}, {"dark", "fn_g"}, {"highlight", "fn_h"},
                                 {"usb", "0x49"}}},
    {"Windows_us101", "delete", {{"name", "delete"}, {"tooltip", "backspace/delete"}, {"dark", "delete_g"},
                                 {"highlight", "delete_h"}, {"usb", "0x2A"}}},
    {"Mac_us101", "lcommand", {{"name", "lcommand"}, {"tooltip", "left command"}, {"dark", "lpropeller_g"},
                               {"highlight", "lpropeller_h"}, {"usb", "0x00"}, {"modifier", "0x08"},
                               {"ismodifier", "1"}}},
    {"Mac_us101", "f15", {{"name", "f15"}, {"tooltip", "f15"}, {"dark", "f15_g"}, {"highlight", "f15_h"},
                          {"usb", "0x6A"}}},
    {"Kodi", "context", {{"name", "context"}, {"tooltip", "context menu"}, {"dark", "c_g"}, {"highlight", "c_h"},
                         {"usb", "6"}}},
    {"WMCE", "start", {{"name", "start"}, {"tooltip", "start"}, {"dark", "start_g"}, {"highlight", "start_h"},
                       {"usb", "0x28"}, {"modifier", "0xC"}}},
    {"MediaKeys", "shutdown", {{"name", "shutdown"}, {"tooltip", "wake/suspend"}, {"dark", "shutdown_g"},
                               {"highlight", "shutdown_h"}, {"usb", "0x67"}, {"modifier", "0x01"}}},
    {"FireTV", "enter", {{"name", "enter"}, {"tooltip", "enter"}, {"dark", "grey_disc"}, {"highlight", "enter_h"},
                         {"usb", "0x58"}, {"sequence", "5"}}},
    {"FireTV", "return", {{"name", "return"}, {"tooltip", "back"}, {"dark", "return_g"}, {"highlight", "return_h"},
                          {"usb", "0x68"}, {"modifier", "0x80"}, {"sequence", "6"}}},
    {"XB0X", "live tv", {{"name", "live tv"}, {"tooltip", "live tv"}, {"dark", "livetv_g"}, {"highlight", "livetv_h"},
                         {"usb", "0x26"}}},
    {"Vyrel Tesmar Edition", "power", {{"name", "power"}, {"tooltip", "power"}, {"dark", "shutdown_g"},
                                       {"highlight", "shutdown_h"}, {"usb", "254"}}},
};

TEST_F(BuiltinLayouts, KeysAsWritten) {
    for (const KeyExpectation &e : kKeys) {
        SCOPED_TRACE(std::string(e.controller) + " / " + e.key);
        const LayoutKey *k = controller(e.controller).key(e.key);
        // Must be fatal, since the pointer is dereferenced just below. It also ends the loop, so
        // the rows after a missing key are not checked in that run.
        ASSERT_NE(nullptr, k);
        // Converted to the type of the parsed attributes so that one comparison catches a missing,
        // an extra and a changed attribute alike.
        const QMap<QString, QString> expected(e.attributes);
        EXPECT_EQ(expected, k->attributes);
    }
}

TEST_F(BuiltinLayouts, FullKeyboardsShareTheirLast78Keys) {
    const LayoutController &windows = controller("Windows_us101"), &mac = controller("Mac_us101");
    // Indexes 9 to 86 are the 78 shared keys; the first nine of each keyboard are left out of the
    // comparison. The loop needs both controllers to hold 87 keys, the count given in
    // kControllers.
    for (size_t i = 9; i < 87; ++i)
        EXPECT_EQ(windows.keys[i].attributes, mac.keys[i].attributes) << i;
    // Comparing the two keyboards with each other would not notice the same change made to both,
    // so a few keys are pinned to fixed positions and values.
    EXPECT_EQ("a", windows.keys[9]["name"]);
    EXPECT_EQ("0x04", windows.keys[9]["usb"]);
    EXPECT_EQ("f13", windows.keys[84]["name"]);
}

TEST_F(BuiltinLayouts, FirstUpArrowUsageOnPs4IsChannelUp) {
    const LayoutController &ps4 = controller("PS4");
    // Several PS4 keys match: "ps4" in the table above also has usage 0x52 and no modifier.
    // Document order decides which one is found, so moving keys in the resource can change this
    // result. A key with a modifier attribute is passed over even if its value is zero.
    const auto first = std::find_if(ps4.keys.begin(), ps4.keys.end(), [](const LayoutKey &k) {
        return k["usb"] == "0x52" && !k.attributes.contains("modifier");
    });
    ASSERT_NE(ps4.keys.end(), first);
    EXPECT_EQ("channel_up", (*first)["name"]);
}

// Apart from the digits, every XB0X key is recorded under one usage.
TEST_F(BuiltinLayouts, Xb0xKeysOtherThanDigitsShareOneUsage) {
    int shared = 0;
    for (const LayoutKey &k : controller("XB0X").keys) {
        // The size test comes first, so an empty name is never indexed, and a longer name that
        // begins with a digit does not count as one.
        const bool digit = k["name"].size() == 1 && k["name"][0].isDigit();
        if (!digit) {
            EXPECT_EQ(QString("0x26"), k["usb"]) << k["name"].toStdString();
        }
        // The comparison adds 1 or 0. Of the 39 keys, ten are digits and 29 are not; usage 0x26 is
        // also the keyboard usage of "9", which gives 29 + 1 = 30.
        shared += k["usb"] == "0x26";
    }
    EXPECT_EQ(30, shared);  // the 29 other keys and "9"
}

TEST(LayoutResources, StoredCompressed) {
    for (const char *path : {":/keyboards/default.xml", ":/keyboards/keyboards.xsd"}) {
        QResource resource(path);
        // Checked first and fatally, because asking for the compression of a resource that was not
        // found says nothing about how it is stored.
        ASSERT_TRUE(resource.isValid()) << path;
        // Any algorithm passes, as the choice depends on how Qt's resource compiler was built and
        // called.
        EXPECT_NE(QResource::NoCompression, resource.compressionAlgorithm()) << path;
    }
}

}  // namespace
