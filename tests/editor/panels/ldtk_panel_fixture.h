#pragma once
// A small LDtk project for the LDtk tab's tests: one world of two levels
// (Hall, 4 x 2 cells, and Yard beside it), an IntGrid layer "Ground" with
// the values 1 "wall" and 2 "water", an Entities layer holding a Door whose
// EntityRef points at the Key, and entity definitions whose identifiers and
// fields try the generated files' limits ("../x", a quote, the Lua keyword
// "end").

inline constexpr const char* LDTK_PANEL_PROJECT = R"({
  "__header__": {"fileType": "LDtk Project JSON", "app": "LDtk", "appVersion": "1.5.3"},
  "iid": "panel-proj", "jsonVersion": "1.5.3", "worldLayout": "Free", "externalLevels": false,
  "defs": {
    "layers": [
      {"__type": "Entities", "identifier": "Things", "type": "Entities", "uid": 1, "gridSize": 16, "intGridValues": []},
      {"__type": "IntGrid", "identifier": "Ground", "type": "IntGrid", "uid": 2, "gridSize": 16,
       "intGridValues": [{"value": 1, "identifier": "wall", "color": "#40A0FF"},
                         {"value": 2, "identifier": "water", "color": "#2040C0"}]}
    ],
    "entities": [
      {"identifier": "Door", "uid": 10, "width": 16, "height": 16, "color": "#FF8040", "tags": ["gate"],
       "fieldDefs": [{"identifier": "open", "__type": "Bool", "isArray": false},
                     {"identifier": "speed", "__type": "Float", "isArray": false},
                     {"identifier": "target", "__type": "EntityRef", "isArray": false},
                     {"identifier": "tags", "__type": "Array<String>", "isArray": true}]},
      {"identifier": "Key", "uid": 11, "width": 16, "height": 16, "color": "#FFE040", "fieldDefs": []},
      {"identifier": "Gate", "uid": 12, "width": 16, "height": 16, "color": "#80FF80",
       "fieldDefs": [{"identifier": "end", "__type": "Int", "isArray": false},
                     {"identifier": "height", "__type": "Int", "isArray": false}]},
      {"identifier": "../x", "uid": 13, "width": 16, "height": 16, "color": "#FFFFFF", "fieldDefs": []},
      {"identifier": "a\"b", "uid": 14, "width": 16, "height": 16, "color": "#FFFFFF", "fieldDefs": []}
    ],
    "tilesets": [], "enums": [], "externalEnums": [], "levelFields": []
  },
  "levels": [
    {"identifier": "Hall", "iid": "lvl-hall", "uid": 100, "worldX": 0, "worldY": 0, "worldDepth": 0,
     "pxWid": 64, "pxHei": 32, "__bgColor": "#202830", "fieldInstances": [], "__neighbours": [],
     "layerInstances": [
      {"__identifier": "Things", "__type": "Entities", "__cWid": 4, "__cHei": 2, "__gridSize": 16,
       "iid": "layer-things", "layerDefUid": 1, "visible": true, "__opacity": 1, "intGridCsv": [],
       "gridTiles": [], "autoLayerTiles": [], "entityInstances": [
        {"__identifier": "Door", "iid": "door-0001-aaaa", "defUid": 10, "px": [16, 16], "__grid": [1, 1],
         "__pivot": [0, 0], "width": 16, "height": 16, "__smartColor": "#FF8040",
         "fieldInstances": [{"__identifier": "open", "__type": "Bool", "__value": true, "defUid": 20},
                            {"__identifier": "target", "__type": "EntityRef", "defUid": 22,
                             "__value": {"entityIid": "key-0001-bbbb", "layerIid": "layer-things",
                                         "levelIid": "lvl-hall", "worldIid": "w"}}]},
        {"__identifier": "Key", "iid": "key-0001-bbbb", "defUid": 11, "px": [48, 0], "__grid": [3, 0],
         "__pivot": [0, 0], "width": 16, "height": 16, "__smartColor": "#FFE040", "fieldInstances": []}]},
      {"__identifier": "Ground", "__type": "IntGrid", "__cWid": 4, "__cHei": 2, "__gridSize": 16,
       "iid": "layer-ground", "layerDefUid": 2, "visible": true, "__opacity": 1,
       "intGridCsv": [1, 1, 0, 2, 1, 0, 0, 2], "gridTiles": [], "autoLayerTiles": [], "entityInstances": []}
     ]},
    {"identifier": "Yard", "iid": "lvl-yard", "uid": 101, "worldX": 64, "worldY": 0, "worldDepth": 0,
     "pxWid": 32, "pxHei": 32, "__bgColor": "#304020", "fieldInstances": [], "__neighbours": [],
     "layerInstances": [
      {"__identifier": "Ground", "__type": "IntGrid", "__cWid": 2, "__cHei": 2, "__gridSize": 16,
       "iid": "layer-ground-2", "layerDefUid": 2, "visible": false, "__opacity": 1,
       "intGridCsv": [1, 1, 1, 2], "gridTiles": [], "autoLayerTiles": [], "entityInstances": []}
     ]}
  ]
})";
