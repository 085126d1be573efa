/*
 * Implements the Lua-callable aseprite_ node methods. Each resolves argument 1 to an AsepriteNode,
 * gives its empty result when that fails, and calls ase_ensure before using the node. Data read
 * from the document becomes fresh Lua tables through push_value, push_properties and
 * push_user_data, which recurse into nested vectors and maps. The look-up methods share
 * lookup_args for the node, name and document, and an optional frame argument falls back to the
 * node's current frame. Layer visibility is stored as two comma-separated name lists on the node,
 * rewritten so that a name appears in at most one of them.
 */
#include "engine/sprites/aseprite_script.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/lua54/lua_args.h"
#include "engine/sprites/aseprite_file.h"
#include "engine/sprites/aseprite_node.h"
#include "engine/sprites/aseprite_resource.h"

namespace {

// Null when argument 1 is not an Aseprite node; every method checks this before doing anything
// else.
AsepriteNode* aseprite_arg(lua_State* L) { return Node_As<AsepriteNode>(Lua_NodeArg(L, 1)); }

// The document of a node whose file is loaded, else nil.
const Ase_Document* loaded_doc(AsepriteNode* node) {
  // Null both when ase_ensure fails and when the node has no resource.
  return ase_ensure(node) && node->res ? node->res->doc : nullptr;
}

// Texts from the file reach scripts cut at an embedded zero byte.
void push_text(lua_State* L, std::string_view text) {
  // find gives npos when there is no zero byte, and min then keeps the whole text; "ab\0c" becomes
  // "ab".
  Lua_PushText(L, text.substr(0, std::min(text.find('\0'), text.size())));
}

// An optional frame: a number read as an integer (0 when it has a fraction),
// anything else the node's current frame.
int64_t frame_arg(lua_State* L, int index, const AsepriteNode* node) {
  // Only a real number counts: a string such as "3", or nil, selects the node's current frame, 4
  // gives 4, and 2.5 gives 0.
  if (lua_type(L, index) != LUA_TNUMBER) return node->frame;
  int isInteger = 0;
  lua_Integer v = lua_tointegerx(L, index, &isInteger);
  return isInteger ? v : 0;
}

void set_int(lua_State* L, const char* key, int64_t v) {
  lua_pushinteger(L, v);
  // set_int stores into the table on top of the stack and leaves it there.
  lua_setfield(L, -2, key);
}

// Declared ahead because push_value and push_properties call each other for nested maps.
void push_properties(lua_State* L, const Ase_Array<Ase_Property>& props);

void push_value(lua_State* L, const Ase_Value& v) {
  using K = Ase_Value::Kind;
  switch (v.kind) {
    case K::Bool: lua_pushboolean(L, v.b); break;
    case K::Int: lua_pushinteger(L, v.i); break;
    case K::UInt: lua_pushinteger(L, (lua_Integer)v.u); break;
    case K::Float: lua_pushnumber(L, v.f); break;
    case K::String: push_text(L, v.text); break;
    case K::Point:
      lua_createtable(L, 0, 2);
      set_int(L, "x", v.point.x);
      set_int(L, "y", v.point.y);
      break;
    case K::Size:
      lua_createtable(L, 0, 2);
      set_int(L, "width", v.size.w);
      set_int(L, "height", v.size.h);
      break;
    case K::Rect:
      lua_createtable(L, 0, 4);
      set_int(L, "x", v.rect.x);
      set_int(L, "y", v.rect.y);
      set_int(L, "width", v.rect.w);
      set_int(L, "height", v.rect.h);
      break;
    case K::Vector:
      // The preallocation hint is capped at 1 << 20 entries; the loop still stores every element.
      lua_createtable(L, (int)std::min<int64_t>(v.vector.count, 1 << 20), 0);
      for (int64_t i = 0; i < v.vector.count; ++i) {
        push_value(L, v.vector[i]);
        // Elements go in 1-based, as Lua sequences expect.
        lua_rawseti(L, -2, i + 1);
      }
      break;
    case K::Map: push_properties(L, v.map); break;
    case K::UUID: {
      char hex[33];
      // Each byte becomes two lowercase hex digits; size 3 leaves room for the terminator, and the
      // last write ends the 32-character string at hex[32].
      for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", v.uuid.bytes[i]);
      lua_pushstring(L, hex);
      break;
    }
    default: lua_pushnil(L); break;
  }
}

void push_properties(lua_State* L, const Ase_Array<Ase_Property>& props) {
  // The same capped size hint applies; every property is still stored.
  lua_createtable(L, 0, (int)std::min<int64_t>(props.count, 1 << 20));
  for (const Ase_Property& p : props) {
    push_text(L, p.name);
    push_value(L, p.value);
    // rawset pops key and value without metamethods; a later property with the same name
    // overwrites an earlier one.
    lua_rawset(L, -3);
  }
}

void push_user_data(lua_State* L, const Ase_User_Data& user) {
  lua_createtable(L, 0, 3);
  push_text(L, user.text);
  lua_setfield(L, -2, "text");
  // The color field is absent (nil to scripts) unless the file set one; text and properties are
  // always present, possibly empty.
  if (user.has_color) {
    lua_createtable(L, 4, 0);
    for (int i = 0; i < 4; ++i) {
      lua_pushinteger(L, user.color[i]);
      lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, -2, "color");
  }
  push_properties(L, user.properties);
  lua_setfield(L, -2, "properties");
}

const char* direction_name(Ase_Direction d) {
  switch (d) {
    case Ase_Direction::Reverse: return "Reverse";
    case Ase_Direction::Ping_Pong: return "Ping_Pong";
    case Ase_Direction::Ping_Pong_Reverse: return "Ping_Pong_Reverse";
    // Any other value reads as "Forward".
    default: return "Forward";
  }
}

// The start of the look-up methods: the node, its required name argument and
// its document (nil when not loaded). False, with nil pushed as the result,
// when argument 1 is no Aseprite node.
bool lookup_args(lua_State* L, AsepriteNode** node, std::string_view* name, const Ase_Document** doc) {
  *node = aseprite_arg(L);
  if (!*node) {
    lua_pushnil(L);
    return false;
  }
  size_t n = 0;
  // luaL_checklstring raises a Lua error unless argument 2 is a string or a number, which it
  // converts.
  const char* text = luaL_checklstring(L, 2, &n);
  *name = std::string_view(text, n);
  *doc = loaded_doc(*node);
  return true;
}

// The list without entries equal to `name` (and without blank ones), joined
// with ",".
std::string without(std::string_view list, std::string_view name) {
  std::string out;
  Ase_ForEachName(list, [&](std::string_view entry) {
    // Every entry equal to the name is removed and the rest come back trimmed: without(" a, b ,a",
    // "a") gives "b".
    if (entry == name) return;
    if (!out.empty()) out += ",";
    out += entry;
  });
  return out;
}

}  // namespace

int lua_aseprite_play(lua_State* L) {
  AsepriteNode* node = aseprite_arg(L);
  if (!node) return 0;
  ase_ensure(node);
  if (lua_type(L, 2) == LUA_TSTRING) {
    size_t n = 0;
    const char* s = lua_tolstring(L, 2, &n);
    AsepriteNode_Play(node, std::string_view(s, n));
  } else {
    // Copied first, so the argument stays valid even if AsepriteNode_Play reassigns the node's
    // animation.
    std::string current(node->animation);
    AsepriteNode_Play(node, current);
  }
  return 0;
}

int lua_aseprite_stop(lua_State* L) {
  AsepriteNode* node = aseprite_arg(L);
  if (!node) return 0;
  ase_ensure(node);
  // Stopping keeps the current frame, so a later resume continues from it.
  node->playing = false;
  return 0;
}

int lua_aseprite_resume(lua_State* L) {
  AsepriteNode* node = aseprite_arg(L);
  if (!node) return 0;
  // Playback is resumed only when ase_ensure succeeds.
  if (ase_ensure(node)) node->playing = true;
  return 0;
}

int lua_aseprite_is_playing(lua_State* L) {
  AsepriteNode* node = aseprite_arg(L);
  if (node) ase_ensure(node);
  // False when argument 1 is not an Aseprite node.
  lua_pushboolean(L, node && node->playing);
  return 1;
}

int lua_aseprite_frame(lua_State* L) {
  AsepriteNode* node = aseprite_arg(L);
  if (node) ase_ensure(node);
  lua_pushinteger(L, node ? node->frame : 0);
  return 1;
}

int lua_aseprite_set_frame(lua_State* L) {
  AsepriteNode* node = aseprite_arg(L);
  if (!node) return 0;
  if (const Ase_Document* doc = loaded_doc(node)) {
    // luaL_checkinteger raises a Lua error for a value with no integer form, such as 2.5.
    int64_t frame = luaL_checkinteger(L, 2);
    // With 8 frames, 12 becomes 7 and -3 becomes 0; a document with no frames pins the frame to 0.
    frame = std::clamp<int64_t>(frame, 0, std::max<int64_t>(doc->frames.count - 1, 0));
    if (frame != node->frame) {
      node->frame = frame;
      // onFrame fires only when the frame actually changes.
      Notify(&node->onFrame, node, EventValue{frame}, node->gameContext);
    }
  }
  // elapsed is reset in every case, even when the document is not loaded or the frame was already
  // current.
  node->elapsed = 0;
  return 0;
}

int lua_aseprite_info(lua_State* L) {
  AsepriteNode* node = aseprite_arg(L);
  const Ase_Document* doc = node ? loaded_doc(node) : nullptr;
  if (!doc) {
    lua_pushnil(L);
    return 1;
  }
  lua_createtable(L, 0, 6);
  set_int(L, "width", doc->width);
  set_int(L, "height", doc->height);
  // frames lists each frame's duration, in file order from index 1.
  lua_createtable(L, (int)doc->frames.count, 0);
  for (int64_t i = 0; i < doc->frames.count; ++i) {
    lua_pushinteger(L, doc->frames[i].duration);
    lua_rawseti(L, -2, i + 1);
  }
  lua_setfield(L, -2, "frames");
  lua_createtable(L, (int)doc->tags.count, 0);
  for (int64_t i = 0; i < doc->tags.count; ++i) {
    const Ase_Tag& tag = doc->tags[i];
    lua_createtable(L, 0, 6);
    push_text(L, tag.name);
    lua_setfield(L, -2, "name");
    set_int(L, "from", tag.from);
    set_int(L, "to", tag.to);
    lua_pushstring(L, direction_name(tag.direction));
    lua_setfield(L, -2, "direction");
    set_int(L, "repeats", tag.repeats);
    push_user_data(L, tag.user);
    lua_setfield(L, -2, "user");
    // Tags keep their file order, one table each at index 1 upward.
    lua_rawseti(L, -2, i + 1);
  }
  lua_setfield(L, -2, "tags");
  lua_createtable(L, (int)doc->layers.count, 0);
  for (int64_t i = 0; i < doc->layers.count; ++i) {
    push_text(L, doc->layers[i].name);
    lua_rawseti(L, -2, i + 1);
  }
  lua_setfield(L, -2, "layers");
  push_user_data(L, doc->user);
  lua_setfield(L, -2, "user");
  return 1;
}

int lua_aseprite_slice(lua_State* L) {
  AsepriteNode* node;
  std::string_view name;
  const Ase_Document* doc;
  if (!lookup_args(L, &node, &name, &doc)) return 1;
  const Ase_Slice* slice = Ase_FindSlice(doc, name);
  // The key in effect at the requested frame; no key gives nil.
  const Ase_Slice_Key* key = Ase_SliceKeyAt(slice, frame_arg(L, 3, node));
  if (!key) {
    lua_pushnil(L);
    return 1;
  }
  lua_createtable(L, 0, 7);
  set_int(L, "x", key->x);
  set_int(L, "y", key->y);
  set_int(L, "width", key->w);
  set_int(L, "height", key->h);
  // center is set only for nine-patch slices and pivot only when the slice has one.
  if (slice->nine_patch) {
    lua_createtable(L, 0, 4);
    set_int(L, "x", key->center[0]);
    set_int(L, "y", key->center[1]);
    set_int(L, "width", key->center[2]);
    set_int(L, "height", key->center[3]);
    lua_setfield(L, -2, "center");
  }
  if (slice->has_pivot) {
    lua_createtable(L, 0, 2);
    set_int(L, "x", key->pivot[0]);
    set_int(L, "y", key->pivot[1]);
    lua_setfield(L, -2, "pivot");
  }
  push_user_data(L, slice->user);
  lua_setfield(L, -2, "user");
  return 1;
}

int lua_aseprite_layer_data(lua_State* L) {
  AsepriteNode* node;
  std::string_view name;
  const Ase_Document* doc;
  if (!lookup_args(L, &node, &name, &doc)) return 1;
  int64_t layer = Ase_FindLayer(doc, name);
  // A negative index means no layer has that name.
  if (layer < 0) lua_pushnil(L);
  else push_user_data(L, doc->layers[layer].user);
  return 1;
}

int lua_aseprite_cel_data(lua_State* L) {
  AsepriteNode* node;
  std::string_view name;
  const Ase_Document* doc;
  if (!lookup_args(L, &node, &name, &doc)) return 1;
  int64_t frame = frame_arg(L, 3, node);
  int64_t layer = Ase_FindLayer(doc, name);
  // The frame is checked against the document before indexing, and the first cel on the layer in
  // that frame supplies the user data.
  if (layer >= 0 && frame >= 0 && frame < doc->frames.count) {
    for (const Ase_Cel& cel : doc->frames[frame].cels) {
      if (cel.layer == layer) {
        push_user_data(L, cel.user);
        return 1;
      }
    }
  }
  lua_pushnil(L);
  return 1;
}

int lua_aseprite_set_layer_visible(lua_State* L) {
  AsepriteNode* node = aseprite_arg(L);
  if (!node) return 0;
  ase_ensure(node);
  size_t n = 0;
  const char* text = luaL_checklstring(L, 2, &n);
  std::string_view name(text, n);
  // nil and false hide the layer; any other value shows it.
  bool visible = lua_toboolean(L, 3);
  // The name leaves both lists and is appended to one, so hide "a,b" and show "" with ("a", true)
  // become hide "b" and show "a".
  std::string hide = without(node->hideLayers, name), show = without(node->showLayers, name);
  std::string& list = visible ? show : hide;
  if (!list.empty()) list += ",";
  list += name;
  // Both lists are rewritten as copies that the node owns.
  node->hideLayers = Node_CopyString(node, hide);
  node->showLayers = Node_CopyString(node, show);
  return 0;
}
