// Node methods on tags.
#include <lua.hpp>

#include <string_view>

#include "engine/core/node.h"
#include "engine/core/tags.h"
#include "engine/lua54/lua_args.h"
#include "engine/script/lua_node.h"

namespace {

// node:<method>(tag) for the three tag procedures: false for a missing node
// or a tag that is no text.
template <typename Procedure>
int tag_method(lua_State* L, Procedure procedure) {
  Node* node = Lua_NodeArg(L, 1);
  std::string_view tag;
  lua_pushboolean(L, node && Lua_TextArg(L, 2, &tag) && procedure(node, tag));
  return 1;
}

}  // namespace

int lua_node_add_tag(lua_State* L) { return tag_method(L, Node_AddTag); }
int lua_node_remove_tag(lua_State* L) { return tag_method(L, Node_RemoveTag); }
int lua_node_has_tag(lua_State* L) { return tag_method(L, Node_HasTag); }

int lua_node_get_tags(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  lua_newtable(L);
  if (!node) return 1;
  lua_Integer i = 1;
  for (std::string_view tag : node->tags) {
    Lua_PushText(L, tag);
    lua_rawseti(L, -2, i++);
  }
  return 1;
}
