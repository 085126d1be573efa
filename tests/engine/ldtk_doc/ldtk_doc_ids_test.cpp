/*
 * Checks identifier cleaning, unique naming, uid counting and iid creation for a project document.
 * Styled parses a one-key project that sets identifierStyle and cleans a name under that style.
 * The tests then cover the style-free Ldtk_CleanIdentifier and the numbering of taken names by
 * stem and trailing number. They also cover the nextUid counter stored in the root object and
 * UUID-shaped iids whose random byte source can be replaced.
 */
#include <absl/container/flat_hash_set.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_enums.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// Builds a throwaway document whose only key is identifierStyle, and copies the result into a
// std::string before that document and its allocator are destroyed.
std::string Styled(const char* style, std::string_view name) {
  LdtkTestDoc doc(std::string(R"({"identifierStyle": ")") + style + "\"}");
  return std::string(Ldtk_Doc_CleanIdentifier(doc.doc, name, doc.allocator()));
}

// Surrounding spaces are trimmed and runs of spaces or underscores collapse to one underscore. A
// leading digit becomes an underscore ("3d map" gives "_D_map", "42" gives "_"), and non-ASCII
// characters become underscores. An empty or blank name gives Unnamed, and an unknown style
// capitalizes like Capitalize.
TEST(LdtkDocIds, ProjectStyleIdentifiers) {
  const struct {
    const char* style;
    const char* name;
    const char* identifier;
  } cases[] = {
      {"Capitalize", " my level ", "My_level"},
      {"Capitalize", "a  b", "A_b"},
      {"Capitalize", "a__b", "A_b"},
      {"Capitalize", "_foo", "_Foo"},
      {"Capitalize", "3d map", "_D_map"},
      {"Capitalize", "42", "_"},
      {"Capitalize", "\xC3\xA9\xC3\xA0t\xC3\xBC", "_T_"},
      {"Capitalize", "", "Unnamed"},
      {"Capitalize", "   ", "Unnamed"},
      {"Uppercase", "Hero", "HERO"},
      {"Lowercase", "Hero", "hero"},
      {"Free", "hero", "hero"},
      {"Other", "hero", "Hero"},
  };
  for (const auto& c : cases) EXPECT_EQ(Styled(c.style, c.name), c.identifier) << c.style << " '" << c.name << "'";
  // A project without identifierStyle reports style 0.
  LdtkTestDoc plain("{}");
  EXPECT_EQ(Ldtk_Doc_IdentifierStyle(plain.doc), 0);
}

TEST(LdtkDocIds, PlainIdentifiers) {
  LdtkTestArena a;
  // With false the first letter is capitalized and a leading digit is kept behind an added
  // underscore ("1st" gives "_1st"); with true the case is left as given.
  EXPECT_EQ(Ldtk_CleanIdentifier("a b!", a.get(), false), "A_b_");
  EXPECT_EQ(Ldtk_CleanIdentifier("1st", a.get(), false), "_1st");
  EXPECT_EQ(Ldtk_CleanIdentifier("hero", a.get(), true), "hero");
  EXPECT_EQ(Ldtk_CleanIdentifier("\xC3\xA9x", a.get(), true), "_x");
  EXPECT_EQ(Ldtk_CleanIdentifier(" ", a.get(), false), "Unnamed");
}

TEST(LdtkDocIds, UniqueIdentifiersNumberOn) {
  LdtkTestDoc doc(R"({"defs": {"layers": [{"identifier": "Layer"}, {"identifier": "Layer2"}, {"identifier": "Wall5"}, {}]}})");
  // Layer and Layer2 are taken, so Layer3 is next; Wall5 numbers on from its own suffix to Wall6;
  // a free name is only cleaned, to New_one.
  EXPECT_EQ(Ldtk_Doc_UniqueIdentifier(doc.doc, "layers", "Layer", doc.allocator()), "Layer3");
  EXPECT_EQ(Ldtk_Doc_UniqueIdentifier(doc.doc, "layers", "Wall5", doc.allocator()), "Wall6");
  EXPECT_EQ(Ldtk_Doc_UniqueIdentifier(doc.doc, "layers", "new one", doc.allocator()), "New_one");
  // A missing array is made under "defs".
  EXPECT_EQ(Ldtk_Doc_UniqueIdentifier(doc.doc, "entities", "Hero", doc.allocator()), "Hero");
  EXPECT_NE(doc.At({"defs", "entities"}), nullptr);
}

TEST(LdtkDocIds, NameStems) {
  // ldtk_name_stem splits off a trailing number; with no digits, or with digits only, the stem is
  // the whole text and numbering starts at 2.
  EXPECT_EQ(ldtk_name_stem("Level12"), (std::pair<std::string_view, int64_t>("Level", 12)));
  EXPECT_EQ(ldtk_name_stem("Level"), (std::pair<std::string_view, int64_t>("Level", 2)));
  EXPECT_EQ(ldtk_name_stem("12"), (std::pair<std::string_view, int64_t>("12", 2)));
}

TEST(LdtkDocIds, NumberingGoesOnPastTheLargestNumber) {
  LdtkTestDoc doc(R"({"defs": {"layers": [{"identifier": "Wall9223372036854775807"}, {"identifier": "Pit99"},
    {"identifier": "Pit100"}], "enums": [{"identifier": "E9223372036854775807", "uid": 1}], "externalEnums": []}})");
  // Numbering goes one past the largest number taken, even beyond the int64 maximum, and Pit99
  // gives Pit101 because Pit100 is also taken.
  EXPECT_EQ(Ldtk_Doc_UniqueIdentifier(doc.doc, "layers", "Wall9223372036854775807", doc.allocator()),
            "Wall9223372036854775808");
  EXPECT_EQ(Ldtk_Doc_UniqueIdentifier(doc.doc, "layers", "Pit99", doc.allocator()), "Pit101");
  EXPECT_EQ(Ldtk_Doc_UniqueEnumName(doc.doc, "E9223372036854775807", -1, doc.allocator()), "E9223372036854775808");
  // Leading zeros are not part of the number; a memo resumes after the
  // last name of the same stem and first number.
  absl::flat_hash_set<std::string> taken{"Bow007", "Bow7"};
  // Bow007 and Bow7 both count as 7, so the first call gives Bow8; each later call resumes from
  // the memo after the name just taken instead of testing again from the start.
  Ldtk_NumberMemo memo;
  for (const char* expected : {"Bow8", "Bow9", "Bow10"}) {
    const std::string name =
        ldtk_number_on("Bow007", [&](std::string_view candidate) { return taken.contains(std::string(candidate)); }, &memo);
    EXPECT_EQ(name, expected);
    taken.insert(name);
  }
}

TEST(LdtkDocIds, NextUidAdvancesTheProjectCounter) {
  LdtkTestDoc doc(R"({"nextUid": 7, "a": 1})");
  // Each call returns the stored counter and writes back one more, and nextUid keeps its place as
  // the first key of the root.
  EXPECT_EQ(Ldtk_Doc_NextUid(doc.doc), 7);
  EXPECT_EQ(Ldtk_Doc_NextUid(doc.doc), 8);
  EXPECT_EQ(ldtk_int(doc->root, "nextUid", 0), 9);
  EXPECT_EQ(doc->root->keys[0], "nextUid");
  LdtkTestDoc fresh(R"({"a": 1})");
  // Without nextUid the counter starts at 1; the minified root then also holds an empty levels
  // array, with nextUid last.
  EXPECT_EQ(Ldtk_Doc_NextUid(fresh.doc), 1);
  EXPECT_EQ(Ldtk_Minified(fresh->root), R"({"a":1,"levels":[],"nextUid":2})");
}

// Fills the 16 bytes with the int at user plus 0 to 15, cut to one byte each.
void FixedBytes(void* user, uint8_t out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = (uint8_t)(*static_cast<int*>(user) + i);
}

TEST(LdtkDocIds, IidsAreVersionFourUuids) {
  LdtkTestArena a;
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  for (int i = 0; i < 20; ++i) {
    const std::string iid(Ldtk_Doc_Iid(a.get()));
    EXPECT_TRUE(std::regex_match(iid, form)) << iid;
  }
  // With bytes 0xF0 to 0xFF, the seventh byte's high nibble is forced to 4 (f6 becomes 46) and the
  // ninth byte's top bits to 10 (f8 becomes b8); all other bytes keep their order.
  int start = 0xF0;
  Ldtk_Doc_SetIidSource(&FixedBytes, &start);
  EXPECT_EQ(Ldtk_Doc_Iid(a.get()), "f0f1f2f3-f4f5-46f7-b8f9-fafbfcfdfeff");
  // Passing null restores the default source, so two calls give different iids again.
  Ldtk_Doc_SetIidSource(nullptr, nullptr);
  EXPECT_NE(Ldtk_Doc_Iid(a.get()), Ldtk_Doc_Iid(a.get()));
}

}  // namespace
