#pragma once
// The camera sections of the inspector: "Follow" picks the node a camera
// follows, "Targets" the nodes an advanced camera follows, frames as a
// group, moves along or is limited by. Both take nodes dropped from the
// Scene panel. Main thread only.

#include <string>
#include <string_view>

struct EditorState;
struct Node;

// A group list with one more path: "<list>, <path>", or the path alone.
std::string AdvCam_GroupAppend(std::string_view list, std::string_view path);
// Trauma after a Shake: 0.6 more, at most 1.
float AdvCam_ShakeTrauma(float trauma);
void Inspector_CameraFollow(EditorState* state, Node* node);
void Inspector_AdvCamTargets(EditorState* state, Node* node);
