#pragma once
// The inspector's skeleton sections: "Skeleton" picks a Spine or DragonBones
// export, its animation and skin, and previews and scrubs the animation in
// the viewport; "Bones" lists the bones, each with a button that adds a bone
// attachment following it. Main thread only.

#include <string>
#include <string_view>
#include <vector>

struct EditorState;
struct Node;

// The skeleton exports among project files: a "_ske.json" file (DragonBones),
// or a ".json" file with a ".atlas" beside it in the project folder (Spine).
std::vector<std::string> skeleton_files(std::string_view projectDir, const std::vector<std::string_view>& jsonFiles);
// The preview's time after `dt` seconds at `speed` (at least 0.01), wrapped
// to 0 past a positive duration.
float Skeleton_PreviewTime(float time, float speed, float dt, float duration);
// Each bone's depth below its root, from the bones' parent indices (parents
// come first).
std::vector<int> Skeleton_BoneDepths(const std::vector<int64_t>& parents);
void Inspector_Skeleton(EditorState* state, Node* node);
