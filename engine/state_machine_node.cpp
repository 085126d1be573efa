/*
 * Registers the state machine's types with reflection: the condition operators and block kinds as
 * enums, a display name per operator, and records for conditions, states, transitions, parameters
 * and the node itself. The node record lists both authored data (states, transitions, params,
 * initial state) and runtime fields (current and previous state, timers, history, fired
 * transitions). None of its fields carry a GUI tag. The update and destroy hooks defined here do
 * nothing.
 */
#include "engine/state_machine_node.h"

// Member order matters: SM_OP_NAMES holds the names in the same order, so Is_True maps to "true"
// and Or to "or", eleven in all.
TOVEK_ENUM(SM_Op, TOVEK_MEMBER(SM_Op, Is_True), TOVEK_MEMBER(SM_Op, Is_False), TOVEK_MEMBER(SM_Op, Equal),
           TOVEK_MEMBER(SM_Op, Not_Equal), TOVEK_MEMBER(SM_Op, Greater), TOVEK_MEMBER(SM_Op, Less),
           TOVEK_MEMBER(SM_Op, Trigger), TOVEK_MEMBER(SM_Op, Finished), TOVEK_MEMBER(SM_Op, After),
           TOVEK_MEMBER(SM_Op, Call), TOVEK_MEMBER(SM_Op, Or))

TOVEK_ENUM(SM_Block, TOVEK_MEMBER(SM_Block, None), TOVEK_MEMBER(SM_Block, No_Transition),
           TOVEK_MEMBER(SM_Block, Not_Interruptible), TOVEK_MEMBER(SM_Block, Min_Time),
           TOVEK_MEMBER(SM_Block, Leave_When), TOVEK_MEMBER(SM_Block, Enter_When), TOVEK_MEMBER(SM_Block, Can_Exit),
           TOVEK_MEMBER(SM_Block, Can_Enter))

const char* const SM_OP_NAMES[SM_OP_COUNT] = {"true", "false", "==", "!=", ">", "<",
                                              "trigger", "finished", "after", "call", "or"};

// A condition is an operator applied to a named parameter and a comparison value.
TOVEK_RECORD(SM_Condition, TOVEK_FIELD(op, ""), TOVEK_FIELD(param, ""), TOVEK_FIELD(value, ""));

// A state's record includes its entry and exit gates (leaveWhen, enterWhen), its minimum time and
// whether it may be interrupted.
TOVEK_RECORD(SM_State,
             TOVEK_FIELD(name, ""),
             TOVEK_FIELD(animation, ""),
             TOVEK_FIELD(child, ""),
             TOVEK_FIELD(pos, ""),
             TOVEK_FIELD(breakOnEnter, ""),
             TOVEK_FIELD(minTime, ""),
             TOVEK_FIELD(noInterrupt, ""),
             TOVEK_FIELD(leaveWhen, ""),
             TOVEK_FIELD(enterWhen, ""));

// A transition joins two states with a blend and the conditions that must hold.
TOVEK_RECORD(SM_Transition,
             TOVEK_FIELD(from, ""),
             TOVEK_FIELD(to, ""),
             TOVEK_FIELD(blend, ""),
             TOVEK_FIELD(conditions, ""));

TOVEK_RECORD(SM_Param, TOVEK_FIELD(name, ""), TOVEK_FIELD(value, ""));

// Reflected in full, so runtime fields such as history and timeInState appear beside the authored
// graph.
TOVEK_RECORD(StateMachineNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(states, ""),
             TOVEK_FIELD(transitions, ""),
             TOVEK_FIELD(params, ""),
             TOVEK_FIELD(initial, ""),
             TOVEK_FIELD(anyPos, ""),
             TOVEK_FIELD(player, ""),
             TOVEK_FIELD(autostart, ""),
             TOVEK_FIELD(running, ""),
             TOVEK_FIELD(current, ""),
             TOVEK_FIELD(previous, ""),
             TOVEK_FIELD(timeInState, ""),
             TOVEK_FIELD(timeRunning, ""),
             TOVEK_FIELD(playerNode, ""),
             TOVEK_FIELD(history, ""),
             TOVEK_FIELD(historyLen, ""),
             TOVEK_FIELD(historyNext, ""),
             TOVEK_FIELD(lastFired, ""),
             TOVEK_FIELD(onEnterHook, ""),
             TOVEK_FIELD(explain, ""),
             TOVEK_FIELD(ways, ""),
             TOVEK_FIELD(wayCount, ""),
             TOVEK_FIELD(leaveMask, ""),
             TOVEK_FIELD(onStateChanged, ""));

// Running the states and transitions comes with the state machine subsystem.
void StateMachineNode_Update(Node*, GameContext*, float) {}

// Letting go of the player's animation comes with the state machine subsystem.
void StateMachineNode_Destroy(Node*, GameContext*) {}
