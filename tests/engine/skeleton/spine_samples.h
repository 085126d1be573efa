/*
 * String constants holding one texture atlas and two skeleton files for the skeleton tests to
 * load. Each skeleton mixes well-formed entries with ones that name bones, slots, skins, parents
 * or events that are never defined, put a parent after its child, or give a number or an empty
 * object where an object with fields is written elsewhere. The version 3.8 text keys skins by name
 * in an object, while the version 4 text lists them in an array of objects with name and
 * attachments. The constants are raw string literals with static storage, so views of them stay
 * valid for the whole run.
 */
#pragma once
// Small Spine skeletons and atlases written for the tests, in the version 3.8
// and version 4 forms.

#include <string_view>

// One 64 by 64 page with three regions: head is unrotated, body is marked rotated, and the nested
// name items/hat gives its place and size on a single bounds line instead of separate xy and size
// lines.
inline constexpr std::string_view SPINE_ATLAS = R"(
hero.png
size: 64,64
filter: Linear,Linear
head
  rotate: false
  xy: 2, 2
  size: 20, 20
body
  rotate: true
  xy: 24, 2
  size: 10, 30
items/hat
  bounds: 2, 30, 16, 8
)";

// Skins appear in the order zeta, default, alpha, so default is not first. The weighted mesh
// vertices follow Spine's form of a bone count followed by that many bone, x, y, weight groups;
// they name bones 7 and 99 beyond the six bones and end on a count of 1000 with one group left.
// The walk events are not in time order, one has no time, and the event other is not declared.
// Curves take a four-number array, "stepped", the number 3 and a three-number array, and the
// animation empty is just the number 5.
inline constexpr std::string_view SPINE_38 = R"({
"skeleton": { "spine": "3.8.99", "width": 100 },
"bones": [
  { "name": "root" },
  { "name": "arm", "parent": "root", "x": 5, "y": 10, "rotation": 30, "shearX": 5, "length": 20 },
  { "name": "hand", "parent": "arm", "x": 20, "transform": "noScale", "inherit": "onlyTranslation" },
  { "name": "late", "parent": "later" },
  { "name": "later", "parent": "root", "transform": "noRotationOrReflection" },
  { "name": "target", "parent": "root", "x": 30, "y": -20 }
],
"slots": [
  { "name": "body", "bone": "root", "attachment": "body" },
  { "name": "head", "bone": "arm", "color": "ff0000", "attachment": "head", "blend": "multiply" },
  { "name": "glow", "bone": "nowhere", "blend": "additive" },
  { "name": "hat", "bone": "hand", "attachment": "hat" },
  { "name": "extra", "bone": "root" }
],
"ik": [
  { "name": "reach", "bones": ["arm", "hand"], "target": "target", "mix": 0.75 },
  { "name": "point", "bones": ["hand", 7, "ghost"], "target": "nobody", "bendPositive": false }
],
"skins": {
  "zeta": { "head": { "head": { "x": 1 } } },
  "default": {
    "body": {
      "body": { "type": "mesh", "uvs": [0,0, 1,0, 1,1, 0,1], "triangles": [0,1,2, 0,2,3, 0,-1,2, 0,40000,1, 1,2],
                "vertices": [0,0, 10,0, 10,10, 0,10] },
      "plate": { "name": "head" }
    },
    "head": {
      "head": { "x": 3, "y": 12, "rotation": 90, "width": 22 },
      "helmet": { "name": "nothing-in-atlas" },
      "bent": { "type": "path" }
    },
    "hat": { "hat": { "name": "hat", "path": "items/hat" } },
    "nowhere": { "x": { "x": 1 } }
  },
  "alpha": {
    "body": {
      "skinned": { "type": "mesh", "path": "body", "uvs": [0,0, 1,0, 1,1], "triangles": [0,1,2],
                   "vertices": [2, 3,10,20,0.5, 7,1,2,0.5,  1, 99,4,4,1,  1000, -3,1,1,1] },
      "copy": { "type": "linkedmesh", "parent": "body", "path": "head" },
      "orphan": { "type": "linkedmesh", "parent": "missing" },
      "fromRegion": { "type": "linkedmesh", "parent": "plate" }
    }
  }
},
"events": { "hit": { "int": 7, "string": "x" } },
"animations": {
  "walk": {
    "bones": {
      "arm": {
        "rotate": [ { "time": 0, "angle": 30, "curve": [0.25, 0, 0.75, 1] }, { "time": 1, "angle": 45 } ],
        "translate": [ { "time": 0.5, "y": 10, "curve": "stepped" }, { "time": 1, "x": 3 } ],
        "scale": [ {} ], "shear": [ { "x": 5 } ], "bend": [ { "time": 9 } ]
      },
      "ghost": { "rotate": [ { "time": 20 } ] }
    },
    "slots": {
      "head": {
        "attachment": [ { "time": 0.2, "name": null }, { "time": 0.4, "name": "helmet" } ],
        "color": [ { "time": 0, "color": "FF000080", "curve": 3 }, { "time": 0.5, "rgba": "00ff00" }, {} ]
      }
    },
    "drawOrder": [ { "time": 0.5, "offsets": [ { "slot": "hat", "offset": -2 } ] }, { "time": 0.9 } ],
    "events": [ { "time": 0.95, "name": "hit", "int": 2.9 }, { "time": 0.05, "name": "hit" }, { "name": "other", "float": 1.5, "string": "s" } ]
  },
  "idle2": { "bones": { "arm": { "rotate": [ { "time": 0, "angle": 1 }, { "time": 1, "angle": 2, "curve": [0,0,0] } ] } } },
  "idle": { "bones": { "arm": { "rotate": [ { "time": 2.5, "angle": 10 } ] } } },
  "empty": 5
}
})";

// Skins come as an array whose second entry is the number 7, and armor lists its linked mesh copy
// before the mesh it links to. Keys carry their amounts under value, the two rotate keys share
// time 1, and the slot timeline is named rgba.
inline constexpr std::string_view SPINE_4 = R"({
"skeleton": { "spine": "4.1.20" },
"bones": [ { "name": "root" }, { "name": "arm", "parent": "root", "rotation": 30, "length": 10 } ],
"slots": [ { "name": "a", "bone": "root" }, { "name": "b", "bone": "arm" } ],
"skins": [
  { "name": "default", "attachments": { "b": { "head": { "x": 1 } } } },
  7,
  { "name": "armor", "attachments": { "a": { "copy": { "type": "linkedmesh", "parent": "mesh" }, "mesh": { "type": "mesh", "path": "body", "uvs": [0,0,1,0,0,1], "triangles": [0,1,2], "vertices": [0,0,1,0,0,1] } } } }
],
"animations": {
  "move": {
    "bones": {
      "arm": {
        "translate": [ { "time": 0, "x": 0, "curve": [0.25, 0, 0.75, 100] }, { "time": 1, "x": 100 } ],
        "shear": [ { "time": 0, "x": 4, "curve": [0.25, 0, 0.75, 100] }, { "time": 1, "x": 4 } ],
        "rotate": [ { "time": 1, "value": 45, "curve": [1.25, 0, 1.75, 1] }, { "time": 1, "value": 50 } ]
      }
    },
    "slots": { "b": { "rgba": [ { "time": 0, "curve": "stepped" }, { "time": 2 } ] } },
    "drawOrder": [ { "time": 0, "offsets": [ { "slot": "b", "offset": 5 } ] } ]
  }
}
})";
