/*
 * Builds a Skeleton_Data from Spine JSON and its text atlas. Skeleton_LoadSpine reads sections in
 * an order where later ones depend on earlier ones: bones and slots fill the Names index that
 * skins, IK and animations resolve names through, and the atlas pages are loaded before skins so
 * attachments can take their textures. Positions, rotations and shears have their y or angle
 * negated to go from Spine's y-up space into the model's y-down space. Any arena exhaustion throws
 * std::bad_alloc, which Skeleton_LoadSpine catches to destroy the partly built model and fail;
 * working lists live in the temp allocator and only final copies go into the model's arena.
 */
#include "engine/skeleton/spine_reader.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "engine/base/arena.h"
#include "engine/base/json.h"
#include "engine/core/game.h"
#include "engine/skeleton/skeleton_read.h"
#include "engine/skeleton/spine_atlas.h"

using namespace skel_read;

namespace {

// Files without a version read as "4.0"; any version not starting with "3." counts as version 4,
// so "3.8.99" gives false and "4.1" or "" gives true.
bool spine4_flag(const JsonValue* root) {
  std::string_view version = "4.0";
  if (auto spine = text(object_or_null(Json_Get(root, "skeleton")), "spine")) version = *spine;
  return !(version.size() >= 2 && version[0] == '3' && version[1] == '.');
}

// --- Bones, slots and IK.

void read_bones(Skeleton_Data* data, Names* names, const JsonValue* root) {
  const JsonValue* bones = Json_Get(root, "bones");
  if (!bones || bones->kind != JsonKind::Array) return;
  data->bones = new_array<Skel_Bone>(data, bones->Length());
  for (size_t i = 0; i < data->bones.size(); ++i) {
    const JsonValue* item = &bones->Items()[i];
    Skel_Bone& bone = data->bones[i];
    bone.name = copy_text(data, text(item, "name").value_or(""));
    auto parent = text(item, "parent");
    // The parent is searched only among the bones before this one, so a parent listed after its
    // child, or an unknown name, leaves the bone a root (-1); adding the name afterwards keeps a
    // bone from being its own parent.
    bone.parent = parent ? names->bones.Find(*parent, i) : -1;
    names->bones.Add(bone.name, static_cast<int64_t>(i));
    bone.x = number(item, "x", 0);
    bone.y = -number(item, "y", 0);
    bone.rotation = -number(item, "rotation", 0);
    bone.scaleX = number(item, "scaleX", 1);
    bone.scaleY = number(item, "scaleY", 1);
    bone.shearX = -number(item, "shearX", 0);
    bone.shearY = -number(item, "shearY", 0);
    bone.length = number(item, "length", 0);
    // A newer "inherit" member overrides the older "transform"; without either the mode is
    // "normal".
    std::string_view mode = text(item, "transform").value_or("normal");
    if (auto inherit = text(item, "inherit")) mode = *inherit;
    // Rotation is dropped for "onlyTranslation" and "noRotationOrReflection"; scale is dropped for
    // "onlyTranslation", "noScale" and "noScaleOrReflection".
    bone.inheritRotation = !(mode == "onlyTranslation" || mode == "noRotationOrReflection");
    bone.inheritScale = !(mode == "onlyTranslation" || mode == "noScale" || mode == "noScaleOrReflection");
  }
}

void read_slots(Skeleton_Data* data, Names* names, const JsonValue* root) {
  const JsonValue* slots = Json_Get(root, "slots");
  if (!slots || slots->kind != JsonKind::Array) return;
  data->slots = new_array<Skel_Slot>(data, slots->Length());
  for (size_t i = 0; i < data->slots.size(); ++i) {
    const JsonValue* item = &slots->Items()[i];
    Skel_Slot& slot = data->slots[i];
    slot.name = copy_text(data, text(item, "name").value_or(""));
    names->slots.Add(slot.name, static_cast<int64_t>(i));
    auto bone = text(item, "bone");
    // An unknown or missing bone name attaches the slot to bone 0.
    slot.bone = bone ? std::max<int64_t>(names->bones.Find(*bone), 0) : 0;
    slot.color = hex_color(text(item, "color").value_or("ffffffff"));
    slot.attachment = copy_text(data, text(item, "attachment").value_or(""));
    slot.additive = text(item, "blend").value_or("") == "additive";
  }
}

void read_ik(Skeleton_Data* data, const Names& names, const JsonValue* root) {
  const JsonValue* list = Json_Get(root, "ik");
  if (!list || list->kind != JsonKind::Array) return;
  data->ik = new_array<Skel_IK>(data, list->Length());
  for (size_t i = 0; i < data->ik.size(); ++i) {
    const JsonValue* item = &list->Items()[i];
    Skel_IK& ik = data->ik[i];
    ik.name = copy_text(data, text(item, "name").value_or(""));
    const JsonValue* bones = Json_Get(item, "bones");
    if (bones && bones->kind == JsonKind::Array) {
      ik.bones = new_array<int64_t>(data, bones->Length());
      for (size_t b = 0; b < ik.bones.size(); ++b) {
        // Bone names that are not found are stored as -1.
        ik.bones[b] = names.bones.Find(bones->Items()[b].String());
      }
    }
    auto target = text(item, "target");
    ik.target = target ? names.bones.Find(*target) : -1;
    ik.mix = number(item, "mix", 1);
    // Spine bends positive in its y-up space; the model is y-down.
    const JsonValue* bend = Json_Get(item, "bendPositive");
    // The stored flag is the file's flag inverted; a missing flag reads as Spine's default true
    // and is stored as false.
    ik.bendPositive = bend && bend->kind == JsonKind::Bool && !bend->boolean;
  }
}

// --- Skins and attachments.

struct LinkedMesh {
  // Index of the skin that will own the copied mesh.
  size_t skin;
  uint32_t slot;
  std::string_view key;
  std::string_view parent;
  std::string_view atlasName;
};

void take_image(Skel_AttachmentImage* image, const Skel_Atlas& atlas, const Skel_AtlasRegion& region) {
  // A region whose page has no texture entry gets a null texture.
  image->texture = atlas.textures.size() > static_cast<size_t>(region.page) ? atlas.textures[region.page] : nullptr;
  // The uv array holds the region's page area as x, y, width and height, taken as read from the
  // atlas.
  image->uv[0] = region.x, image->uv[1] = region.y, image->uv[2] = region.width, image->uv[3] = region.height;
  image->rotated = region.rotated;
}

Skel_Mesh read_mesh(Skeleton_Data* data, const JsonValue* item) {
  Skel_Mesh mesh;
  const JsonValue* uvs = Json_Get(item, "uvs");
  // One uv vertex per pair of numbers; an odd trailing value is ignored.
  size_t n = uvs && uvs->kind == JsonKind::Array ? uvs->Length() / 2 : 0;
  mesh.uvs = new_array<Skel_Vec2>(data, n);
  for (size_t i = 0; i < n; ++i) {
    const JsonValue* u = &uvs->Items()[2 * i];
    mesh.uvs[i] = {u[0].IsNumber() ? static_cast<float>(u[0].number) : 0,
                   u[1].IsNumber() ? static_cast<float>(u[1].number) : 0};
  }
  mesh.triangles = read_triangles(data, Json_Get(item, "triangles"), n);
  const JsonValue* vertices = Json_Get(item, "vertices");
  size_t length = vertices && vertices->kind == JsonKind::Array ? vertices->Length() : 0;
  const JsonValue* v = length ? vertices->Items() : nullptr;
  auto at = [&](size_t i) { return v[i].IsNumber() ? v[i].number : 0.0; };
  // Exactly two numbers per uv vertex means the mesh is unweighted; any other length is read as
  // weighted data, where each vertex is a bone count followed by that many groups of bone, x, y
  // and weight.
  if (length == 2 * n) {
    mesh.vertices = new_array<Skel_Vec2>(data, n);
    for (size_t i = 0; i < n; ++i) mesh.vertices[i] = {static_cast<float>(at(2 * i)), -static_cast<float>(at(2 * i + 1))};
    return mesh;
  }
  mesh.bonesOf = new_array<std::span<int64_t>>(data, n);
  mesh.offsets = new_array<std::span<Skel_Vec2>>(data, n);
  mesh.weights = new_array<std::span<float>>(data, n);
  // Bone indices are clamped to the last bone, or to 0 when there are no bones.
  int64_t lastBone = std::max<int64_t>(static_cast<int64_t>(data->bones.size()) - 1, 0);
  size_t pos = 0;
  // Reading stops when the numbers run out; vertices not reached keep empty bone, offset and
  // weight arrays.
  for (size_t vertex = 0; vertex < n && pos < length; ++vertex) {
    // The count from the file cannot ask for more groups than are left.
    size_t count = weighted_bone_count(at(pos), (length - pos - 1) / 4);
    pos += 1;
    mesh.bonesOf[vertex] = new_array<int64_t>(data, count);
    mesh.offsets[vertex] = new_array<Skel_Vec2>(data, count);
    mesh.weights[vertex] = new_array<float>(data, count);
    for (size_t k = 0; k < count; ++k, pos += 4) {
      mesh.bonesOf[vertex][k] = std::clamp<int64_t>(truncated(at(pos), -1, 1e15), 0, lastBone);
      mesh.offsets[vertex][k] = {static_cast<float>(at(pos + 1)), -static_cast<float>(at(pos + 2))};
      mesh.weights[vertex][k] = static_cast<float>(at(pos + 3));
    }
  }
  return mesh;
}

void add_skin(Skeleton_Data* data, const Names& names, std::pmr::vector<Skel_Skin>* skins, std::string_view name,
              const JsonValue* attachments, const Skel_Atlas& atlas, std::pmr::vector<LinkedMesh>* linked) {
  // Each skin gets its own attachment table in the model's arena.
  Skel_Skin skin{copy_text(data, name), new_table(data)};
  for (uint32_t m = 0; attachments && m < attachments->Length(); ++m) {
    const JsonMember& entry = attachments->Members()[m];
    // Attachments under slot names that are not found, or not written as objects, are skipped.
    int64_t slot = names.slots.Find(entry.key);
    if (slot < 0 || entry.value.kind != JsonKind::Object) continue;
    for (uint32_t a = 0; a < entry.value.Length(); ++a) {
      const JsonMember& attachment = entry.value.Members()[a];
      const JsonValue* item = object_or_null(&attachment.value);
      std::string_view type = text(item, "type").value_or("region");
      std::string_view atlasName = attachment.key;
      // The atlas region name is taken from "path", then from "name", then from the attachment's
      // own key.
      if (auto path = text(item, "path")) atlasName = *path;
      else if (auto named = text(item, "name")) atlasName = *named;
      uint32_t slotIndex = static_cast<uint32_t>(slot);
      if (type == "linkedmesh") {
        // Linked meshes wait until every skin is read, as their parent may be in a later skin;
        // skins->size() is the index this skin gets once it is pushed.
        linked->push_back({skins->size(), slotIndex, attachment.key, text(item, "parent").value_or(""), atlasName});
        continue;
      }
      const Skel_AtlasRegion* region = atlas.Usable(atlasName);
      // Attachments whose region is not usable, and attachments of any type besides region and
      // mesh, are dropped.
      if (!region || (type != "region" && type != "mesh")) continue;
      // The key joins slot index and attachment name and is kept in the model's memory, since the
      // table outlives loading.
      std::string_view key = skel_attach_key(slotIndex, attachment.key, &data->memory);
      if (type == "region") {
        Skel_Region out;
        take_image(&out, atlas, *region);
        out.x = number(item, "x", 0);
        out.y = -number(item, "y", 0);
        out.rotation = -number(item, "rotation", 0);
        out.scaleX = number(item, "scaleX", 1);
        out.scaleY = number(item, "scaleY", 1);
        // Width and height default to the region's size, already upright for rotated regions.
        out.width = number(item, "width", region->width);
        out.height = number(item, "height", region->height);
        (*skin.attachments)[key] = out;
      } else {
        Skel_Mesh out = read_mesh(data, item);
        take_image(&out, atlas, *region);
        (*skin.attachments)[key] = out;
      }
    }
  }
  // A skin is added even when none of its attachments were kept.
  skins->push_back(skin);
}

void read_skins(Skeleton_Data* data, const Names& names, const JsonValue* root, const Skel_Atlas& atlas) {
  std::pmr::vector<Skel_Skin> skins(Temp_Allocator());
  std::pmr::vector<LinkedMesh> linked(Temp_Allocator());
  const JsonValue* section = Json_Get(root, "skins");
  if (section && section->kind == JsonKind::Array) {
    for (const JsonValue& item : *section) {
      // In the array form each skin names itself; an unnamed skin is called "default".
      add_skin(data, names, &skins, text(&item, "name").value_or("default"), object_or_null(Json_Get(&item, "attachments")),
               atlas, &linked);
    }
  } else if (section && section->kind == JsonKind::Object) {
    // "default" first, then the others in file order: the first skin is the
    // fallback of drawing.
    if (const JsonValue* fallback = object_or_null(Json_Get(section, "default"))) {
      add_skin(data, names, &skins, "default", fallback, atlas, &linked);
    }
    for (uint32_t i = 0; i < section->Length(); ++i) {
      const JsonMember& entry = section->Members()[i];
      if (entry.key == "default") continue;
      add_skin(data, names, &skins, entry.key, object_or_null(&entry.value), atlas, &linked);
    }
  }
  for (const LinkedMesh& mesh : linked) {
    // The parent key uses the linked mesh's own slot, and lives only for this lookup.
    std::string_view parentKey = skel_attach_key(mesh.slot, mesh.parent, Temp_Allocator());
    const Skel_Mesh* parent = nullptr;
    // Skins are searched in order, default first; the first skin holding the key decides, and if
    // that attachment is not a mesh the linked mesh is dropped.
    for (const Skel_Skin& skin : skins) {
      auto found = skin.attachments->find(parentKey);
      if (found == skin.attachments->end()) continue;
      parent = std::get_if<Skel_Mesh>(&found->second);
      break;
    }
    if (!parent) continue;
    Skel_Mesh copy = *parent;
    // The copy takes its own region when its atlas name is usable; otherwise it keeps the parent's
    // image.
    if (const Skel_AtlasRegion* region = atlas.Usable(mesh.atlasName)) take_image(&copy, atlas, *region);
    (*skins[mesh.skin].attachments)[skel_attach_key(mesh.slot, mesh.key, &data->memory)] = copy;
  }
  data->skins = to_arena(data, skins);
}

// --- Animations.

// The members of an animation key, found in one pass over the key (a
// repeated member: the last one wins, as with Json_Get): keys are the bulk of
// a large file.
struct KeyMembers {
  const JsonValue *time = nullptr, *value = nullptr, *angle = nullptr, *x = nullptr, *y = nullptr, *name = nullptr,
                  *rgba = nullptr, *color = nullptr, *curve = nullptr, *c2 = nullptr, *c3 = nullptr, *c4 = nullptr;

  explicit KeyMembers(const JsonValue* key) {
    if (!key || key->kind != JsonKind::Object) return;
    for (uint32_t i = 0; i < key->count; ++i) {
      const JsonMember& m = key->Members()[i];
      const std::string_view k = m.key;
      const JsonValue** slot = nullptr;
      // Members are sorted by key length first so each key is compared against at most four names.
      switch (k.size()) {
        case 1: slot = k[0] == 'x' ? &x : k[0] == 'y' ? &y : nullptr; break;
        case 2: slot = k == "c2" ? &c2 : k == "c3" ? &c3 : k == "c4" ? &c4 : nullptr; break;
        case 4: slot = k == "time" ? &time : k == "name" ? &name : k == "rgba" ? &rgba : nullptr; break;
        case 5: slot = k == "value" ? &value : k == "angle" ? &angle : k == "color" ? &color : k == "curve" ? &curve : nullptr; break;
        default: break;
      }
      if (slot) *slot = &m.value;
    }
  }
  static float number(const JsonValue* v, float fallback) { return v && v->IsNumber() ? static_cast<float>(v->number) : fallback; }
  static std::optional<std::string_view> text(const JsonValue* v) {
    if (v && v->kind == JsonKind::String) return v->String();
    return std::nullopt;
  }
  // A rotation key's angle: "value", or "angle" as older files write it.
  float rotation() const { return value && value->IsNumber() ? static_cast<float>(value->number) : number(angle, 0); }
};

// The span's start or end value that a version 4 curve is drawn against.
float curve_value(const KeyMembers& key, Skel_Timeline_Kind kind, bool end) {
  // Translate and shear use only x and scale only x with default 1; attachment and color spans run
  // from 0 to 1.
  switch (kind) {
    case Skel_Timeline_Kind::Rotate: return key.rotation();
    case Skel_Timeline_Kind::Translate:
    case Skel_Timeline_Kind::Shear: return KeyMembers::number(key.x, 0);
    case Skel_Timeline_Kind::Scale: return KeyMembers::number(key.x, 1);
    case Skel_Timeline_Kind::Attachment:
    case Skel_Timeline_Kind::Color: return end ? 1 : 0;
  }
  return 0;
}

std::span<Skel_Key> spine_keys(Skeleton_Data* data, const JsonValue* list, Skel_Timeline_Kind kind, bool spine4) {
  if (!list || list->kind != JsonKind::Array) return {};
  std::span<Skel_Key> keys = new_array<Skel_Key>(data, list->Length());
  for (size_t i = 0; i < keys.size(); ++i) {
    const KeyMembers item(&list->Items()[i]);
    Skel_Key& key = keys[i];
    key.time = KeyMembers::number(item.time, 0);
    switch (kind) {
      // Rotations are negated for the y-down model, as in read_bones.
      case Skel_Timeline_Kind::Rotate: key.v[0] = -item.rotation(); break;
      case Skel_Timeline_Kind::Translate:
        key.v[0] = KeyMembers::number(item.x, 0);
        key.v[1] = -KeyMembers::number(item.y, 0);
        break;
      case Skel_Timeline_Kind::Scale:
        key.v[0] = KeyMembers::number(item.x, 1);
        key.v[1] = KeyMembers::number(item.y, 1);
        break;
      case Skel_Timeline_Kind::Shear:
        key.v[0] = -KeyMembers::number(item.x, 0);
        key.v[1] = -KeyMembers::number(item.y, 0);
        break;
      case Skel_Timeline_Kind::Attachment: key.name = copy_text(data, KeyMembers::text(item.name).value_or("")); break;
      case Skel_Timeline_Kind::Color: {
        std::string_view color = KeyMembers::text(item.rgba).value_or("ffffffff");
        // "color" overrides "rgba" when both are strings; without either the key is opaque white.
        if (auto other = KeyMembers::text(item.color)) color = *other;
        Skel_Color c = hex_color(color);
        std::copy(c.begin(), c.end(), key.v);
        break;
      }
    }
    // Breaking here skips the curve of the last key, since it has no span after it.
    if (i + 1 == keys.size()) break;  // the last key's curve stays linear
    const JsonValue* curve = item.curve;
    if (curve && curve->String() == "stepped") {
      key.curve.kind = Skel_Curve_Kind::Stepped;
    } else if (curve && curve->IsNumber() && !spine4) {
      // Version 3.8 writes a curve as its first control value in "curve" and
      // the other three beside it, already relative to the span.
      key.curve = {Skel_Curve_Kind::Bezier,
                   {static_cast<float>(curve->number), KeyMembers::number(item.c2, 0), KeyMembers::number(item.c3, 1),
                    KeyMembers::number(item.c4, 1)}};
    } else if (curve && curve->kind == JsonKind::Array && curve->Length() >= 4) {
      float c[4];
      // Only the first four numbers of the array are read; non-numbers read as 0.
      for (int k = 0; k < 4; ++k) c[k] = curve->Items()[k].IsNumber() ? static_cast<float>(curve->Items()[k].number) : 0;
      if (!spine4) {
        key.curve = {Skel_Curve_Kind::Bezier, {c[0], c[1], c[2], c[3]}};
        // Pre-4 arrays are taken as already relative to the span.
        continue;
      }
      // Version 4 curves hold absolute times and values: bring them to the span.
      const KeyMembers next(&list->Items()[i + 1]);
      float t0 = key.time, dt = KeyMembers::number(next.time, 0) - t0;
      // A span with no positive length leaves the key's curve as it is.
      if (!(dt > 0)) continue;
      float a0 = curve_value(item, kind, false), dv = curve_value(next, kind, true) - a0;
      if (std::fabs(dv) < 0.000001f) {
        // With no value change the value controls are set to 0 and 1, and only the times are
        // scaled.
        key.curve = {Skel_Curve_Kind::Bezier, {(c[0] - t0) / dt, 0, (c[2] - t0) / dt, 1}};
      } else {
        // Example: key time 1, next time 3, values 10 and 30, controls (1.5, 15, …) give (1.5 - 1)
        // / 2 = 0.25 and (15 - 10) / 20 = 0.25.
        key.curve = {Skel_Curve_Kind::Bezier, {(c[0] - t0) / dt, (c[1] - a0) / dv, (c[2] - t0) / dt, (c[3] - a0) / dv}};
      }
    }
  }
  return keys;
}

// Each key's order lists, for each draw position, the slot drawn there. With slots 0, 1, 2 and one
// entry moving slot 0 by +2, slot 0 goes to position 2, then slots 1 and 2 fill the free positions
// in their setup order, giving [1, 2, 0].
std::span<Skel_Key> draw_order_keys(Skeleton_Data* data, const Names& names, const JsonValue* list) {
  if (!list || list->kind != JsonKind::Array) return {};
  std::span<Skel_Key> keys = new_array<Skel_Key>(data, list->Length());
  int64_t slots = static_cast<int64_t>(data->slots.size());
  std::pmr::vector<int64_t> unmoved(Temp_Allocator());
  for (size_t i = 0; i < keys.size(); ++i) {
    const JsonValue* item = object_or_null(&list->Items()[i]);
    keys[i].time = number(item, "time", 0);
    const JsonValue* offsets = Json_Get(item, "offsets");
    // A key without offsets, or a skeleton without slots, keeps only its time and an empty order.
    if (!offsets || offsets->kind != JsonKind::Array || slots == 0) continue;
    std::span<int64_t> order = new_array<int64_t>(data, static_cast<size_t>(slots));
    std::fill(order.begin(), order.end(), -1);
    unmoved.clear();
    int64_t r = 0;
    for (const JsonValue& entry : *offsets) {
      int64_t slot = names.slots.Find(text(&entry, "slot").value_or(""));
      // Entries must name slots in increasing order; one that does not is ignored.
      if (slot < r) continue;
      while (r < slot) unmoved.push_back(r++);
      // The target position is the slot's index plus its offset, truncated and clamped to a wide
      // range.
      int64_t p = r + truncated(number(&entry, "offset", 0), -1e12, 1e12);
      // Positions outside the slots are not filled, which leaves a hole that later empties the
      // whole order.
      if (p >= 0 && p < slots) order[p] = r;
      ++r;
    }
    while (r < slots) unmoved.push_back(r++);
    size_t left = unmoved.size();
    // Filling from the back with the unmoved slots taken from the back keeps them in their setup
    // order.
    for (int64_t k = slots - 1; k >= 0; --k) {
      if (order[k] == -1 && left > 0) order[k] = unmoved[--left];
    }
    // Offsets that collide leave holes no slot fills: such a key shows the
    // setup order rather than an index outside the slots.
    if (std::find(order.begin(), order.end(), -1) != order.end()) order = {};
    keys[i].order = order;
  }
  return keys;
}

std::span<Skel_Key> event_keys(Skeleton_Data* data, const JsonValue* list, const JsonValue* definitions) {
  if (!list || list->kind != JsonKind::Array) return {};
  std::span<Skel_Key> keys = new_array<Skel_Key>(data, list->Length());
  for (size_t i = 0; i < keys.size(); ++i) {
    const JsonValue* item = object_or_null(&list->Items()[i]);
    Skel_Key& key = keys[i];
    std::string_view name = text(item, "name").value_or("");
    // An event key's int, float and string fall back to the event's definition in the root
    // "events", then to 0 or "".
    const JsonValue* definition = object_or_null(Json_Get(definitions, name));
    key.name = copy_text(data, name);
    key.time = number(item, "time", 0);
    const JsonValue* whole = Json_Get(item, "int");
    if (!whole || !whole->IsNumber()) whole = Json_Get(definition, "int");
    // The int is clamped to the 32-bit range; with no number in either place, ivalue is not set.
    if (whole && whole->IsNumber()) key.ivalue = static_cast<int32_t>(truncated(whole->number, -2147483648.0, 2147483647.0));
    key.fvalue = number(item, "float", number(definition, "float", 0));
    key.svalue = copy_text(data, text(item, "string").value_or(text(definition, "string").value_or("")));
  }
  return keys;
}

void read_animations(Skeleton_Data* data, const Names& names, const JsonValue* section, const JsonValue* events,
                     bool spine4) {
  std::pmr::vector<Skel_Animation> animations(Temp_Allocator());
  std::pmr::vector<Skel_Timeline> timelines(Temp_Allocator());
  struct Named {
    std::string_view name;
    Skel_Timeline_Kind kind;
  };
  static constexpr Named BONE_TIMELINES[] = {{"rotate", Skel_Timeline_Kind::Rotate},
                                             {"translate", Skel_Timeline_Kind::Translate},
                                             {"scale", Skel_Timeline_Kind::Scale},
                                             {"shear", Skel_Timeline_Kind::Shear}};
  static constexpr Named SLOT_TIMELINES[] = {{"attachment", Skel_Timeline_Kind::Attachment},
                                             {"color", Skel_Timeline_Kind::Color},
                                             {"rgba", Skel_Timeline_Kind::Color}};
  // Timelines of one section ("bones" or "slots"), targets found by `find`.
  auto read_targets = [&](const JsonValue* anim, std::string_view sectionName, std::span<const Named> kinds,
                          auto find) {
    const JsonValue* targets = Json_Get(anim, sectionName);
    // Targets are read only when written as an object of name to timelines.
    for (uint32_t t = 0; targets && targets->kind == JsonKind::Object && t < targets->Length(); ++t) {
      const JsonMember& entry = targets->Members()[t];
      int64_t target = find(entry.key);
      // Timelines of unknown bones or slots are skipped.
      if (target < 0 || entry.value.kind != JsonKind::Object) continue;
      for (uint32_t l = 0; l < entry.value.Length(); ++l) {
        const JsonMember& line = entry.value.Members()[l];
        for (const Named& named : kinds) {
          if (line.key != named.name) continue;
          // Both "color" and "rgba" lines make a Color timeline; each matching line adds its own
          // timeline.
          timelines.push_back({named.kind, target, spine_keys(data, &line.value, named.kind, spine4)});
        }
      }
    }
  };
  for (uint32_t i = 0; i < section->Length(); ++i) {
    const JsonMember& entry = section->Members()[i];
    const JsonValue* anim = object_or_null(&entry.value);
    Skel_Animation out;
    out.name = copy_text(data, entry.key);
    // The timeline buffer is reused for each animation and copied into the arena afterwards.
    timelines.clear();
    read_targets(anim, "bones", BONE_TIMELINES, [&](std::string_view name) { return names.bones.Find(name); });
    read_targets(anim, "slots", SLOT_TIMELINES, [&](std::string_view name) { return names.slots.Find(name); });
    out.timelines = to_arena(data, timelines);
    out.drawOrder = draw_order_keys(data, names, Json_Get(anim, "drawOrder"));
    out.events = event_keys(data, Json_Get(anim, "events"), events);
    // Duration is the latest key time over all timelines, draw order keys and events, and 0 when
    // there are none.
    float duration = 0;
    for (const Skel_Timeline& timeline : out.timelines) {
      for (const Skel_Key& key : timeline.keys) duration = std::max(duration, key.time);
    }
    for (const Skel_Key& key : out.drawOrder) duration = std::max(duration, key.time);
    for (const Skel_Key& key : out.events) duration = std::max(duration, key.time);
    out.duration = duration;
    animations.push_back(out);
  }
  // The stable sort orders animations by name and keeps equal names in file order.
  std::stable_sort(animations.begin(), animations.end(),
                   [](const Skel_Animation& a, const Skel_Animation& b) { return a.name < b.name; });
  data->animations = to_arena(data, animations);
}

}  // namespace

// Channels are read as pairs of hex digits in R, G, B, A order; channels the text does not reach
// stay 1, so "ff0000" gives {1, 0, 0, 1}.
Skel_Color hex_color(std::string_view text) {
  Skel_Color color{1, 1, 1, 1};
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t channel = 0; channel < 4 && 2 * channel + 2 <= text.size(); ++channel) {
    int high = digit(text[2 * channel]), low = digit(text[2 * channel + 1]);
    // A bad first digit makes the channel 0; a bad second digit keeps the first digit alone, so
    // "fz" gives 15 / 255.
    int value = high < 0 ? 0 : (low < 0 ? high : high * 16 + low);
    color[channel] = static_cast<float>(value) / 255.0f;
  }
  return color;
}

bool Skeleton_LoadSpine(std::string_view json, std::string_view atlasText, const Skel_LoadContext& context,
                        Skeleton_Data** out) {
  *out = nullptr;
  // Empty JSON is not parsed and fails at once, as does a root that is not an object.
  const JsonValue* root = json.empty() ? nullptr : Json_Parse(json, Temp_Allocator(), nullptr);
  if (!root || root->kind != JsonKind::Object) return false;
  Skeleton_Data* data = Skeleton_DataCreate();
  if (!data) return false;
  try {
    bool spine4 = spine4_flag(root);
    Names names;
    read_bones(data, &names, root);
    read_slots(data, &names, root);
    Skel_Atlas atlas(Temp_Allocator());
    Skel_ReadAtlas(atlasText, &atlas);
    // Pages load before skins so that take_image finds their textures.
    Skel_LoadAtlasPages(&atlas, context.game, context.atlasFolder, data);
    read_skins(data, names, root, atlas);
    read_ik(data, names, root);
    const JsonValue* events = object_or_null(Json_Get(root, "events"));
    const JsonValue* animations = object_or_null(Json_Get(root, "animations"));
    // Animations are read only when the root holds them as an object.
    if (animations) read_animations(data, names, animations, events, spine4);
  } catch (const std::bad_alloc&) {
    // Destroying with the resource manager also releases the page textures already handed to the
    // model.
    Skeleton_DataDestroy(data, context.game ? &context.game->resourceManager : nullptr);
    return false;
  }
  *out = data;
  return true;
}
