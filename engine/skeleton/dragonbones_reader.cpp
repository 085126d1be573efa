/*
 * Reads a DragonBones skeleton JSON and its atlas JSON into Skeleton_Data.
 * Skeleton_LoadDragonBones picks one armature, and read_model fills the data in a fixed order:
 * atlas regions, bones, slots, skins, IK constraints, then animations. That order matters because
 * later steps look up names that earlier ones registered in DB_Reading. Temporary tables use
 * Temp_Allocator, while everything kept is placed in the data's own memory through new_array,
 * copy_text and to_arena. An allocation failure during reading destroys the partial data and
 * returns false.
 */
#include "engine/skeleton/dragonbones_reader.h"

#include <cmath>
#include <unordered_map>

#include "engine/core/game.h"
#include "engine/skeleton/skeleton_read.h"
#include "engine/skeleton/spine_atlas.h"

using namespace skel_read;

namespace {

// An atlas sub-texture: its rectangle on the page, whether it is stored rotated, and, for a
// trimmed image, where the kept part sits inside the original frame.
struct DB_Region {
  float x = 0, y = 0, width = 0, height = 0;
  bool rotated = false;
  float frameX = 0, frameY = 0, frameWidth = 0, frameHeight = 0;
};

struct DB_Transform {
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shear = 0;
};

// State shared across one read. It holds the bone and slot name lookups, which fill up as bones
// and slots are read; the atlas regions by name; the single atlas page; and, for each slot, the
// display names of the first skin.
struct DB_Reading {
  Skeleton_Data* data;
  Names names;
  std::pmr::unordered_map<std::string_view, DB_Region> regions{Temp_Allocator()};
  SharedTexture* page = nullptr;
  std::pmr::vector<std::pmr::vector<std::string_view>> displays{Temp_Allocator()};  // per slot, first skin
};

// Rotation is taken from skY and shear is skX minus skY; for example, skX 30 and skY 10 give
// rotation 10 and shear 20. Missing fields use the fallbacks of position 0 and scale 1.
DB_Transform transform(const JsonValue* object) {
  const JsonValue* t = object_or_null(Json_Get(object, "transform"));
  float skX = number(t, "skX", 0), skY = number(t, "skY", 0);
  return {number(t, "x", 0), number(t, "y", 0), skY, number(t, "scX", 1), number(t, "scY", 1), skX - skY};
}

bool boolean(const JsonValue* object, std::string_view key, bool fallback) {
  bool value = fallback;
  Json_GetBool(object, key, &value);
  return value;
}

// A JSON array of numbers, non-numbers and missing entries reading as 0.
float item(const JsonValue* array, size_t i, float fallback = 0) {
  if (!array || array->kind != JsonKind::Array || i >= array->Length()) return fallback;
  const JsonValue& value = array->Items()[i];
  // An entry that exists but is not a number reads as 0, not as the fallback. Only an index past
  // the end, or a value that is not an array, gives the fallback.
  return value.IsNumber() ? static_cast<float>(value.number) : 0;
}

size_t length(const JsonValue* array) { return array && array->kind == JsonKind::Array ? array->Length() : 0; }

// Missing or unparsable atlas text leaves the region table empty, so the skins add no attachments.
void read_atlas(DB_Reading* reading, std::string_view text, const Skel_LoadContext& context) {
  const JsonValue* root = text.empty() ? nullptr : Json_Parse(text, Temp_Allocator(), nullptr);
  if (!root) return;
  if (auto image = skel_read::text(root, "imagePath")) {
    reading->page = Skel_LoadPage(context.game, context.atlasFolder, *image, reading->data);
  }
  const JsonValue* list = Json_Get(root, "SubTexture");
  for (size_t i = 0; i < length(list); ++i) {
    const JsonValue* sub = &list->Items()[i];
    DB_Region region{number(sub, "x", 0), number(sub, "y", 0), number(sub, "width", 0), number(sub, "height", 0),
                     boolean(sub, "rotated", false)};
    if (Json_Get(sub, "frameWidth")) {
      region.frameX = number(sub, "frameX", 0), region.frameY = number(sub, "frameY", 0);
      region.frameWidth = number(sub, "frameWidth", 0), region.frameHeight = number(sub, "frameHeight", 0);
    }
    // For a rotated region the file's width and height are swapped; for example, width 40 and
    // height 100 become width 100 and height 40.
    if (region.rotated) std::swap(region.width, region.height);
    // A region with a duplicate name overwrites the earlier one, and a region without a name is
    // stored under the empty text.
    reading->regions[skel_read::text(sub, "name").value_or("")] = region;
  }
}

// The multipliers are percentages: aM 50 gives 0.5, and a missing channel gives 1.
Skel_Color multipliers(const JsonValue* color) {
  return {number(color, "rM", 100) / 100, number(color, "gM", 100) / 100, number(color, "bM", 100) / 100,
          number(color, "aM", 100) / 100};
}

// The uvs and the unweighted vertices are flat x,y arrays; the vertex count n is half the length
// of the uv array, and it sizes every per-vertex array.
Skel_Mesh db_mesh(Skeleton_Data* data, const JsonValue* display) {
  Skel_Mesh mesh;
  const JsonValue* uvs = Json_Get(display, "uvs");
  size_t n = length(uvs) / 2;
  mesh.uvs = new_array<Skel_Vec2>(data, n);
  for (size_t i = 0; i < n; ++i) mesh.uvs[i] = {item(uvs, 2 * i), item(uvs, 2 * i + 1)};
  mesh.triangles = read_triangles(data, Json_Get(display, "triangles"), n);
  const JsonValue* vertices = Json_Get(display, "vertices");
  const JsonValue* weights = Json_Get(display, "weights");
  // Without weights, the vertices are used exactly as the display gives them.
  if (length(weights) == 0) {
    mesh.vertices = new_array<Skel_Vec2>(data, n);
    for (size_t i = 0; i < n; ++i) mesh.vertices[i] = {item(vertices, 2 * i), item(vertices, 2 * i + 1)};
    return mesh;
  }
  const JsonValue* slotPose = Json_Get(display, "slotPose");
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  float sp[6];
  // slotPose and the bonePose entries are 2×3 matrices in the order a, b, c, d, tx, ty. Missing
  // slotPose entries fall back to the identity.
  for (size_t k = 0; k < 6; ++k) sp[k] = k < length(slotPose) ? item(slotPose, k) : identity[k];
  std::pmr::unordered_map<int64_t, std::array<float, 6>> bonePoses(Temp_Allocator());
  const JsonValue* bonePose = Json_Get(display, "bonePose");
  // bonePose comes in groups of seven numbers, a bone index followed by its matrix. An incomplete
  // last group is dropped.
  for (size_t g = 0; g + 7 <= length(bonePose); g += 7) {
    auto& pose = bonePoses[truncated(item(bonePose, g), -1e15, 1e15)];
    for (size_t k = 0; k < 6; ++k) pose[k] = item(bonePose, g + 1 + k);
  }
  mesh.bonesOf = new_array<std::span<int64_t>>(data, n);
  mesh.offsets = new_array<std::span<Skel_Vec2>>(data, n);
  mesh.weights = new_array<std::span<float>>(data, n);
  // Bone indices are clamped to the bone range, so with no bones every index becomes 0.
  int64_t lastBone = std::max<int64_t>(static_cast<int64_t>(data->bones.size()) - 1, 0);
  size_t total = length(weights), pos = 0;
  // For each vertex, weights holds a count followed by that many pairs of bone index and weight;
  // for example, 2, 3, 0.6, 5, 0.4 gives bones 3 and 5. Vertices reached after the numbers run out
  // keep their spans as created.
  for (size_t j = 0; j < n && pos < total; ++j) {
    float x = item(vertices, 2 * j), y = item(vertices, 2 * j + 1);
    // The vertex is first moved by the slot pose, before it is expressed relative to each bone.
    float px = sp[0] * x + sp[2] * y + sp[4], py = sp[1] * x + sp[3] * y + sp[5];
    // The count from the file cannot ask for more pairs than are left.
    size_t count = weighted_bone_count(item(weights, pos), (total - pos - 1) / 2);
    // Steps past the count. For example, with five numbers left starting at the count, at most (5
    // − 1) / 2 = 2 pairs were allowed.
    pos += 1;
    mesh.bonesOf[j] = new_array<int64_t>(data, count);
    mesh.offsets[j] = new_array<Skel_Vec2>(data, count);
    mesh.weights[j] = new_array<float>(data, count);
    for (size_t k = 0; k < count; ++k, pos += 2) {
      int64_t written = truncated(item(weights, pos), -1e15, 1e15);
      mesh.bonesOf[j][k] = std::clamp<int64_t>(written, 0, lastBone);
      mesh.weights[j][k] = item(weights, pos + 1);
      std::array<float, 6> pose = {1, 0, 0, 1, 0, 0};
      if (auto found = bonePoses.find(written); found != bonePoses.end()) pose = found->second;
      // The offset is the vertex in the bone's bind space: the inverse of the pose matrix applied
      // to the vertex minus the pose translation. A determinant whose magnitude is below 1e-8 is
      // replaced by 1e-8, so the division stays finite.
      float det = pose[0] * pose[3] - pose[1] * pose[2];
      if (std::fabs(det) < 1e-8f) det = 1e-8f;
      float dx = px - pose[4], dy = py - pose[5];
      mesh.offsets[j][k] = {(pose[3] * dx - pose[2] * dy) / det, (pose[0] * dy - pose[1] * dx) / det};
    }
  }
  return mesh;
}

// Makes one Skel_Skin per skin entry. Each display becomes an attachment keyed by slot index and
// display name, and it finds its atlas region by path, falling back to its name.
void read_skins(DB_Reading* reading, const JsonValue* armature) {
  Skeleton_Data* data = reading->data;
  const JsonValue* list = Json_Get(armature, "skin");
  data->skins = new_array<Skel_Skin>(data, length(list));
  for (size_t s = 0; s < data->skins.size(); ++s) {
    const JsonValue* skinJson = &list->Items()[s];
    Skel_Skin& skin = data->skins[s];
    skin.name = copy_text(data, skel_read::text(skinJson, "name").value_or("default"));
    skin.attachments = new_table(data);
    const JsonValue* slots = Json_Get(skinJson, "slot");
    for (size_t e = 0; e < length(slots); ++e) {
      const JsonValue* entry = &slots->Items()[e];
      int64_t slot = reading->names.slots.Find(skel_read::text(entry, "name").value_or(""));
      // Slot entries naming a slot the armature does not declare are skipped.
      if (slot < 0) continue;
      const JsonValue* displays = Json_Get(entry, "display");
      for (size_t d = 0; d < length(displays); ++d) {
        const JsonValue* display = &displays->Items()[d];
        std::string_view name = skel_read::text(display, "name").value_or("");
        std::string_view path = skel_read::text(display, "path").value_or(name);
        // The first skin's display names are recorded for every display, including those without a
        // region. This keeps slot displayIndex values and displayFrame keys counting the same
        // entries as the file.
        if (s == 0) reading->displays[slot].push_back(copy_text(data, name));
        auto region = reading->regions.find(path);
        // A display whose image is not in the atlas gets no attachment.
        if (region == reading->regions.end()) continue;
        const DB_Region& r = region->second;
        std::string_view type = skel_read::text(display, "type").value_or("image");
        Skel_AttachmentImage image{reading->page, {r.x, r.y, r.width, r.height}, r.rotated};
        std::string_view key = skel_attach_key(static_cast<uint32_t>(slot), name, &data->memory);
        // Only image and mesh displays become attachments; other types are ignored.
        if (type == "image") {
          DB_Transform t = transform(display);
          Skel_Region out;
          static_cast<Skel_AttachmentImage&>(out) = image;
          out.x = t.x, out.y = t.y, out.rotation = t.rotation, out.scaleX = t.scaleX, out.scaleY = t.scaleY;
          out.width = r.width, out.height = r.height;
          if (r.frameWidth > 0) {  // trimmed in the atlas: centre the kept part
            // For example, with a region 100 wide, frameX -20 and frameWidth 120, x moves by
            // scaleX × (50 + 20 − 60), which is 10 × scaleX.
            out.x += t.scaleX * (r.width / 2 - r.frameX - r.frameWidth / 2);
            out.y += t.scaleY * (r.height / 2 - r.frameY - r.frameHeight / 2);
          }
          (*skin.attachments)[key] = out;
        } else if (type == "mesh") {
          Skel_Mesh out = db_mesh(data, display);
          static_cast<Skel_AttachmentImage&>(out) = image;
          (*skin.attachments)[key] = out;
        }
      }
    }
  }
}

// Each key's time is the sum of the earlier frames' durations divided by fps. For example,
// durations 2 and 3 at 24 fps give times 0 and 2/24 for the first two keys.
std::span<Skel_Key> db_frames(Skeleton_Data* data, const JsonValue* frames, Skel_Timeline_Kind kind,
                              const std::pmr::vector<std::string_view>& displays, float fps) {
  std::span<Skel_Key> keys = new_array<Skel_Key>(data, length(frames));
  float counter = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    const JsonValue* frame = &frames->Items()[i];
    Skel_Key& key = keys[i];
    key.time = counter / fps;
    counter += number(frame, "duration", 1);
    const JsonValue* curve = Json_Get(frame, "curve");
    const JsonValue* easing = Json_Get(frame, "tweenEasing");
    // A curve array uses its first two and last two numbers as the Bezier handles. Otherwise a
    // missing or null tweenEasing means stepped, a positive value ease-out, a negative one
    // ease-in, and 0 leaves the key's default curve.
    if (length(curve) >= 4) {
      size_t last = curve->Length() - 1;
      key.curve = {Skel_Curve_Kind::Bezier, {item(curve, 0), item(curve, 1), item(curve, last - 1), item(curve, last)}};
    } else if (!easing || easing->kind == JsonKind::Null) {
      key.curve.kind = Skel_Curve_Kind::Stepped;
    } else if (easing->IsNumber() && easing->number > 0) {
      key.curve = {Skel_Curve_Kind::Bezier, {0, 0, 0.58f, 1}};
    } else if (easing->IsNumber() && easing->number < 0) {
      key.curve = {Skel_Curve_Kind::Bezier, {0.42f, 0, 1, 1}};
    }
    switch (kind) {
      case Skel_Timeline_Kind::Rotate: key.v[0] = number(frame, "rotate", 0); break;
      case Skel_Timeline_Kind::Translate: key.v[0] = number(frame, "x", 0), key.v[1] = number(frame, "y", 0); break;
      case Skel_Timeline_Kind::Scale: key.v[0] = number(frame, "x", 1), key.v[1] = number(frame, "y", 1); break;
      case Skel_Timeline_Kind::Attachment: {
        // An index of -1, or one outside the display list, gives an empty name. Attachment keys
        // are always stepped, whatever curve was read above.
        int64_t index = truncated(number(frame, "value", 0), -1, 1e15);
        key.name = index >= 0 && static_cast<size_t>(index) < displays.size() ? displays[index] : std::string_view();
        key.curve = Skel_Curve{Skel_Curve_Kind::Stepped, {0, 0, 0, 0}};
        break;
      }
      case Skel_Timeline_Kind::Color: {
        Skel_Color c = multipliers(object_or_null(Json_Get(frame, "value")));
        std::copy(c.begin(), c.end(), key.v);
        break;
      }
      // Shear keys keep their default values.
      case Skel_Timeline_Kind::Shear: break;
    }
  }
  return keys;
}

// Bone timelines come from the translate, rotate and scale frame lists, and slot timelines from
// the display and color lists. Entries naming unknown bones or slots are skipped.
Skel_Animation db_animation(DB_Reading* reading, const JsonValue* anim) {
  Skeleton_Data* data = reading->data;
  Skel_Animation out;
  out.name = copy_text(data, skel_read::text(anim, "name").value_or(""));
  std::pmr::vector<Skel_Timeline> timelines(Temp_Allocator());
  const JsonValue* bones = Json_Get(anim, "bone");
  // Bone timelines never look up display names, so they all share one empty list.
  static const std::pmr::vector<std::string_view> NO_DISPLAYS;
  for (size_t i = 0; i < length(bones); ++i) {
    const JsonValue* entry = &bones->Items()[i];
    int64_t bone = reading->names.bones.Find(skel_read::text(entry, "name").value_or(""));
    if (bone < 0) continue;
    const std::pair<std::string_view, Skel_Timeline_Kind> kinds[] = {{"translateFrame", Skel_Timeline_Kind::Translate},
                                                                     {"rotateFrame", Skel_Timeline_Kind::Rotate},
                                                                     {"scaleFrame", Skel_Timeline_Kind::Scale}};
    for (const auto& [key, kind] : kinds) {
      const JsonValue* frames = Json_Get(entry, key);
      if (frames && frames->kind == JsonKind::Array) {
        timelines.push_back({kind, bone, db_frames(data, frames, kind, NO_DISPLAYS, data->fps)});
      }
    }
  }
  const JsonValue* slots = Json_Get(anim, "slot");
  for (size_t i = 0; i < length(slots); ++i) {
    const JsonValue* entry = &slots->Items()[i];
    int64_t slot = reading->names.slots.Find(skel_read::text(entry, "name").value_or(""));
    if (slot < 0) continue;
    const std::pair<std::string_view, Skel_Timeline_Kind> kinds[] = {{"displayFrame", Skel_Timeline_Kind::Attachment},
                                                                     {"colorFrame", Skel_Timeline_Kind::Color}};
    for (const auto& [key, kind] : kinds) {
      const JsonValue* frames = Json_Get(entry, key);
      if (frames && frames->kind == JsonKind::Array) {
        timelines.push_back({kind, slot, db_frames(data, frames, kind, reading->displays[slot], data->fps)});
      }
    }
  }
  out.timelines = to_arena(data, timelines);
  std::pmr::vector<Skel_Key> events(Temp_Allocator());
  const JsonValue* frames = Json_Get(anim, "frame");
  float counter = 0;
  // Event frames move time forward by their durations, as timeline frames do. A frame with an
  // events array adds one key per event, all at that frame's time; failing that, a non-empty event
  // field adds a single key.
  for (size_t i = 0; i < length(frames); ++i) {
    const JsonValue* frame = &frames->Items()[i];
    Skel_Key key;
    key.time = counter / data->fps;
    const JsonValue* list = Json_Get(frame, "events");
    if (list && list->kind == JsonKind::Array) {
      for (const JsonValue& event : *list) {
        key.name = copy_text(data, skel_read::text(&event, "name").value_or(""));
        events.push_back(key);
      }
    } else if (auto name = skel_read::text(frame, "event"); name && !name->empty()) {
      key.name = copy_text(data, *name);
      events.push_back(key);
    }
    counter += number(frame, "duration", 1);
  }
  out.events = to_arena(data, events);
  // The file's duration is in frames. When it is missing, zero or negative and there are
  // timelines, the animation lasts until its latest key; for example, a last key at 1.5 s gives
  // 1.5.
  out.duration = number(anim, "duration", 0) / data->fps;
  if (!(out.duration > 0) && !out.timelines.empty()) {
    out.duration = 0;
    for (const Skel_Timeline& timeline : out.timelines) {
      for (const Skel_Key& key : timeline.keys) out.duration = std::max(out.duration, key.time);
    }
  }
  return out;
}

void read_model(DB_Reading* reading, const JsonValue* root, const JsonValue* armature, std::string_view atlasText,
                const Skel_LoadContext& context) {
  Skeleton_Data* data = reading->data;
  data->name = copy_text(data, skel_read::text(armature, "name").value_or(""));
  // The armature's frameRate takes priority over the root's, which in turn falls back to 24.
  data->fps = number(armature, "frameRate", number(root, "frameRate", 24));
  if (!(data->fps > 0)) data->fps = 24;  // a frame rate divides every frame time
  read_atlas(reading, atlasText, context);

  const JsonValue* bones = Json_Get(armature, "bone");
  data->bones = new_array<Skel_Bone>(data, length(bones));
  for (size_t i = 0; i < data->bones.size(); ++i) {
    const JsonValue* b = &bones->Items()[i];
    Skel_Bone& bone = data->bones[i];
    bone.name = copy_text(data, skel_read::text(b, "name").value_or(""));
    auto parent = skel_read::text(b, "parent");
    // The parent is looked up before this bone's own name is added. A bone without a parent gets
    // -1.
    bone.parent = parent ? reading->names.bones.Find(*parent, i) : -1;
    reading->names.bones.Add(bone.name, static_cast<int64_t>(i));
    DB_Transform t = transform(b);
    bone.x = t.x, bone.y = t.y, bone.rotation = t.rotation, bone.scaleX = t.scaleX, bone.scaleY = t.scaleY;
    // The single shear value read for the bone goes to shearY, and shearX stays 0.
    bone.shearX = 0, bone.shearY = t.shear;
    bone.length = number(b, "length", 0);
    bone.inheritRotation = boolean(b, "inheritRotation", true);
    bone.inheritScale = boolean(b, "inheritScale", true);
  }

  const JsonValue* slots = Json_Get(armature, "slot");
  data->slots = new_array<Skel_Slot>(data, length(slots));
  std::pmr::vector<int64_t> displayIndex(data->slots.size(), 0, Temp_Allocator());
  for (size_t i = 0; i < data->slots.size(); ++i) {
    const JsonValue* s = &slots->Items()[i];
    Skel_Slot& slot = data->slots[i];
    slot.name = copy_text(data, skel_read::text(s, "name").value_or(""));
    reading->names.slots.Add(slot.name, static_cast<int64_t>(i));
    auto bone = skel_read::text(s, "parent");
    // A missing or unknown parent bone puts the slot on bone 0.
    slot.bone = bone ? std::max<int64_t>(reading->names.bones.Find(*bone), 0) : 0;
    const JsonValue* color = object_or_null(Json_Get(s, "color"));
    slot.color = color ? multipliers(color) : Skel_Color{1, 1, 1, 1};
    slot.additive = skel_read::text(s, "blendMode").value_or("") == "add";
    // A displayIndex of -1 means no attachment. Other values are resolved only after the skins
    // have listed each slot's displays.
    displayIndex[i] = truncated(number(s, "displayIndex", 0), -1, 1e15);
  }
  reading->displays.resize(data->slots.size());

  read_skins(reading, armature);
  // Each slot's starting attachment is the display name at its index among the first skin's names.
  // An index out of range leaves the attachment unset.
  for (size_t i = 0; i < data->slots.size(); ++i) {
    const auto& list = reading->displays[i];
    if (displayIndex[i] >= 0 && static_cast<size_t>(displayIndex[i]) < list.size()) {
      data->slots[i].attachment = list[displayIndex[i]];
    }
  }

  const JsonValue* iks = Json_Get(armature, "ik");
  data->ik = new_array<Skel_IK>(data, length(iks));
  for (size_t i = 0; i < data->ik.size(); ++i) {
    const JsonValue* k = &iks->Items()[i];
    Skel_IK& ik = data->ik[i];
    auto end = skel_read::text(k, "bone");
    int64_t bone = end ? reading->names.bones.Find(*end) : -1;
    int64_t chain = truncated(number(k, "chain", 0), -1, 1e15);
    // A chain of at least 1, when the end bone has a parent, gives a two-bone constraint of parent
    // then end bone. Any other case gives a one-bone constraint, which holds -1 when the bone is
    // unknown.
    if (bone >= 0 && chain > 0 && data->bones[bone].parent >= 0) {
      ik.bones = new_array<int64_t>(data, 2);
      ik.bones[0] = data->bones[bone].parent, ik.bones[1] = bone;
    } else {
      ik.bones = new_array<int64_t>(data, 1);
      ik.bones[0] = bone;
    }
    ik.name = copy_text(data, skel_read::text(k, "name").value_or(""));
    auto target = skel_read::text(k, "target");
    ik.target = target ? reading->names.bones.Find(*target) : -1;
    // The file's weight becomes mix, defaulting to 1.
    ik.mix = number(k, "weight", 1);
    ik.bendPositive = boolean(k, "bendPositive", true);
  }

  const JsonValue* animations = Json_Get(armature, "animation");
  data->animations = new_array<Skel_Animation>(data, length(animations));
  for (size_t i = 0; i < data->animations.size(); ++i) {
    data->animations[i] = db_animation(reading, object_or_null(&animations->Items()[i]));
  }
}

}  // namespace

// out is null on every failure. With no armature name given, the first armature is chosen;
// otherwise the first whose name matches.
bool Skeleton_LoadDragonBones(std::string_view skeleton, std::string_view atlas, std::string_view armature,
                              const Skel_LoadContext& context, Skeleton_Data** out) {
  *out = nullptr;
  const JsonValue* root = skeleton.empty() ? nullptr : Json_Parse(skeleton, Temp_Allocator(), nullptr);
  if (!root || root->kind != JsonKind::Object) return false;
  const JsonValue* armatures = Json_Get(root, "armature");
  if (!armatures || armatures->kind != JsonKind::Array || armatures->Length() == 0) return false;
  const JsonValue* chosen = nullptr;
  for (const JsonValue& candidate : *armatures) {
    if (armature.empty() || skel_read::text(&candidate, "name").value_or("") == armature) {
      chosen = &candidate;
      break;
    }
  }
  if (!chosen || chosen->kind != JsonKind::Object) return false;
  Skeleton_Data* data = Skeleton_DataCreate();
  if (!data) return false;
  DB_Reading reading{data};
  // Only allocation failure is caught. The partial data is then destroyed, with the game's
  // resource manager when there is a game.
  try {
    read_model(&reading, root, chosen, atlas, context);
  } catch (const std::bad_alloc&) {
    Skeleton_DataDestroy(data, context.game ? &context.game->resourceManager : nullptr);
    return false;
  }
  *out = data;
  return true;
}
