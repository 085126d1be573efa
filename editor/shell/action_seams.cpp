/*
 * Holds the one global seam table; each pointer starts null.
 */
#include "editor/shell/action_seams.h"

Action_Seams actionSeams;
