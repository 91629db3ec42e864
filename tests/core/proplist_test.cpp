#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/PropertyList.h"
#include "core/VFSFile.h"
#include "tests/support/TempDir.h"
#include "tools/lib/PackWriter.h"
#include "tools/lib/PropertyListWriter.h"

namespace {

std::string Pairs(const CPropertyList& list) {
    std::string s;
    for (CProperty* p = list.GetFirst(); p; p = p->GetNext())
        s += std::string(p->GetName()) + "=" + p->GetValueText() + ";";
    return s;
}

// Loads bytes as a property list at a version, through a real file; the
// same bytes read from memory (as a packed project's are) give the same
// answer, entries and position.
bool LoadBytes(const CTempDir& dir, const std::string& bytes, int version, CPropertyList& list,
               uint32_t* consumed = nullptr) {
    const std::string whole = bytes + "TAIL";
    dir.Write("list.bin", whole);
    CPropertyList fromMemory;
    fromMemory = list;
    CVFSFile memory;
    memory.OpenMemory(whole.data(), uint32_t(whole.size()));
    const bool memoryOk = fromMemory.Load(memory, version);
    CVFSTable table;
    CVFSFile f(dir.WinFile("list.bin").c_str(), 0, &table);
    bool ok = list.Load(f, version);
    EXPECT_EQ(memoryOk, ok);
    EXPECT_EQ(memory.Tell(), f.Tell());
    EXPECT_EQ(fromMemory.GetCount(), list.GetCount());
    if (ok) {
        EXPECT_EQ(Pairs(fromMemory), Pairs(list));
    }
    if (consumed) *consumed = f.Tell();
    return ok;
}

}  // namespace

TEST(PropertyList, NumbersFromValues) {
    CPropertyList list;
    struct SCase {
        const char* value;
        int asInt;
        float asFloat;
    };
    const SCase cases[] = {{"1,5", 1, 1.5f},   {"2.75", 2, 2.75f},     {"speed", 0, 0.0f},
                           {"0,25", 0, 0.25f}, {"  -12", -12, -12.0f}, {"99999999999", 2147483647, 1e11f}};
    for (const auto& c : cases) {
        EXPECT_EQ(list.Add("i", c.value)->GetInt(), c.asInt) << c.value;
        EXPECT_FLOAT_EQ(list.Add("f", c.value)->GetFloat(), c.asFloat) << c.value;
    }
    // Reading an int leaves its blanks in the value: the comma's first,
    // else the full stop's.
    CProperty* both = list.Add("b", "1,5.5");
    EXPECT_EQ(both->GetInt(), 1);
    EXPECT_STREQ(both->GetValueText(), "1 5 5");
    EXPECT_STREQ(list.Add("s", "2.75")->GetValueText(), "2.75");
    EXPECT_EQ(list.Find("s")->GetInt(), 2);
    EXPECT_STREQ(list.Find("s")->GetValueText(), "2 75");
    CProperty* comma = list.Add("c", "1,5");
    comma->GetFloat();
    EXPECT_STREQ(comma->GetValueText(), "1.5");  // the float reader keeps its full stop

    CProperty* longValue = list.Add("long", std::string(300, 'x').c_str());
    char buf[512];
    std::memset(buf, '#', sizeof buf);
    // 256 characters at most and no zero after them; a short value is
    // padded with zeros up to the maximum, and nothing is written beyond.
    longValue->GetString(buf, 512);
    EXPECT_EQ(std::string(buf, 256), std::string(256, 'x'));
    EXPECT_EQ(buf[256], '#');
    char small[9];
    std::memset(small, '#', sizeof small);
    longValue->GetString(small, 8);
    EXPECT_EQ(std::string(small, 9), "xxxxxxxx#");
    std::memset(buf, '#', sizeof buf);
    list.Add("short", "ab")->GetString(buf, 6);
    EXPECT_EQ(std::string(buf, 7), std::string("ab\0\0\0\0#", 7));
    CStrBuf v;
    EXPECT_STREQ(list.Find("C")->GetValue(v).GetText(), "1.5");
}

TEST(PropertyList, FindAndCopyOrder) {
    CPropertyList list;
    list.Add("Speed", "1");
    list.Add("SPEED", "2");  // nearer the front
    list.Add("Armour", "3");
    EXPECT_STREQ(list.Find("speed")->GetValueText(), "2");
    EXPECT_EQ(list.Find("Spee"), nullptr);
    EXPECT_EQ(list.Find(std::string(300, 'a').c_str()), nullptr);
    CPropertyList copy;
    copy.Add("old", "gone");
    copy = list;
    EXPECT_EQ(Pairs(copy), "Speed=1;SPEED=2;Armour=3;");  // reversed
    EXPECT_EQ(copy.GetCount(), 3);
    delete copy.Find("speed");
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(Pairs(copy), "SPEED=2;Armour=3;");
    CPropertyList& same = copy;
    copy = same;  // a list given itself keeps its entries
    EXPECT_EQ(Pairs(copy), "SPEED=2;Armour=3;");
}

TEST(PropertyList, AnOlderVersionSavesNothingAndSucceedsAndEveryVersionLoads) {
    CTempDir dir;
    CPropertyList list;
    list.Add("a", "1");
    list.Add("b", "2");  // list order: b, a
    {
        CVFSTable table;
        CVFSFile out(dir.WinFile("saved.bin").c_str(), 2, &table);
        // Older versions keep no properties: nothing is written, and that
        // is no failure.
        EXPECT_TRUE(list.Save(out, 29));
        EXPECT_TRUE(list.GetFirst()->Save(out, 4));
        EXPECT_TRUE(list.Save(out, 30));
    }
    const char expect[] =
        "\x02\0\0\0\x01\0b\x01\0"
        "2\x01\0a\x01\0"
        "1";
    EXPECT_EQ(dir.Read("saved.bin"), std::string(expect, sizeof expect - 1));

    CPropertyList loaded;
    ASSERT_TRUE(LoadBytes(dir, dir.Read("saved.bin"), 30, loaded));
    EXPECT_EQ(Pairs(loaded), "a=1;b=2;");  // each load reverses

    const CPropertyPairs pairs = {{"Name", "Tank"}, {"Speed", "2,5"}};
    for (int version : {29, 30, 31}) {
        CPropertyList l;
        ASSERT_TRUE(LoadBytes(dir, PropertyListWriter_Build(pairs, version), version, l)) << version;
        EXPECT_EQ(Pairs(l), "Speed=2,5;Name=Tank;") << version;
    }
    for (int version : {4, 12, 28}) {
        CPropertyList l;
        uint32_t consumed = 0;
        ASSERT_TRUE(LoadBytes(dir, PropertyListWriter_Build(pairs, version), version, l, &consumed));
        EXPECT_EQ(Pairs(l), "Speed=2,5;Name=Tank;");
        EXPECT_EQ(consumed, 4u + 512u * 2);
        EXPECT_EQ(l.Find("name")->GetValue(*new CStrBuf).GetSize(), 5);  // trimmed to the text
    }
    CPropertyList old;
    old.Add("keep", "x");
    EXPECT_FALSE(LoadBytes(dir, PropertyListWriter_Build(pairs, 30), 3, old));
    EXPECT_EQ(old.GetCount(), 0);
}

TEST(PropertyList, DamagedListsStopAtTheData) {
    CTempDir dir;
    std::string full = PropertyListWriter_Build({{"a", "1"}, {"b", "2"}}, 30);
    std::string hugeCount = full;
    PackWriter_Poke32(hugeCount, 0, 0xFFFFFFFFu);
    std::string longString = full.substr(0, 4);
    PackWriter_PutU16(longString, 60000);  // runs past the end
    const std::string longValue = PropertyListWriter_Build({{"a", "1"}, {"b", std::string(40, 'v')}}, 30);
    std::string fixed = PropertyListWriter_Build({{std::string(256, 'N'), std::string(256, 'V')}}, 12);
    struct SCase {
        const char* name;
        std::string bytes;
        int version;
        bool ok;
    };
    const SCase cases[] = {
        {"huge count", hugeCount, 30, false},  // 2 sound entries, then the tail is no entry
        {"string past the end", longString, 30, false},
        {"second value past the end", longValue.substr(0, longValue.size() - 10), 30, false},
        {"no count", "", 30, false},
        {"fixed fields without terminators", fixed, 12, true},
        {"fixed fields cut short", fixed.substr(0, 300), 12, false},
        {"fixed value cut short", fixed.substr(0, 4 + 256 + 100), 12, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused list is left as it was, not with the entries read so far.
        CPropertyList l;
        l.Add("old", "x");
        EXPECT_EQ(LoadBytes(dir, c.bytes, c.version, l), c.ok);
        EXPECT_EQ(l.GetCount(), 1);
        if (!c.ok) {
            EXPECT_EQ(Pairs(l), "old=x;");
        }
    }
    CPropertyList l;
    LoadBytes(dir, fixed, 12, l);
    EXPECT_EQ(std::strlen(l.GetFirst()->GetName()), 256u);
    EXPECT_EQ(std::strlen(l.GetFirst()->GetValueText()), 256u);
}

TEST(PropertyList, LoadedEntriesLiveLikeAddedOnes) {
    // A loaded list holds its entries and texts in one block: each entry is
    // still changed, deleted and replaced on its own, and the list loaded
    // over, copied and emptied with entries of both kinds in it.
    CTempDir dir;
    const std::string bytes =
        PropertyListWriter_Build({{"Name", "Tank"}, {"Speed", "2,5"}, {"", ""}, {"Armour", "7.5"}}, 30);
    CPropertyList list;
    ASSERT_TRUE(LoadBytes(dir, bytes, 30, list));
    EXPECT_EQ(Pairs(list), "Armour=7.5;=;Speed=2,5;Name=Tank;");
    EXPECT_EQ(list.Find("armour")->GetInt(), 7);  // written into the loaded text
    EXPECT_FLOAT_EQ(list.Find("speed")->GetFloat(), 2.5f);
    list.Find("name")->SetValue("Scout");
    list.Find("speed")->SetName("Pace");
    delete list.Find("");
    list.Add("New", "1");
    EXPECT_EQ(Pairs(list), "New=1;Armour=7 5;Pace=2.5;Name=Scout;");
    EXPECT_EQ(list.GetCount(), 4);

    CPropertyList copy;
    copy = list;
    EXPECT_EQ(Pairs(copy), "Name=Scout;Pace=2.5;Armour=7 5;New=1;");
    // Loaded again over itself, and refused: the entries of the last load
    // stay until a load replaces them.
    ASSERT_TRUE(LoadBytes(dir, bytes, 30, list));
    EXPECT_EQ(Pairs(list), "Armour=7.5;=;Speed=2,5;Name=Tank;");
    std::string oneMore = bytes;
    PackWriter_Poke32(oneMore, 0, 5);  // the fifth runs past the end
    EXPECT_FALSE(LoadBytes(dir, oneMore, 30, list));
    EXPECT_EQ(Pairs(list), "Armour=7.5;=;Speed=2,5;Name=Tank;");
    ASSERT_TRUE(LoadBytes(dir, PropertyListWriter_Build({}, 30), 30, list));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetFirst(), nullptr);
}
