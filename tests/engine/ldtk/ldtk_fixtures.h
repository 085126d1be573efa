/*
 * Holds two LDtk project texts and an in-memory file reader that the loader tests pass to
 * Ldtk_LoadProjectFromFile. LDTK_PROJECT is the project itself, with two worlds, definitions and
 * levels that point at external level files. LDTK_START_LEVEL is the external file of its Start
 * level. LdtkFiles serves texts by exact path and counts each path asked for. LdtkFixtureFiles
 * places the two texts so that the Start level resolves beside the project while the Cave level's
 * file is absent.
 */
#pragma once
// Small LDtk 1.x projects written for the tests: two worlds, levels in their
// own files and inline, auto-layers, entities with fields, enums, IntGrids and
// a tileset.

#include <map>
#include <string>
#include <string_view>

#include "engine/ldtk/ldtk_project.h"

// Many values are odd on purpose, and the load tests check how each is read: a non-string tag 5,
// an unreadable colour "#zzzzzz", a fractional tile id 3.9, two custom data entries for tile 6, a
// neighbour given as 7, a second world with no identifier whose iid repeats the first world's
// name, and bare numbers among that world's levels and layers. Start keeps "layerInstances" null
// here, so its layers come only from its external file.
inline const char* const LDTK_PROJECT = R"({
  "__header__": {"fileType": "LDtk Project JSON", "app": "LDtk", "appVersion": "1.5.3"},
  "iid": "proj-iid", "jsonVersion": "1.5.3", "appBuildId": 473703, "nextUid": 60,
  "identifierStyle": "Capitalize", "toc": [], "worldLayout": null, "worldGridWidth": 256,
  "worldGridHeight": 256, "defaultLevelWidth": 256, "defaultLevelHeight": 256,
  "bgColor": "#102030", "defaultLevelBgColor": "#405060", "externalLevels": true,
  "exportTiled": false, "simplifiedExport": false, "imageExportMode": "None",
  "defs": {
    "layers": [
      {"__type": "Entities", "identifier": "Entities", "type": "Entities", "uid": 10, "gridSize": 16,
       "displayOpacity": 1, "parallaxFactorX": 0, "parallaxFactorY": 0, "intGridValues": [],
       "autoRuleGroups": [], "tilesetDefUid": null},
      {"__type": "IntGrid", "identifier": "Collisions", "type": "IntGrid", "uid": 11, "gridSize": 16,
       "displayOpacity": 0.5, "parallaxFactorX": 0.25, "parallaxFactorY": -0.5, "parallaxScaling": false,
       "intGridValues": [
         {"value": 1, "identifier": "walls", "color": "#000000", "tile": null, "groupUid": 0},
         {"value": 2, "identifier": null, "color": "#FF0000AA",
          "tile": {"tilesetUid": 20, "x": 16, "y": 0, "w": 16, "h": 16}, "groupUid": 1},
         {"value": 3, "identifier": "spikes", "color": "#zzzzzz", "groupUid": 1}
       ],
       "autoRuleGroups": [{"uid": 70, "name": "walls", "rules": []}], "tilesetDefUid": 20},
      {"__type": "AutoLayer", "identifier": "Shadows", "type": "IntGrid", "uid": 12, "gridSize": 8,
       "autoSourceLayerDefUid": 11, "tilesetDefUid": 20, "intGridValues": [{"value": 4, "identifier": "dark"}]},
      {"__type": "Tiles", "identifier": "Ground", "type": "Tiles", "uid": 13, "gridSize": 16, "tilesetDefUid": 20}
    ],
    "entities": [
      {"identifier": "Player", "uid": 30, "tags": ["hero", 5], "width": 16, "height": 24, "color": "#00FF00",
       "uiTileRect": null, "tileRect": {"tilesetUid": 20, "x": 32, "y": 0, "w": 16, "h": 16},
       "fieldDefs": [{"identifier": "hp", "__type": "Int", "isArray": false},
                     {"identifier": "items", "__type": "Array<LocalEnum.Item>"},
                     {"identifier": "list", "__type": "String", "isArray": true}]},
      {"identifier": "Door", "uid": 31, "uiTileRect": {"tilesetUid": 20, "x": 48, "y": 0, "w": 16, "h": 16},
       "tileRect": {"tilesetUid": 20, "x": 0, "y": 0, "w": 8, "h": 8}}
    ],
    "tilesets": [
      {"__cWid": 4, "__cHei": 1, "identifier": "Tiles", "uid": 20, "relPath": "tiles.png", "pxWid": 64,
       "pxHei": 16, "tileGridSize": 16, "spacing": 1, "padding": 2, "tagsSourceEnumUid": 40,
       "enumTags": [{"enumValueId": "Water", "tileIds": [1, 3]}, {"enumValueId": "Lava", "tileIds": [3.9]}],
       "customData": [{"tileId": 5, "data": "anim=5,6,7\r\nfps: 12"}, {"tileId": 2, "data": "solid"},
                      {"tileId": 6, "data": "anim=1 2"}, {"tileId": 6, "data": "note only"}]}
    ],
    "enums": [
      {"identifier": "Item", "uid": 40, "tags": ["loot"], "externalRelPath": null,
       "values": [{"id": "Sword", "color": 16711680, "tileRect": null}, {"id": "Shield"}]}
    ],
    "externalEnums": [
      {"identifier": "Mood", "uid": 41, "externalRelPath": "moods.cdb", "values": [{"id": "Happy", "color": 255}]}
    ],
    "levelFields": [{"identifier": "music", "__type": "String"}]
  },
  "levels": [],
  "worlds": [
    {"iid": "w-one", "identifier": "Overworld", "worldGridWidth": 512, "worldGridHeight": 128,
     "worldLayout": "GridVania", "levels": [
      {"identifier": "Start", "iid": "lvl-start", "uid": 100, "worldX": 100, "worldY": 50, "worldDepth": 1,
       "pxWid": 64, "pxHei": 48, "__bgColor": "", "bgColor": "#FF0000", "bgRelPath": "bg.png",
       "externalRelPath": "proj/Start.ldtkl",
       "__bgPos": {"topLeftPx": [1, 2], "scale": [0.5, 2], "cropRect": [0, 0, 32, 16.5]},
       "__neighbours": [{"levelIid": "lvl-cave", "dir": "e"}, 7],
       "fieldInstances": [{"__identifier": "music", "__type": "String", "__value": "theme.ogg", "defUid": 50}],
       "layerInstances": null},
      {"identifier": "Cave", "iid": "lvl-cave", "uid": 101, "worldX": 164, "worldY": 50,
       "externalRelPath": "proj/Cave.ldtkl", "fieldInstances": [], "layerInstances": null}
    ]},
    {"iid": "Overworld", "levels": [
      {"identifier": "Start", "iid": "lvl-start-2", "uid": 102, "worldX": 0, "worldY": 0, "externalRelPath": null,
       "__bgColor": "#zz", "layerInstances": [
        {"__identifier": "Entities", "__type": "Entities", "__cWid": 4, "__cHei": 4, "__gridSize": 16,
         "iid": "layer-ent-2", "layerDefUid": 10, "entityInstances": [
          {"__identifier": "Chest", "iid": "ent-chest", "defUid": 32, "px": [8, 8], "fieldInstances": []}]},
        7
      ]},
      5
    ]}
  ]
})";

// The external file of the Start level. Its "identifier" and "worldX" differ from the project's
// entry, and the loader keeps the project's values (Start, 100) while taking the layers from here.
// The Player entity carries one field of most kinds, plus a missing value, a null value and a bare
// 7. The layers carry fractional, textual and absent numbers, a null layerDefUid and a layerDefUid
// 99 that has no definition.
inline const char* const LDTK_START_LEVEL = R"({
  "__header__": {"fileType": "LDtk Project JSON", "app": "LDtk"},
  "identifier": "Ignored", "iid": "lvl-start", "uid": 100, "worldX": 999,
  "layerInstances": [
    {"__identifier": "Entities", "__type": "Entities", "__cWid": 4, "__cHei": 3, "__gridSize": 16,
     "__opacity": 1, "__pxTotalOffsetX": 0, "__pxTotalOffsetY": 0, "__tilesetDefUid": null,
     "__tilesetRelPath": null, "iid": "layer-ent", "levelId": 100, "layerDefUid": 10, "pxOffsetX": 0,
     "pxOffsetY": 0, "visible": true, "optionalRules": [], "intGridCsv": [], "autoLayerTiles": [],
     "seed": 1234, "overrideTilesetUid": null, "gridTiles": [], "entityInstances": [
      {"__identifier": "Player", "__grid": [1.9, 2], "__pivot": [0.5, 1], "__tags": ["hero"],
       "__tile": {"tilesetUid": 20, "x": 32, "y": 0, "w": 16, "h": 16}, "__smartColor": "#00FF00",
       "iid": "ent-player", "width": 16, "height": 24, "defUid": 30, "px": [20, 32],
       "fieldInstances": [
         {"__identifier": "hp", "__type": "Int", "__value": 5},
         {"__identifier": "speed", "__type": "Float", "__value": 2.5},
         {"__identifier": "items", "__type": "Array<LocalEnum.Item>", "__value": ["Sword", null]},
         {"__identifier": "target", "__type": "EntityRef", "__value":
           {"entityIid": "ent-door", "layerIid": "layer-ent", "levelIid": "lvl-start", "worldIid": "w-one"}},
         {"__identifier": "targets", "__type": "Array<EntityRef>", "__value": [
           {"entityIid": "ent-door", "layerIid": "layer-ent", "levelIid": "lvl-start", "worldIid": "w-one"},
           null,
           {"entityIid": "ent-chest", "layerIid": "layer-ent-2", "levelIid": "lvl-start-2", "worldIid": "w-two"}]},
         {"__identifier": "spot", "__type": "Point", "__value": {"cx": 4, "cy": 7}},
         {"__identifier": "path", "__type": "Array<Point>", "__value": [{"cx": 1, "cy": 2}, {"cx": 3.5, "cy": 4}]},
         {"__identifier": "tint", "__type": "String", "__value": "#nothex"},
         {"__identifier": "shade", "__type": "Color", "__value": "#336699"},
         {"__identifier": "icon", "__type": "Tile", "__value": {"tilesetUid": 20, "x": 16.7, "y": 0, "w": 16, "h": 16}},
         {"__identifier": "alive", "__type": "Bool", "__value": true},
         {"__identifier": "missing", "__type": "Int"},
         {"__identifier": "nothing", "__type": "Int", "__value": null},
         {"__identifier": "nums", "__type": "Array<Int>", "__value": [1, 2, 3]},
         {"__identifier": "ratio", "__type": "Float", "__value": 0.1},
         {"__identifier": "mood", "__type": "ExternEnum.Mood", "__value": "Happy"},
         7
       ]},
      {"__identifier": "Door", "__grid": [3, 0], "__pivot": [0, 0], "iid": "ent-door", "width": 16,
       "height": 16, "defUid": 31, "px": [48, 0], "__worldX": 500, "__worldY": 600, "fieldInstances": []}
    ]},
    {"__identifier": "Collisions", "__type": "IntGrid", "__cWid": 4, "__cHei": 3, "__gridSize": 16,
     "__opacity": 0.75, "__pxTotalOffsetX": 0, "__pxTotalOffsetY": 0, "__tilesetDefUid": 20,
     "__tilesetRelPath": "tiles.png", "iid": "layer-col", "layerDefUid": 11, "visible": false,
     "intGridCsv": [0, 1, 1, 0, 2.7, "x", 3, 0, 0, 0, 0, 1],
     "autoLayerTiles": [{"px": [16, 0], "src": [16, 0], "f": 0, "t": 1, "d": [0, 1], "a": 1}],
     "gridTiles": [], "entityInstances": []},
    {"__identifier": "Ground", "__type": "Tiles", "__cWid": 4, "__cHei": 3, "__gridSize": 16,
     "__pxTotalOffsetX": 8, "__pxTotalOffsetY": 8, "__tilesetDefUid": 20, "__tilesetRelPath": "tiles.png",
     "iid": "layer-ground", "layerDefUid": 99,
     "gridTiles": [{"px": [0, 0], "src": [16, 0], "f": 3, "t": 1, "d": [0]},
                   {"px": [32, 0], "src": [48, 0], "f": 1, "t": 3, "d": [2]}],
     "autoLayerTiles": [{"px": [0, 0], "src": [32, 0], "f": 0, "t": 2, "a": 0.5, "d": [1, 0]},
                        {"px": [16, 16], "src": [0, 0], "f": 2, "t": 0, "d": [1, 5]}]},
    {"__identifier": "Shadows", "__type": "AutoLayer", "__cWid": 8, "__cHei": 6, "__gridSize": 8,
     "iid": "layer-shadows", "layerDefUid": null, "autoLayerTiles": [], "gridTiles": []},
    {"__identifier": "Renamed", "__type": "IntGrid", "__cWid": 1, "__cHei": 1, "__gridSize": 16,
     "iid": "layer-renamed", "layerDefUid": 11, "intGridCsv": [3]}
  ]
})";

// Serves the files of a project from memory; paths as the loader asks.
struct LdtkFiles {
  // File texts by path; std::less<> lets find take the std::string_view path without building a
  // std::string.
  std::map<std::string, std::string, std::less<>> files;
  // How often each path was requested, found or not, so tests can check that a file was read once
  // and at which joined path.
  std::map<std::string, int, std::less<>> asked;

  // Reader callback in the shape the loader takes: data is the LdtkFiles instance, and on a hit
  // bytes views the stored string, valid while this object and that entry stay unchanged.
  static bool Read(std::string_view path, void* data, std::string_view* bytes) {
    auto* self = static_cast<LdtkFiles*>(data);
    // Counted before the lookup, so misses are recorded too.
    self->asked[std::string(path)]++;
    auto found = self->files.find(path);
    // An unknown path returns false and leaves bytes untouched; the loader then reports the
    // project as unreadable or the level as not found.
    if (found == self->files.end()) return false;
    *bytes = found->second;
    return true;
  }
};

// The fixture project at "game/world.ldtk", its Start level beside it and
// its Cave level missing.
inline LdtkFiles LdtkFixtureFiles() {
  // Keys are the project folder "game" joined with each externalRelPath; "game/proj/Cave.ldtkl" is
  // left out so the loader's missing-level case runs.
  LdtkFiles files;
  files.files["game/world.ldtk"] = LDTK_PROJECT;
  files.files["game/proj/Start.ldtkl"] = LDTK_START_LEVEL;
  return files;
}
