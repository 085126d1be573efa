#include "editor/panels/animation_panel.h"

Onion_Settings onion;
