/*
 * Checks how field definitions and stored field values of a project document are read and written.
 * It covers the kind and enum uid taken from a definition's "type" text, typed text turned into a
 * stored entry or refused, the default each kind shows, display text that falls back to that
 * default, raw reads of entries, and definition lookup by uid. Definitions are parsed from literal
 * JSON into an LdtkTestArena, or into the allocator of an LdtkTestDoc built from a small project
 * so that its enums are visible to the calls that need them. Entries are compared by their
 * minified text.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_field_values.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// Field definitions are built per case from their JSON; enum 12 has the
// values A and B.
const char* ENUM_PROJECT = R"j({"defs": {"enums": [{"uid": 12, "values": [{"id": "A"}, {"id": "B"}]}]}, "levels": []})j";

// One row of the typed-text table. The loop expects acceptance exactly when stored is non-null,
// and it compares a missing entry as "". So "" marks input that is accepted but stores no entry,
// such as blank text for F_Int or empty text for F_Text.
struct FieldCase {
  const char* def;   // the field definition object
  const char* typed; // the text the user types
  const char* stored;  // Minified entry, "" for none, nullptr when refused
};

TEST(LdtkFieldValues, KindsAndEnumUidsFromTheTypeText) {
  LdtkTestArena arena;
  EXPECT_EQ(Ldtk_FieldTypeEnumUid("F_Enum(12)"), 12);
  // The number may carry a hex prefix, so "0x10" reads as 16. Text that is not a whole number
  // closed by a parenthesis gives -1, as does a type without "F_Enum(".
  EXPECT_EQ(Ldtk_FieldTypeEnumUid("F_Enum(0x10)"), 16);
  for (const char* bad : {"F_Enum(x)", "F_Enum(12", "F_Enum", "F_Int"}) EXPECT_EQ(Ldtk_FieldTypeEnumUid(bad), -1) << bad;
  // The kind needs only the "F_Enum" prefix, so "F_EnumX" is an enum even though no uid can be
  // read from it.
  EXPECT_EQ(Ldtk_FieldKindOf(arena.Parse(R"j({"type": "F_EnumX"})j")), Ldtk_FieldKind::Enum);
  EXPECT_EQ(Ldtk_FieldKindOf(arena.Parse(R"j({"type": "F_Color"})j")), Ldtk_FieldKind::Color);
  // Matching is case-sensitive, and a lower-case or missing type falls back to Other.
  EXPECT_EQ(Ldtk_FieldKindOf(arena.Parse(R"j({"type": "f_int"})j")), Ldtk_FieldKind::Other);
  EXPECT_EQ(Ldtk_FieldKindOf(arena.Parse(R"j({})j")), Ldtk_FieldKind::Other);
  // A "type" that is not a string gives -1.
  EXPECT_EQ(Ldtk_FieldEnumUid(arena.Parse(R"j({"type": 3})j")), -1);
}

TEST(LdtkFieldValues, TypedTextBecomesAnEntryOrIsRefused) {
  // F_Int rounds halves away from zero (2.5 to 3, -2.5 to -3), and it stores 9.6 as 10 even with a
  // max of 9.5. F_Float raises 0 to its min of 0.25. Bool text ignores case and takes 0. A color
  // without "#" is accepted, so ff0000 stores 16711680. With eight digits, a final pair of 00 is
  // refused, while 80 is accepted and dropped. F_String turns a newline into a space, while F_Text
  // keeps the text untouched.
  const FieldCase cases[] = {
      {R"j({"type": "F_Int"})j", "2.5", R"j({"id":"V_Int","params":[3]})j"},
      {R"j({"type": "F_Int"})j", "-2.5", R"j({"id":"V_Int","params":[-3]})j"},
      {R"j({"type": "F_Int", "max": 9.5})j", "9.6", R"j({"id":"V_Int","params":[10]})j"},
      {R"j({"type": "F_Int"})j", "abc", nullptr},
      {R"j({"type": "F_Int"})j", "  ", ""},
      {R"j({"type": "F_Float", "min": 0.25})j", "0", R"j({"id":"V_Float","params":[0.25]})j"},
      {R"j({"type": "F_Bool"})j", "TRUE", R"j({"id":"V_Bool","params":[true]})j"},
      {R"j({"type": "F_Bool"})j", "0", R"j({"id":"V_Bool","params":[false]})j"},
      {R"j({"type": "F_Bool"})j", "yes", nullptr},
      {R"j({"type": "F_Color"})j", "ff0000", R"j({"id":"V_Int","params":[16711680]})j"},
      {R"j({"type": "F_Color"})j", "#ff000000", nullptr},
      {R"j({"type": "F_Color"})j", "#ff000080", R"j({"id":"V_Int","params":[16711680]})j"},
      {R"j({"type": "F_String"})j", "a\nb", R"j({"id":"V_String","params":["a b"]})j"},
      {R"j({"type": "F_Text"})j", " a\nb ", R"j({"id":"V_String","params":[" a\nb "]})j"},
      {R"j({"type": "F_Text"})j", "", ""},
      {R"j({"type": "F_String", "regex": "/^[a-z]+$/i"})j", "ABC", R"j({"id":"V_String","params":["ABC"]})j"},
      {R"j({"type": "F_String", "regex": "/^[a-z]+$/i"})j", "AB1", nullptr},
      {R"j({"type": "F_String", "regex": "/[0-9]/"})j", "a1b", R"j({"id":"V_String","params":["a1b"]})j"},
      {R"j({"type": "F_String", "regex": "["})j", "x", R"j({"id":"V_String","params":["x"]})j"},
      {R"j({"type": "F_String", "regex": "^\\bab+?$"})j", "abb", R"j({"id":"V_String","params":["abb"]})j"},
      {R"j({"type": "F_Enum(12)"})j", "B", R"j({"id":"V_String","params":["B"]})j"},
      {R"j({"type": "F_Enum(12)"})j", "b", nullptr},
      {R"j({"type": "F_Enum(99)"})j", "A", nullptr},
      {R"j({"type": "F_Point"})j", "3 , 4", R"j({"id":"V_String","params":["3,4"]})j"},
      {R"j({"type": "F_Point"})j", "3,4,5", nullptr},
      {R"j({"type": "F_Path", "acceptFileTypes": ["png", ".JPG"]})j", "Art/Hero.PNG",
       R"j({"id":"V_String","params":["Art/Hero.PNG"]})j"},
      {R"j({"type": "F_Path", "acceptFileTypes": ["png", ".JPG"]})j", "a.jpg", R"j({"id":"V_String","params":["a.jpg"]})j"},
      {R"j({"type": "F_Path", "acceptFileTypes": ["png", ".JPG"]})j", "a.gif", nullptr},
      {R"j({"type": "F_Tile"})j", " 1, 2,3 ,4", R"j({"id":"V_String","params":["1, 2,3 ,4"]})j"},
      {R"j({"type": "F_Tile"})j", "1,2,3", nullptr},
      {R"j({"type": "F_EntityRef"})j", " some-iid ", R"j({"id":"V_String","params":["some-iid"]})j"},
      {R"j({"type": "F_Weird"})j", "1", nullptr},
  };
  // A "/.../flags" pattern honors its flags, so i ignores case. A match anywhere is enough, and a
  // pattern that does not compile accepts any text. Enum text must equal a value id of that enum
  // in ENUM_PROJECT, case included, and an unknown enum uid refuses everything. Points need two
  // comma parts and drop the spaces around them. Tiles need four parts and only trim the ends.
  // Path extensions match without case and with or without a leading dot.
  LdtkTestDoc doc(ENUM_PROJECT);
  for (const FieldCase& c : cases) {
    // Each definition is parsed into the doc's allocator, and ldtk_field_parse gets the same
    // allocator for the entries it builds.
    const LdtkJson* def = LdtkJson_Parse(c.def, doc.allocator());
    const Ldtk_FieldParse parsed = ldtk_field_parse(doc.doc, def, c.typed, doc.allocator());
    EXPECT_EQ(parsed.accepted, c.stored != nullptr) << c.def << " " << c.typed;
    if (c.stored) {
      EXPECT_EQ(parsed.entry ? Ldtk_Minified(parsed.entry) : "", c.stored) << c.def << " " << c.typed;
    }
  }
}

// Int and Float take 0 pulled into [min, max], so min 3 gives "3" and the range -5..-2 gives "-2".
// canBeNull makes Int and Text default to null but not Bool. An override is shown in the kind's
// display form, so V_Int 255 shows as "#0000FF", while a V_Null override still gives the kind's
// own "3". An enum defaults to its first value, and an enum uid the project lacks gives null.
TEST(LdtkFieldValues, DefaultsByKind) {
  struct Case {
    const char* def;
    const char* text;
    bool null;
  } cases[] = {
      {R"j({"type": "F_Int", "min": 3, "max": 10})j", "3", false},
      {R"j({"type": "F_Int", "min": -5, "max": -2})j", "-2", false},
      {R"j({"type": "F_Int", "canBeNull": true})j", "", true},
      {R"j({"type": "F_Float", "min": 0.25})j", "0.25", false},
      {R"j({"type": "F_Bool", "canBeNull": true})j", "false", false},
      {R"j({"type": "F_String"})j", "", false},
      {R"j({"type": "F_Text", "canBeNull": true})j", "", true},
      {R"j({"type": "F_Color", "defaultOverride": {"id": "V_Int", "params": [255]}})j", "#0000FF", false},
      {R"j({"type": "F_Color"})j", "#000000", false},
      {R"j({"type": "F_Enum(12)"})j", "A", false},
      {R"j({"type": "F_Enum(99)"})j", "", true},
      {R"j({"type": "F_Tile", "defaultOverride": {"id": "V_String", "params": ["0,0,8,8"]}})j", "0,0,8,8", false},
      {R"j({"type": "F_Point", "defaultOverride": {"id": "V_String", "params": ["1,1"]}})j", "", true},
      {R"j({"type": "F_Int", "min": 3, "defaultOverride": {"id": "V_Null"}})j", "3", false},
  };
  LdtkTestDoc doc(ENUM_PROJECT);
  for (const Case& c : cases) {
    const Ldtk_FieldText value = Ldtk_Doc_FieldDefault(doc.doc, LdtkJson_Parse(c.def, doc.allocator()));
    EXPECT_EQ(value.text, c.text) << c.def;
    EXPECT_EQ(value.null, c.null) << c.def;
  }
}

// Field 1 is an F_Int array with min 4, so its default shows as "4". A JSON null element and index
// 5 of 3 both fall back to it, while a V_Null entry shows as null.
TEST(LdtkFieldValues, DisplayTextFallsBackToTheDefault) {
  LdtkTestDoc doc(R"j({"defs": {"levelFields": [
      {"uid": 1, "type": "F_Int", "isArray": true, "min": 4},
      {"uid": 2, "type": "F_Color"}]}, "levels": []})j");
  LdtkJson* field = LdtkJson_Parse(R"j({"defUid": 1, "realEditorValues": [
      {"id": "V_Int", "params": [7]}, null, {"id": "V_Null"}]})j",
                                   doc.allocator());
  EXPECT_EQ(Ldtk_Doc_FieldArrayLen(doc.doc, field), 3);
  EXPECT_EQ(Ldtk_Doc_FieldText(doc.doc, field, 0).text, "7");
  EXPECT_EQ(Ldtk_Doc_FieldText(doc.doc, field, 1).text, "4");
  EXPECT_EQ(Ldtk_Doc_FieldText(doc.doc, field, 5).text, "4");
  EXPECT_TRUE(Ldtk_Doc_FieldText(doc.doc, field, 2).null);
  LdtkJson* color = LdtkJson_Parse(R"j({"defUid": 2, "realEditorValues": [{"id": "V_Int", "params": [16711680]}]})j",
                                   doc.allocator());
  // Color values display as "#" followed by six upper-case hex digits.
  EXPECT_EQ(Ldtk_Doc_FieldText(doc.doc, color, 0).text, "#FF0000");
  // A field whose definition was deleted shows one null value.
  LdtkJson* orphan = LdtkJson_Parse(R"j({"defUid": 9, "realEditorValues": [1, 2]})j", doc.allocator());
  EXPECT_EQ(Ldtk_Doc_FieldArrayLen(doc.doc, orphan), 1);
  EXPECT_TRUE(Ldtk_Doc_FieldText(doc.doc, orphan, 0).null);
}

// fraw_of gives missing for no node or JSON null. It gives null for V_Null, whatever its params,
// and for a null or absent first parameter. Otherwise it gives text built from the parameter's
// value rather than its source, so 3.0 reads "3", true reads "true", and a nested array is
// non-null with empty text.
TEST(LdtkFieldValues, EntriesReadByTheirParameter) {
  LdtkTestArena arena;
  EXPECT_TRUE(fraw_of(nullptr).missing);
  EXPECT_TRUE(fraw_of(arena.Parse("null")).missing);
  EXPECT_TRUE(fraw_of(arena.Parse(R"j({"id": "V_Null", "params": [1]})j")).null);
  EXPECT_TRUE(fraw_of(arena.Parse(R"j({"id": "V_Int", "params": [null]})j")).null);
  EXPECT_TRUE(fraw_of(arena.Parse(R"j({"id": "V_Int"})j")).null);
  EXPECT_EQ(fraw_of(arena.Parse(R"j({"id": "V_Float", "params": [3.0]})j")).text, "3");
  EXPECT_EQ(fraw_of(arena.Parse(R"j({"id": "V_String", "params": [true]})j")).text, "true");
  const Ldtk_FieldRaw nested = fraw_of(arena.Parse(R"j({"id": "V_String", "params": [[1]]})j"));
  EXPECT_FALSE(nested.null);
  EXPECT_EQ(nested.text, "");
  EXPECT_EQ(Ldtk_Minified(fwrap("V_Int", LdtkJson_NewInt(3, arena.get()), arena.get())), R"j({"id":"V_Int","params":[3]})j");
  EXPECT_EQ(Ldtk_Minified(fnull_wrap(arena.get())), R"j({"id":"V_Null"})j");
}

// FieldDef searches level field definitions before those of entities, so uid 4 finds "l", uid 5 is
// found only on an entity, and uid 6 gives nullptr.
TEST(LdtkFieldValues, LevelFieldsWinOverEntityFieldsOfTheSameUid) {
  LdtkTestDoc doc(R"j({"defs": {"entities": [{"fieldDefs": [{"uid": 4, "identifier": "e"}, {"uid": 5, "identifier": "f"}]}],
                               "levelFields": [{"uid": 4, "identifier": "l"}]}, "levels": []})j");
  EXPECT_EQ(ldtk_text(Ldtk_Doc_FieldDef(doc.doc, 4), "identifier"), "l");
  EXPECT_EQ(ldtk_text(Ldtk_Doc_FieldDef(doc.doc, 5), "identifier"), "f");
  EXPECT_EQ(Ldtk_Doc_FieldDef(doc.doc, 6), nullptr);
}

}  // namespace
