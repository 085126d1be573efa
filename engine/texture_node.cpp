#include "engine/texture_node.h"

TOVEK_RECORD(TextureNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(filePath, ""),
             TOVEK_FIELD(size, ""),
             TOVEK_FIELD(texture, ""),
             TOVEK_FIELD(origin, ""),
             TOVEK_FIELD(tint, R"(gui:"true")"));

// Drawing comes with the sprite renderer.
void TextureNode_Render(Node*, GameContext*) {}

// Releasing the shared texture comes with the resource manager.
void TextureNode_Destroy(Node*, GameContext*) {}
