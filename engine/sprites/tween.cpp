#include "engine/sprites/tween.h"

void Tween_Update(Tween_State*, ScriptManager*, float) {
  // Easing of properties comes with the animation services.
}

void Tween_Destroy(Tween_State* tweens) { *tweens = Tween_State{}; }
