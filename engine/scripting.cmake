# The Lua scripting runtime: modules, instances, events, node handles and the
# engine Lua API tables.
set(TOVEK_SCRIPT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/lua_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lua_node.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lua_scene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_fs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_globals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_hot_reload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_instance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_values.cpp
)
