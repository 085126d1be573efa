/*
 * Tests reading enums from external files (.txt, .json, .hx, .cdb) and syncing them into a
 * project's externalEnums. Ldtk_Doc_ExternalEnumDiff compares a file, resolved next to the project
 * path, with the project and yields a diff, which Ldtk_Doc_ApplyEnumSync then applies. Between
 * calls the tests edit the files in a temporary directory to check change detection, checksums,
 * renames, conflicts, and that an import reloads with no further changes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_enums.h"
#include "engine/ldtk_doc/ldtk_enum_sources.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"
#include "tests/test_dirs.h"

namespace {

// A project without enums.
constexpr const char* EMPTY_ENUM_PROJECT = R"({"nextUid": 10, "defs": {"enums": [], "externalEnums": []}, "levels": []})";

// Flattens parsed enums into "Name:value#color,...;" text. A color is shown only when it is 0 or
// more.
std::string EnumNames(const std::vector<Ldtk_ParsedEnum>& enums) {
  std::string out;
  for (const Ldtk_ParsedEnum& e : enums) {
    out += e.name + ":";
    for (const Ldtk_ParsedEnumValue& v : e.values) out += v.id + (v.color >= 0 ? "#" + std::to_string(v.color) : "") + ",";
    out += ";";
  }
  return out;
}

TEST(LdtkEnumSources, ReadersOfEachFormat) {
  const struct {
    const char* path;
    const char* text;
    const char* expected;
  } cases[] = {
      {"a.txt", "Weapon: Sword, Bow\r\nno colon\nSize: Big\nEmpty:\n", "Weapon:Sword,Bow,;Size:Big,;Empty:;"},
      {"a.JSON", R"({"A": "x; y", "B": ["x", 3, "y"], "C": [3, "z"]})", "A:x,y,;B:x,y,;"},
      {"a.hx", "/* enum Hidden { A; } */\nenum Weather { Sun; Rain; // Snow;\n}\nenum Item { Key(id:Int); Coin; }\n"
               "abstract enum Nope { A; }\nenum Other {\n  First;\n}",
       "Weather:Sun,Rain,;Other:First,;"},
      {"a.cdb", R"({"sheets": [{"name": "Mob", "columns": [{"name": "id", "typeStr": "0"}, {"name": "c", "typeStr": 11}],
        "lines": [{"id": "Bat", "c": 255}, {"id": " Bat "}, {"id": "Rat"}]}, {"name": "NoId", "columns": []}]})",
       "Mob:Bat#255,Rat,;"},
      {"a.xml", "Weapon: Sword", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EnumNames(Ldtk_ParseExternalEnums(c.path, c.text)), c.expected) << c.path;
  EXPECT_EQ(Ldtk_Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(LdtkEnumSources, ImportThenSyncIsEmptyAndUnmarked) {
  const std::filesystem::path dir = Test_TempDir("ldtk_enums");
  WriteText((dir / "enums.txt").string(), "Weapon: Sword, Bow\n");
  // Giving the document a path inside the temporary directory lets relative enum paths resolve
  // there.
  LdtkTestDoc doc(EMPTY_ENUM_PROJECT, (dir / "game.ldtk").string());
  Ldtk_EnumDiff diff;
  ASSERT_TRUE(Ldtk_Doc_ExternalEnumDiff(doc.doc, "enums.txt", &diff));
  EXPECT_TRUE(diff.isNew);
  EXPECT_EQ(diff.checksum, "9dd42df7376ab0d531dd8433384012f8");
  // The first import creates the external enum, taking its uid from nextUid, 10.
  EXPECT_TRUE(Ldtk_Doc_ApplyEnumSync(doc.doc, diff));
  EXPECT_EQ(Ldtk_Minified(doc.At({"defs", "externalEnums"})),
            R"([{"identifier":"Weapon","uid":10,"values":[{"id":"Sword","tileRect":null,"color":0},)"
            R"({"id":"Bow","tileRect":null,"color":0}],"iconTilesetUid":null,"externalRelPath":"enums.txt",)"
            R"("externalFileChecksum":"9dd42df7376ab0d531dd8433384012f8","tags":[]}])");
  ASSERT_TRUE(Ldtk_Doc_ExternalEnumDiff(doc.doc, "enums.txt", &diff));
  EXPECT_TRUE(diff.changes.empty());
  EXPECT_FALSE(diff.isNew);
  const int64_t changes = doc->changes;
  // An empty diff applies nothing: it returns false and leaves the change counter alone.
  EXPECT_FALSE(Ldtk_Doc_ApplyEnumSync(doc.doc, diff));
  EXPECT_EQ(doc->changes, changes);
  EXPECT_FALSE(Ldtk_Doc_ExternalEnumSources(doc.doc)[0].changed);

  // The new text has the same byte length as the old, so only the later modification time can
  // reveal the change.
  WriteText((dir / "enums.txt").string(), "Weapon: Axe, Sword\n");
  // Same size: the newer modification time still makes it read again.
  std::filesystem::last_write_time(dir / "enums.txt",
                                   std::filesystem::last_write_time(dir / "enums.txt") + std::chrono::seconds(5));
  EXPECT_TRUE(Ldtk_Doc_ExternalEnumSources(doc.doc)[0].changed);
  std::filesystem::remove(dir / "enums.txt");
  // A deleted source is reported as missing.
  EXPECT_TRUE(Ldtk_Doc_ExternalEnumSources(doc.doc)[0].missing);
  WriteText((dir / "enums.txt").string(), "Weapon: Axe, Sword\n");
  ASSERT_TRUE(Ldtk_Doc_ExternalEnumDiff(doc.doc, "enums.txt", &diff));
  ASSERT_EQ(diff.changes.size(), 2u);  // Axe added, Bow removed
  // Turns the removal into a rename, so Bow's entry becomes Axe instead of being deleted and added
  // again. The result then follows the file's order.
  diff.changes[1].action = Ldtk_EnumChangeAction::Rename;
  diff.changes[1].renameTo = "Axe";
  EXPECT_TRUE(Ldtk_Doc_ApplyEnumSync(doc.doc, diff));
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(doc.At({"defs", "externalEnums"})->items[0], "values")),
            R"([{"id":"Axe","tileRect":null,"color":0},{"id":"Sword","tileRect":null,"color":0}])");

  Ldtk_Doc_AddEnum(doc.doc);
  // A project enum with the same identifier as the file's enum is reported as a conflict.
  LdtkJson_SetStr(doc.At({"defs", "enums"})->items[0], "identifier", "Weapon", doc.allocator());
  ASSERT_TRUE(Ldtk_Doc_ExternalEnumDiff(doc.doc, "enums.txt", &diff));
  EXPECT_EQ(diff.conflict, "Weapon");
  Ldtk_Doc_RemoveExternalEnumSource(doc.doc, "enums.txt");
  EXPECT_TRUE(doc.At({"defs", "externalEnums"})->items.empty());
  // A file that does not exist gives no diff.
  EXPECT_FALSE(Ldtk_Doc_ExternalEnumDiff(doc.doc, "missing.txt", &diff));
  std::filesystem::remove_all(dir);
}

// A file that changed without changing its enums: the sync stores its
// checksum but neither marks the project nor counts as a change; values
// that changed order in the file are a change.
TEST(LdtkEnumSources, ANewChecksumAloneLeavesTheProjectUnmarked) {
  const std::filesystem::path dir = Test_TempDir("ldtk_enums_sum");
  WriteText((dir / "enums.txt").string(), "Weapon: Sword, Bow\nA line without a colon\n");
  LdtkTestDoc doc(R"({"nextUid": 11, "defs": {"enums": [], "externalEnums": [{"identifier": "Weapon", "uid": 10,
    "values": [{"id": "Sword", "tileRect": null, "color": 0}, {"id": "Bow", "tileRect": null, "color": 0}],
    "iconTilesetUid": null, "externalRelPath": "enums.txt", "externalFileChecksum": "stale", "tags": []}]},
    "levels": []})",
                  (dir / "game.ldtk").string());
  // The stored checksum does not match the file, so the source reads as changed even though its
  // enums do not.
  ASSERT_TRUE(Ldtk_Doc_ExternalEnumSources(doc.doc)[0].changed);
  Ldtk_EnumDiff diff;
  ASSERT_TRUE(Ldtk_Doc_ExternalEnumDiff(doc.doc, "enums.txt", &diff));
  EXPECT_TRUE(diff.changes.empty());
  const int64_t changes = doc->changes;
  EXPECT_FALSE(Ldtk_Doc_ApplyEnumSync(doc.doc, diff));
  EXPECT_FALSE(doc->modified);
  EXPECT_EQ(doc->changes, changes);
  // The checksum is still updated, so the source stops reading as changed.
  EXPECT_EQ(ldtk_text(doc.At({"defs", "externalEnums"})->items[0], "externalFileChecksum"), diff.checksum);
  EXPECT_FALSE(Ldtk_Doc_ExternalEnumSources(doc.doc)[0].changed);

  // The same values in a new order count as a change, and this time the project is marked
  // modified.
  WriteText((dir / "enums.txt").string(), "Weapon: Bow, Sword\n");
  ASSERT_TRUE(Ldtk_Doc_ExternalEnumDiff(doc.doc, "enums.txt", &diff));
  EXPECT_TRUE(diff.changes.empty());
  EXPECT_TRUE(Ldtk_Doc_ApplyEnumSync(doc.doc, diff));
  EXPECT_TRUE(doc->modified);
  std::filesystem::remove_all(dir);
}

// Imports the file, then gives the diff of the same file against the
// project saved and loaded again.
Ldtk_EnumDiff ImportThenReload(const std::filesystem::path& dir, const char* file, Ldtk_EnumDiff* first) {
  LdtkTestDoc doc(EMPTY_ENUM_PROJECT, (dir / "game.ldtk").string());
  EXPECT_TRUE(Ldtk_Doc_ExternalEnumDiff(doc.doc, file, first));
  EXPECT_TRUE(Ldtk_Doc_ApplyEnumSync(doc.doc, *first));
  // Reloads the serialized project at the same path, so the second diff sees exactly what the
  // import saved.
  LdtkTestDoc again(LdtkJson_ToString(doc->root, LdtkJson_Style::Minified), (dir / "game.ldtk").string());
  Ldtk_EnumDiff diff;
  EXPECT_TRUE(Ldtk_Doc_ExternalEnumDiff(again.doc, file, &diff));
  return diff;
}

TEST(LdtkEnumSources, FilesThatImportAndThenSyncClean) {
  const std::filesystem::path dir = Test_TempDir("ldtk_enums_clean");
  const struct {
    const char* file;
    const char* text;
    const char* values;  // the project's enums after the import
    bool noted;          // whether the import explains what it changed
  } cases[] = {
      // One enum declared twice (both branches of a condition), or names
      // that clean to the same identifier: one enum, each value once.
      {"dup.hx", "#if debug\nenum Dir { Up; Down; Left; }\n#else\nenum Dir { Up; Down; }\n#end\n",
       R"([{"identifier":"Dir","values":["Up","Down","Left"]}])", false},
      {"dup.txt", "dir: Up\nDir: Down, Up\n", R"([{"identifier":"Dir","values":["Up","Down"]}])", false},
      // Latin-1 bytes are read as Latin-1, so the saved ids are the read ones.
      {"latin.txt", "Food: Caf\xe9, Cr\xe8me br\xfbl\xe9" "e, Tea\n",
       R"([{"identifier":"Food","values":["Café","Crème brûlée","Tea"]}])", true},
      // Repeats of the largest 64-bit number go on past it.
      {"big.txt", "Big: N9223372036854775807, N9223372036854775807\n",
       R"([{"identifier":"Big","values":["N9223372036854775807","N9223372036854775808"]}])", false},
  };
  for (const auto& c : cases) {
    WriteText((dir / c.file).string(), c.text);
    Ldtk_EnumDiff first;
    const Ldtk_EnumDiff diff = ImportThenReload(dir, c.file, &first);
    std::string got = "[";
    // Builds the imported enums from the first diff in the same shape as the expected text.
    for (const Ldtk_ParsedEnum& e : first.enums) {
      got += std::string(got.size() > 1 ? "," : "") + R"({"identifier":")" + e.name + R"(","values":[)";
      for (size_t i = 0; i < e.values.size(); ++i) got += (i ? ",\"" : "\"") + e.values[i].id + "\"";
      got += "]}";
    }
    EXPECT_EQ(got + "]", c.values) << c.file;
    EXPECT_EQ(first.notes.size(), c.noted ? 1u : 0u) << c.file;
    // After a reload the file must match the project it produced.
    EXPECT_TRUE(diff.changes.empty()) << c.file << ": " << diff.changes.size() << " changes";
  }
  std::filesystem::remove_all(dir);
}

TEST(LdtkEnumSources, AnEnumSplitOverTwoDeclarationsStaysInSync) {
  const std::filesystem::path dir = Test_TempDir("ldtk_enums_twice");
  WriteText((dir / "dir.txt").string(), "Dir: Up, Down, Left\n");
  LdtkTestDoc doc(EMPTY_ENUM_PROJECT, (dir / "game.ldtk").string());
  Ldtk_EnumDiff diff;
  ASSERT_TRUE(Ldtk_Doc_ExternalEnumDiff(doc.doc, "dir.txt", &diff));
  ASSERT_TRUE(Ldtk_Doc_ApplyEnumSync(doc.doc, diff));
  // The same values, split over two lines of one enum: nothing to remove.
  WriteText((dir / "dir.txt").string(), "Dir: Up, Down\ndir: Up, Left\n");
  ASSERT_TRUE(Ldtk_Doc_ExternalEnumDiff(doc.doc, "dir.txt", &diff));
  EXPECT_TRUE(diff.changes.empty()) << diff.changes.size() << " changes";
  std::filesystem::remove_all(dir);
}

}  // namespace
