#pragma once
// The fixtures of the sprite kinds' block tests: a scene for reading and
// writing blocks, with helpers for animation players, and a game whose
// resources load the blocks' files.

#include <string>

#include "tests/engine/scene_blocks_support.h"
#include "engine/base/json.h"
#include "engine/sprites/animation_player_node.h"

class SpriteBlockTest : public BlockTest {
 protected:
  AnimationPlayerNode* Player(const std::string& block) {
    auto* player = Make<AnimationPlayerNode>("AnimationPlayerNode");
    Read(player, block);
    return player;
  }

  // The first key of the first track of the player's first animation,
  // written and parsed back.
  const JsonValue* FirstKeyWritten(AnimationPlayerNode* player) {
    const JsonValue* record = Parse(Write(player));
    const JsonValue* animations = Json_Get(record, "animations");
    const JsonValue* tracks = Json_Get(&animations->Items()[0], "tracks");
    return &Json_Get(&tracks->Items()[0], "keys")->Items()[0];
  }
};

using SpriteBlockGameTest = GameBlockTest;
