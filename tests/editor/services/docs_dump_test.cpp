// The documentation dump: the file DocsDump_Run writes (its layout, every
// kind's object and the property objects), its failures, and the editor's
// --dump-docs flag run as a process.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory_resource>
#include <set>
#include <string>
#include <vector>

#include "editor/services/docs_dump.h"
#include "editor/services/node_catalog.h"
#include "engine/base/json.h"
#include "engine/base/json_writer.h"
#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/core/node_registry.h"
#include "engine/osx/files.h"
#include "engine/scene_files/property_docs.h"
#include "tests/editor/editor_process_support.h"
#include "tests/engine/project_test_support.h"

namespace {

struct Dump {
  int status = -1;
  std::string out, err;  // standard output and error of the run
  bool written = false;
  std::string text;  // the file
};

// Runs DocsDump_Run once with both standard streams captured, then reads the target back. The
// stderr log level is lowered to Warning only for the run and restored to Info afterwards. Capture
// has to start before the call and end before the file is read. `written` reports whether the path
// could be read afterwards, not what the run returned. Tests pass a trimmed catalogue in place of
// NODE_CATALOG to exercise missing rows.
Dump run_dump(const std::string& path, std::span<const Node_Catalog_Entry> catalog = NODE_CATALOG) {
  Dump d;
  Log_SetStderrLevel(LogLevel::Warning);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  d.status = DocsDump_Run(path, catalog);
  d.out = testing::internal::GetCapturedStdout();
  d.err = testing::internal::GetCapturedStderr();
  Log_SetStderrLevel(LogLevel::Info);
  d.written = File_ReadAll(path, &d.text);
  return d;
}

// Keys come back in stored order, so comparing against a list checks both which keys are present
// and their order. The object must be non-null.
std::vector<std::string_view> keys_of(const JsonValue* object) {
  std::vector<std::string_view> keys;
  for (uint32_t i = 0; i < object->Length(); ++i) keys.push_back(object->Members()[i].key);
  return keys;
}

// A null array gives an empty list, so a property with no "values" key compares equal to an empty
// expectation.
std::vector<std::string_view> strings_of(const JsonValue* array) {
  std::vector<std::string_view> out;
  if (array) {
    for (const JsonValue& v : *array) out.push_back(v.String());
  }
  return out;
}

// The element of an array of objects whose `key` is `value`; nil when none.
const JsonValue* find_by(const JsonValue* array, std::string_view key, std::string_view value) {
  if (!array) return nullptr;
  for (const JsonValue& v : *array) {
    std::string_view s;
    // Elements without the key, or whose value there is not a string, fail Json_GetString and are
    // skipped.
    if (Json_GetString(&v, key, &s) && s == value) return &v;
  }
  return nullptr;
}

// Matches may overlap, because each search restarts one character after the last hit: "aaa" holds
// "aa" twice.
int count_of(std::string_view text, std::string_view needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// One dump of the real catalogue shared by the tests that only read it.
class DocsDumpFile : public ::testing::Test {
 protected:
  // The dump, its directory and the parse arena are heap statics, so they outlive every test in
  // the suite until TearDownTestSuite frees them. A failed ASSERT here only returns from this
  // function and leaves root null, which SetUp then turns into a failure for each test.
  static void SetUpTestSuite() {
    dir = new TempDir();
    dump = new Dump(run_dump(*dir / "docs.json"));
    memory = new std::pmr::monotonic_buffer_resource();
    JsonError error;
    root = Json_Parse(dump->text, memory, &error);
    ASSERT_NE(root, nullptr) << error.message;
  }
  void SetUp() override { ASSERT_NE(root, nullptr) << "the shared dump did not parse"; }
  static void TearDownTestSuite() {
    delete memory;
    delete dump;
    delete dir;
  }
  // Returns null for an unknown type. Prop chains through it, so a null Node gives null
  // "properties", and find_by then returns null too.
  static const JsonValue* Node(std::string_view type) { return find_by(Json_Get(root, "nodes"), "type", type); }
  static const JsonValue* Prop(std::string_view type, std::string_view name) {
    return find_by(Json_Get(Node(type), "properties"), "name", name);
  }

  // Shared by all tests of the suite and written only in SetUpTestSuite.
  static inline TempDir* dir = nullptr;
  static inline Dump* dump = nullptr;
  static inline std::pmr::monotonic_buffer_resource* memory = nullptr;
  static inline const JsonValue* root = nullptr;
};

}  // namespace

TEST_F(DocsDumpFile, WritesEveryKindInRegistryOrderAndReportsTheCount) {
  EXPECT_EQ(dump->status, 0);
  // The count is a literal here, so it has to agree with NODE_TYPE_COUNT, which is asserted
  // against the array below. No "[docs]" text on stderr means no kind was reported as missing from
  // the catalogue.
  EXPECT_EQ(dump->out, "[docs] 60 node types -> " + (*dir / "docs.json") + "\n");
  EXPECT_EQ(dump->err.find("[docs]"), std::string::npos) << dump->err;
  EXPECT_EQ(keys_of(root), (std::vector<std::string_view>{"schema", "common", "nodes"}));
  const JsonValue* schema = Json_Get(root, "schema");
  ASSERT_NE(schema, nullptr);
  EXPECT_EQ(schema->kind, JsonKind::Integer);
  EXPECT_EQ(schema->integer, 1);

  const JsonValue* nodes = Json_Get(root, "nodes");
  ASSERT_NE(nodes, nullptr);
  // ASSERT rather than EXPECT, so that Items()[i] below stays in range.
  ASSERT_EQ(nodes->Length(), NODE_TYPE_COUNT);
  const std::vector<std::string_view> nodeKeys = {"type",    "name",      "category",  "description",
                                                  "aliases", "hasOrigin", "properties"};
  // Walks the written array and NODE_TYPES in step, which proves registry order. Each row must
  // have a catalogue entry supplying name, category and description, and its keywords become
  // "aliases" in the same order.
  for (size_t i = 0; i < NODE_TYPE_COUNT; ++i) {
    const JsonValue* node = &nodes->Items()[i];
    const Node_TypeInfo& row = NODE_TYPES[i];
    const Node_Catalog_Entry* entry = NodeCatalog_Find(row.name);
    ASSERT_NE(entry, nullptr) << row.name;
    EXPECT_EQ(keys_of(node), nodeKeys) << row.name;
    std::string_view s;
    EXPECT_TRUE(Json_GetString(node, "type", &s) && s == row.name) << i;
    EXPECT_TRUE(Json_GetString(node, "name", &s) && s == entry->label) << row.name;
    EXPECT_TRUE(Json_GetString(node, "category", &s) && s == entry->category) << row.name;
    EXPECT_TRUE(Json_GetString(node, "description", &s) && s == entry->description) << row.name;
    EXPECT_EQ(strings_of(Json_Get(node, "aliases")),
              std::vector<std::string_view>(row.keywords.begin(), row.keywords.end()))
        << row.name;
  }
}

TEST_F(DocsDumpFile, LaysTheTextOutWithTwoSpacesAndOnePropertyPerLine) {
  const std::string& text = dump->text;
  // Pins the exact prefix: two spaces per depth, "schema" inline, and the first common property
  // written whole on one line.
  EXPECT_TRUE(text.starts_with("{\n  \"schema\": 1,\n  \"common\": [\n    {\"name\": \"position\", \"kind\": \"vec2\", "
                               "\"owner\": \"Node\", \"default\": [0, 0], \"doc\": \""))
      << text.substr(0, 200);
  // The first kind is Node: its fields each on their own line, aliases inline, and no properties
  // written as an inline "[]". CameraNode follows directly after it.
  EXPECT_NE(text.find("\n  ],\n  \"nodes\": [\n    {\n      \"type\": \"Node\",\n      \"name\": \"Empty Node\",\n"
                      "      \"category\": \"Core & 2D\",\n      \"description\": \"Basic 2D transform node with "
                      "position, rotation, scale, and hierarchy grouping.\",\n      \"aliases\": [\"node\", \"empty\"],\n"
                      "      \"hasOrigin\": false,\n      \"properties\": []\n    },\n    {\n      \"type\": \"CameraNode\",\n"),
            std::string::npos);
  // The closings of the last kind object, the "nodes" array and the root, then one trailing
  // newline.
  EXPECT_TRUE(text.ends_with("\n    }\n  ]\n}\n")) << text.substr(text.size() - 40);
  // Each property object is one line of its own, at the depth of its array.
  size_t propertyLines = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // When no newline is left, end is npos: substr takes the remainder as the last line and rest
    // becomes empty, which ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.find("{\"name\": ") == std::string_view::npos) continue;
    ++propertyLines;
    // Common properties sit at four spaces, a kind's properties at eight, one level deeper inside
    // "nodes".
    const bool common = line.starts_with("    {\"name\": ");
    const bool ofKind = line.starts_with("        {\"name\": ");
    EXPECT_TRUE(common || ofKind) << line;
    EXPECT_TRUE(line.ends_with("}") || line.ends_with("},")) << line;
  }
  // Equal totals show that every property object has a line of its own and that no other line
  // contains the pattern.
  size_t properties = Json_Get(root, "common")->Length();
  for (const JsonValue& node : *Json_Get(root, "nodes")) properties += Json_Get(&node, "properties")->Length();
  EXPECT_EQ(propertyLines, properties);
}

TEST_F(DocsDumpFile, CommonListsTheBasePropertiesOfASprite) {
  const JsonValue* common = Json_Get(root, "common");
  std::vector<std::string_view> names, owners;
  for (const JsonValue& p : *common) {
    names.push_back(Json_Get(&p, "name")->String());
    owners.push_back(Json_Get(&p, "owner")->String());
  }
  // Eleven base fields in this order, each owned by Node.
  EXPECT_EQ(names, (std::vector<std::string_view>{"position", "rotation", "scale", "origin", "layer", "zIndex", "ySort",
                                                  "ySortOffset", "pauseMode", "paused", "enabled"}));
  EXPECT_EQ(owners, std::vector<std::string_view>(names.size(), "Node"));
  const JsonValue* origin = find_by(common, "name", "origin");
  const JsonValue* pivot = Json_Get(origin, "default");
  // Checked before indexing: the origin default is a two-element array, and both elements are 0.5.
  ASSERT_TRUE(pivot && pivot->Length() == 2);
  EXPECT_EQ(pivot->Items()[0].number, 0.5);
  EXPECT_EQ(pivot->Items()[1].number, 0.5);
  EXPECT_EQ(strings_of(Json_Get(find_by(common, "name", "pauseMode"), "values")),
            (std::vector<std::string_view>{"Inherit", "Pausable", "Always"}));
}

TEST_F(DocsDumpFile, PropertiesAreEachKindsTaggedFieldsInDeclarationOrder) {
  // Against the fields a fresh node of each kind reports.
  Game* game = new Game();
  InitializeGame(game);
  Scene* scene = GameCreateScene(game, "check", true, nullptr);
  // Node_CollectProperties allocates from this buffer. It lives for the whole loop, so the
  // collected names stay readable until they are compared.
  std::pmr::monotonic_buffer_resource names;
  for (const Node_TypeInfo& row : NODE_TYPES) {
    ::Node* fresh = Node_CreateByTypeName(scene, row.name, nullptr);
    ASSERT_NE(fresh, nullptr) << row.name;
    std::vector<std::string_view> expected, docs, written, writtenDocs;
    // Expected names and docs come from a freshly created node of each kind, in the order it
    // reports them, with the docs looked up through Property_Doc.
    for (const Node_Property& p : Node_CollectProperties(fresh, &names)) {
      expected.push_back(p.name);
      docs.push_back(Property_Doc(p));
    }
    const JsonValue* properties = Json_Get(Node(row.name), "properties");
    ASSERT_NE(properties, nullptr) << row.name;
    for (const JsonValue& p : *properties) {
      written.push_back(Json_Get(&p, "name")->String());
      writtenDocs.push_back(Json_Get(&p, "doc")->String());
    }
    EXPECT_EQ(written, expected) << row.name;
    EXPECT_EQ(writtenDocs, docs) << row.name;
    // A kind without tagged fields of its own writes an empty array.
    if (expected.empty()) {
      // For a kind with no fields, the first "properties" key after its "type" line must be the
      // inline empty form followed by a newline. The two finds only return the same position in
      // that case.
      const size_t at = dump->text.find("\"type\": \"" + std::string(row.name) + "\",");
      ASSERT_NE(at, std::string::npos) << row.name;
      EXPECT_EQ(dump->text.find("\"properties\": ", at), dump->text.find("\"properties\": []\n", at)) << row.name;
    }
  }
  GameTerminate(game);
  // Agrees with the layout check, where Node writes "properties": [].
  EXPECT_EQ(Json_Get(Node("Node"), "properties")->Length(), 0u);
}

TEST_F(DocsDumpFile, PropertyObjectsCarryKindRangeChoicesAndRuntime) {
  // Range: present as numbers exactly when the field has one. A nested
  // record's field has a dotted name and its record as owner.
  const JsonValue* spread = Prop("ParticleEmitterNode", "emitter.spread");
  ASSERT_NE(spread, nullptr);
  EXPECT_EQ(keys_of(spread), (std::vector<std::string_view>{"name", "kind", "owner", "default", "min", "max", "doc"}));
  EXPECT_EQ(Json_Get(spread, "owner")->String(), "ParticleEmitter");
  EXPECT_EQ(Json_Get(spread, "min")->number, 0);
  EXPECT_EQ(Json_Get(spread, "max")->number, 1280);
  const JsonValue* sensors = Prop("RaycastNode", "collideWithSensors");
  ASSERT_NE(sensors, nullptr);
  // A field without a range writes neither "min" nor "max".
  EXPECT_EQ(keys_of(sensors), (std::vector<std::string_view>{"name", "kind", "owner", "default", "doc"}));
  EXPECT_EQ(Json_Get(sensors, "kind")->String(), "boolean");

  // One row per property: the keys it must carry, in order, and the choices written for enums and
  // bit sets. Kinds without choices leave values empty, which matches strings_of on a missing key.
  struct Expect {
    const char* type;
    const char* name;
    const char* kind;
    std::vector<std::string_view> keys;
    std::vector<std::string_view> values;  // for enums and bit sets
  };
  const std::vector<std::string_view> ranged = {"name", "kind", "owner", "default", "min", "max", "doc"};
  const Expect expects[] = {
      {"RaycastNode", "length", "number", ranged, {}},
      {"CharacterMoverNode", "velocity", "vec2", {"name", "kind", "owner", "default", "min", "max", "runtime", "doc"}, {}},
      {"MusicNode", "isPlaying", "boolean", {"name", "kind", "owner", "default", "runtime", "doc"}, {}},
      {"LightNode", "kind", "enum", {"name", "kind", "owner", "default", "values", "doc"}, {"Point", "Spot"}},
      {"CameraNode",
       "shakeTypes",
       "flags",
       {"name", "kind", "owner", "default", "values", "doc"},
       {"Vertical", "Horizontal", "Random", "Perlin", "Rotate", "Circular", "Zoom"}},
      {"LightNode", "color", "color", {"name", "kind", "owner", "default", "doc"}, {}},
      {"ParallaxNode", "texturePath", "string", {"name", "kind", "owner", "default", "doc"}, {}},
  };
  for (const Expect& e : expects) {
    const JsonValue* p = Prop(e.type, e.name);
    ASSERT_NE(p, nullptr) << e.type << "." << e.name;
    EXPECT_EQ(keys_of(p), e.keys) << e.type << "." << e.name;
    EXPECT_EQ(Json_Get(p, "kind")->String(), e.kind) << e.type << "." << e.name;
    // Every row here is a field of the kind itself, so owner equals the kind's type name.
    EXPECT_EQ(Json_Get(p, "owner")->String(), e.type) << e.type << "." << e.name;
    EXPECT_EQ(strings_of(Json_Get(p, "values")), e.values) << e.type << "." << e.name;
    // The key lists already fix where "runtime" appears; when present it must be the boolean true.
    if (const JsonValue* runtime = Json_Get(p, "runtime")) {
      EXPECT_TRUE(runtime->kind == JsonKind::Bool && runtime->boolean) << e.type << "." << e.name;
    }
  }
  // Defaults are in scene-file form: a colour as "#rrggbbaa", a bit set as its members.
  EXPECT_EQ(Json_Get(Prop("LightNode", "color"), "default")->String().size(), 9u);
  EXPECT_EQ(Json_Get(Prop("CameraNode", "shakeTypes"), "default")->kind, JsonKind::Array);
}

TEST_F(DocsDumpFile, OnlyTheDrawableKindsHaveAnOrigin) {
  std::set<std::string_view> withOrigin;
  for (const JsonValue& node : *Json_Get(root, "nodes")) {
    bool has = false;
    // Every kind must carry a boolean hasOrigin. The set then has to be exactly these six.
    ASSERT_TRUE(Json_GetBool(&node, "hasOrigin", &has));
    if (has) withOrigin.insert(Json_Get(&node, "type")->String());
  }
  EXPECT_EQ(withOrigin, (std::set<std::string_view>{"TextureNode", "NineSliceNode", "TextNode", "AsepriteNode",
                                                    "FrameAnimationNode", "AnimationPlayerNode"}));
}

TEST(DocsDump, KindWithoutCatalogueRowIsWrittenWithFallbacksAndFails) {
  std::vector<Node_Catalog_Entry> catalog;
  for (const Node_Catalog_Entry& entry : NODE_CATALOG) {
    // The catalogue minus TextureNode's row, so that kind is dumped without a catalogue entry.
    if (entry.typeName != "TextureNode") catalog.push_back(entry);
  }
  TempDir dir;
  const Dump d = run_dump(dir / "docs.json", catalog);
  EXPECT_EQ(d.status, 1);
  EXPECT_EQ(count_of(d.err, "[docs] TextureNode has no Add Node catalog entry\n"), 1) << d.err;
  // The second count, without the kind's name, shows that no other kind was reported.
  EXPECT_EQ(count_of(d.err, "has no Add Node catalog entry"), 1) << d.err;
  // A missing row still produces a file and the count line; only the exit status turns to 1.
  EXPECT_EQ(d.out, "[docs] 60 node types -> " + (dir / "docs.json") + "\n");
  ASSERT_TRUE(d.written);
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* root = Json_Parse(d.text, &memory);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Json_Get(root, "nodes")->Length(), NODE_TYPE_COUNT);
  const JsonValue* sprite = find_by(Json_Get(root, "nodes"), "type", "TextureNode");
  ASSERT_NE(sprite, nullptr);
  // Fallbacks: the type name as its name, category "Other", an empty description. Properties and
  // hasOrigin are still written.
  EXPECT_EQ(Json_Get(sprite, "name")->String(), "TextureNode");
  EXPECT_EQ(Json_Get(sprite, "category")->String(), "Other");
  EXPECT_EQ(Json_Get(sprite, "description")->String(), "");
  EXPECT_GT(Json_Get(sprite, "properties")->Length(), 0u);
  bool hasOrigin = false;
  EXPECT_TRUE(Json_GetBool(sprite, "hasOrigin", &hasOrigin) && hasOrigin);
}

TEST(DocsDump, UnwritableTargetFailsWithOneLineAndWritesNothing) {
  TempDir dir;
  dir.Write("folder/keep", "good");  // what is at the target stays as it was
  // Two targets that cannot be written: a file inside a missing directory, and a path that is an
  // existing directory.
  const std::string cases[] = {dir / "missing/docs.json", dir / "folder"};
  for (const std::string& path : cases) {
    const Dump d = run_dump(path);
    EXPECT_EQ(d.status, 1) << path;
    const std::string prefix = "[docs] cannot write " + path + ": ";
    const size_t at = d.err.find(prefix);
    ASSERT_NE(at, std::string::npos) << d.err;
    // The first newline after the message is the last character of stderr, so the message is one
    // line and nothing follows it.
    EXPECT_EQ(d.err.find('\n', at), d.err.size() - 1) << "one line, the last: " << d.err;
    // At least one character of reason plus the newline must follow the prefix.
    EXPECT_GT(d.err.size(), at + prefix.size() + 1) << "the reason follows";
    EXPECT_EQ(d.out.find("[docs]"), std::string::npos) << d.out;
    EXPECT_FALSE(d.written) << path;
    // No sibling ".tmp" file may be left at the target.
    EXPECT_FALSE(Path_Exists(path + ".tmp")) << path;
  }
  std::string kept;
  // The directory used as a target keeps its contents, and the missing directory is not created.
  EXPECT_TRUE(File_ReadAll(dir / "folder/keep", &kept) && kept == "good");
  EXPECT_FALSE(Path_Exists(dir / "missing"));
}

TEST(DocsWriteProps, OneObjectPerLineAtTheWritersDepth) {
  float ranged = 1.5f;
  bool flag = true;
  Node_Property number;
  number.name = "say \"hi\"";
  number.kind = Property_Kind::Float;
  number.ptr = &ranged;
  number.typeInfo = &TypeOf<float>();
  number.min = 0;
  number.max = 1280;
  number.hasRange = true;
  // noSave is what produces "runtime": true in the expected text. The quotes in the name have to
  // come out escaped.
  number.noSave = true;
  number.ownerType = "Own";
  Node_Property boolean;
  boolean.name = "on";
  boolean.kind = Property_Kind::Bool;
  boolean.ptr = &flag;
  boolean.typeInfo = &TypeOf<bool>();
  boolean.ownerType = "Own";

  Json_Writer w;
  w.depth = 1;
  const Node_Property both[] = {number, boolean};
  docs_write_props(&w, both);
  // At writer depth 1, items are indented four spaces and the closing bracket two. The opening
  // bracket goes at the writer's current position, and a property with no range writes no min, max
  // or runtime.
  EXPECT_EQ(w.builder,
            "[\n"
            "    {\"name\": \"say \\\"hi\\\"\", \"kind\": \"number\", \"owner\": \"Own\", \"default\": 1.5, \"min\": 0, "
            "\"max\": 1280, \"runtime\": true, \"doc\": \"\"},\n"
            "    {\"name\": \"on\", \"kind\": \"boolean\", \"owner\": \"Own\", \"default\": true, \"doc\": \"\"}\n"
            "  ]");
  // The depth comes back unchanged, so the caller continues at its own level.
  EXPECT_EQ(w.depth, 1);

  Json_Writer empty;
  empty.depth = 3;
  docs_write_props(&empty, {});
  // An empty list writes an inline "[]" with no newlines, whatever the depth.
  EXPECT_EQ(empty.builder, "[]");
  EXPECT_EQ(empty.depth, 3);
}

// --- The flag --------------------------------------------------------------------

namespace {

struct Process {
  // Stays -1 also when the child could not be started, since run_editor then returns before
  // setting it.
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out, err;
};

// Runs the editor to its end without a display, in `dir` as its home and
// working directory, standard output and error kept apart.
Process run_editor(const TempDir& dir, const std::vector<std::string>& args) {
  Editor_Child child;
  child.errFile = dir / "stderr.txt";
  Process p;
  // A start failure returns the default Process: status -1 and no output.
  if (!child.start(args, dir.path(), {"DISPLAY"})) return p;
  p.status = child.quit_when_done();
  p.out = child.text;
  // Standard error went to its own file, so it is read from there and stdout stays clean for exact
  // comparison.
  p.err = ReadText(child.errFile);
  return p;
}

}  // namespace

TEST(DocsDumpCommandLine, WritesTheFileWithoutAWindowAndExitsZero) {
  TempDir dir;
  const std::string path = dir / "out/docs.json";
  std::filesystem::create_directories(dir / "out");
  // The project path does not exist, and the dump still exits 0 without needing a window.
  const Process p = run_editor(dir, {"--hidden", "--dump-docs", path, "--project", "/nonexistent"});
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.out, "[docs] 60 node types -> " + path + "\n");
  std::string text;
  ASSERT_TRUE(File_ReadAll(path, &text));
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* root = Json_Parse(text, &memory);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Json_Get(root, "nodes")->Length(), NODE_TYPE_COUNT);
  // Nothing of the editor's start-up ran: no settings were written.
  EXPECT_FALSE(Path_Exists(dir / ".config"));
  EXPECT_FALSE(Path_Exists(dir / ".editor_settings.ini"));
}

TEST(DocsDumpCommandLine, UnwritableTargetExitsOneWithTheMessage) {
  TempDir dir;
  const std::string path = dir / "missing/docs.json";
  // Without --hidden, an unwritable target still ends the run with status 1, the message on stderr
  // and empty stdout.
  const Process p = run_editor(dir, {"--dump-docs", path});
  EXPECT_EQ(p.status, 1);
  EXPECT_NE(p.err.find("[docs] cannot write " + path + ": "), std::string::npos) << p.err;
  EXPECT_EQ(p.out, "");
  EXPECT_FALSE(Path_Exists(path));
}

TEST(DocsDumpCommandLine, WithoutAFileTheEditorStartsNormally) {
  // The flag comes last with no value, so it is ignored and the editor starts, prints its
  // initialized line, quits with 0 and never prints "[docs]".
  if (!Has_Display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  TempDir dir;
  Editor_Child child;
  ASSERT_TRUE(child.start({"--hidden", "--project", "/nonexistent", "--dump-docs"}, dir.path()));
  EXPECT_TRUE(child.wait_for("Tovek GUI Editor initialized")) << child.text;
  EXPECT_EQ(child.quit(), 0);
  EXPECT_EQ(child.text.find("[docs]"), std::string::npos) << child.text;
}
