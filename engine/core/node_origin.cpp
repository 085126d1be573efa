/*
 * Forwards to the `originSize` hook of the node's kind row, or gives (0, 0) when there is no row
 * or no hook.
 */
#include "engine/core/node_origin.h"

#include "engine/core/node_registry.h"

Vector2 Node_OriginSize(Node* node, GameContext* ctx) {
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  return row && row->originSize ? row->originSize(node, ctx) : Vector2{0, 0};
}
