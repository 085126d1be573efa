/*
 * Declares, through TOVEK macros, the members of three enums and the fields of LdtkLevelNode with
 * Node as its base. The node's four lifecycle hooks (update, render, ready, destroy) have empty
 * bodies, so calling them has no effect on the node or the game context.
 */
#include "engine/ldtk_level_node.h"

// Each enum lists its members by name with TOVEK_MEMBER in declaration order. In the record below,
// each field carries a tag string: eight fields, from enablePhysics through drawDebugEntities, are
// tagged gui:"true", and every other field has an empty tag.
TOVEK_ENUM(LdtkCollisionType, TOVEK_MEMBER(LdtkCollisionType, None), TOVEK_MEMBER(LdtkCollisionType, Solid),
           TOVEK_MEMBER(LdtkCollisionType, OneWay), TOVEK_MEMBER(LdtkCollisionType, Trigger))
TOVEK_ENUM(LdtkSpawnMode, TOVEK_MEMBER(LdtkSpawnMode, Auto), TOVEK_MEMBER(LdtkSpawnMode, Component),
           TOVEK_MEMBER(LdtkSpawnMode, Node), TOVEK_MEMBER(LdtkSpawnMode, None))
TOVEK_ENUM(LdtkLinkAction, TOVEK_MEMBER(LdtkLinkAction, Signal), TOVEK_MEMBER(LdtkLinkAction, ParentTargetToSource),
           TOVEK_MEMBER(LdtkLinkAction, ParentSourceToTarget))

TOVEK_RECORD(LdtkLevelNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(scene, ""),
             TOVEK_FIELD(project, ""),
             TOVEK_FIELD(level, ""),
             TOVEK_FIELD(levelIdentifier, ""),
             TOVEK_FIELD(worldIdentifier, ""),
             TOVEK_FIELD(worldMode, ""),
             TOVEK_FIELD(projectPath, ""),
             TOVEK_FIELD(ownsProject, ""),
             TOVEK_FIELD(enablePhysics, R"(gui:"true")"),
             TOVEK_FIELD(spawnEntities, R"(gui:"true")"),
             TOVEK_FIELD(parallax, R"(gui:"true")"),
             TOVEK_FIELD(drawBackground, R"(gui:"true")"),
             TOVEK_FIELD(drawEntityTiles, R"(gui:"true")"),
             TOVEK_FIELD(tintColor, R"(gui:"true")"),
             TOVEK_FIELD(drawDebugColliders, R"(gui:"true")"),
             TOVEK_FIELD(drawDebugEntities, R"(gui:"true")"),
             TOVEK_FIELD(collisionLayer, ""),
             TOVEK_FIELD(solidValues, ""),
             TOVEK_FIELD(collisionRules, ""),
             TOVEK_FIELD(entityMappings, ""),
             TOVEK_FIELD(linkRules, ""),
             TOVEK_FIELD(activeLevels, ""),
             TOVEK_FIELD(staticBody, ""),
             TOVEK_FIELD(oneWayBody, ""),
             TOVEK_FIELD(triggers, ""),
             TOVEK_FIELD(solidLayerName, ""),
             TOVEK_FIELD(entitySpawner, ""),
             TOVEK_FIELD(spawnOffset, ""),
             TOVEK_FIELD(spawnedEntities, ""),
             TOVEK_FIELD(spawnedByIid, ""),
             TOVEK_FIELD(entityOfNode, ""),
             TOVEK_FIELD(links, ""),
             TOVEK_FIELD(onLevelLoaded, ""),
             TOVEK_FIELD(onEntitySpawned, ""),
             TOVEK_FIELD(pendingLoaded, ""),
             TOVEK_FIELD(fileModTime, ""),
             TOVEK_FIELD(lastFileCheck, ""),
             TOVEK_FIELD(built, ""),
             TOVEK_FIELD(layerVisibility, ""),
             TOVEK_FIELD(editorPreview, ""),
             TOVEK_FIELD(editorParallax, ""),
             TOVEK_FIELD(editorCamera, ""),
             TOVEK_FIELD(editorSoloLayer, ""),
             TOVEK_FIELD(editorHighlight, ""),
             TOVEK_FIELD(editorShowIntGrid, ""));

// Reload on change and the level-loaded event come with the LDtk runtime.
void LdtkLevelNode_Update(Node*, GameContext*, float) {}

// Drawing the layers comes with the LDtk runtime.
void LdtkLevelNode_Render(Node*, GameContext*) {}

// Loading and building the level come with the LDtk runtime.
void LdtkLevelNode_Ready(Node*, GameContext*) {}

// Clearing the build and freeing an owned project come with the LDtk runtime.
void LdtkLevelNode_Destroy(Node*, GameContext*) {}
