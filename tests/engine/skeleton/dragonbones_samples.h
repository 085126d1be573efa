/*
 * Holds two JSON texts used as fixtures: DB_TEX, a texture atlas, and DB_SKE, a skeleton file with
 * two armatures. dragonbones_reader_test and skeleton_cache_test derive their expected values from
 * these numbers, so changing one here changes what those tests must expect.
 */
#pragma once
// A small DragonBones skeleton and its texture atlas, written for the tests.

#include <string_view>

// body is rotated and backs the mesh; head is trimmed, with frame offsets and a 64 x 64 frame; its
// imagePath names a texture the cache test expects to be missing.
inline constexpr std::string_view DB_TEX = R"({
"imagePath": "knight_tex.png",
"SubTexture": [
  { "name": "body", "x": 2, "y": 2, "width": 40, "height": 20, "rotated": true },
  { "name": "head", "x": 50, "y": 2, "width": 50, "height": 60, "frameX": -4, "frameY": -2, "frameWidth": 64, "frameHeight": 64 },
  { "name": "sword", "x": 0, "y": 70, "width": 10, "height": 30 }
]
})";

// The top-level frameRate is 0, and Dragon comes first so an empty armature name picks it. Knight
// holds out-of-range values on purpose: triangle indices -1 and 70000, bone 99, weight count 400,
// displayIndex 5, displayFrame 9 and parent "nobody".
inline constexpr std::string_view DB_SKE = R"({
"frameRate": 0,
"armature": [
  { "name": "Dragon", "frameRate": 30, "bone": [ { "name": "tail" } ] },
  { "name": "Knight",
    "bone": [
      { "name": "root" },
      { "name": "arm", "parent": "root", "length": 20, "transform": { "x": 5, "y": 6, "skX": 30, "skY": 10, "scX": 2 } },
      { "name": "hand", "parent": "arm", "inheritRotation": false },
      { "name": "target", "parent": "root" }
    ],
    "slot": [
      { "name": "body", "parent": "root", "displayIndex": 1 },
      { "name": "head", "parent": "arm", "color": { "aM": 50 }, "blendMode": "add" },
      { "name": "weapon", "parent": "nobody", "displayIndex": 5 }
    ],
    "skin": [ { "slot": [
      { "name": "body", "display": [
        { "name": "plain" },
        { "name": "skin", "type": "mesh", "path": "body", "uvs": [0,0, 1,0, 1,1], "triangles": [0,1,2, 2,1,-1, 0,1,70000],
          "vertices": [10,0, 0,10, 5,5], "slotPose": [1,0,0,1,100],
          "bonePose": [1, 1,0,0,1,100,0,  99, 2,0,0,2,0,0],
          "weights": [2, 1,0.5, 99,0.5,  1, 99,1,  400, 1,1] }
      ] },
      { "name": "head", "display": [ { "name": "head", "transform": { "x": 1, "y": 2 } } ] },
      { "name": "weapon", "display": [ { "name": "sword", "type": "armature" } ] },
      { "name": "ghost", "display": [ { "name": "sword" } ] }
    ] } ],
    "ik": [ { "name": "reach", "bone": "hand", "chain": 1, "target": "target" },
            { "name": "solo", "bone": "root", "chain": 1, "weight": 0.5, "bendPositive": false } ],
    "animation": [
      { "name": "walk", "duration": 12,
        "bone": [ { "name": "arm",
          "rotateFrame": [ { "duration": 6, "tweenEasing": null, "rotate": 10 }, { "duration": 6, "tweenEasing": 0 },
                           { "tweenEasing": 2 }, { "tweenEasing": -1 }, { "curve": [0.1, 0.2, 0.3, 0.4, 0.5, 0.6] }, {} ],
          "translateFrame": [ { "x": 3, "y": 4 } ], "scaleFrame": [ {} ] } ],
        "slot": [ { "name": "body", "displayFrame": [ { "value": -1 }, { "value": 1 }, { "value": 9 } ],
                    "colorFrame": [ { "value": { "rM": 50 } } ] } ],
        "frame": [ { "duration": 3, "event": "step" }, { "duration": 6, "events": [ { "name": "a" }, { "name": "b" } ] }, { "event": "" } ]
      },
      { "name": "idle", "duration": 0, "bone": [ { "name": "arm", "rotateFrame": [ { "duration": 36 }, {} ] } ] }
    ]
  }
]
})";
