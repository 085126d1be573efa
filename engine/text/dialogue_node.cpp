#include "engine/text/dialogue_node.h"

TOVEK_ENUM(Dialogue_Mode, TOVEK_MEMBER(Dialogue_Mode, Box), TOVEK_MEMBER(Dialogue_Mode, Subtitles))

TOVEK_RECORD(DialogueNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(font, R"(gui:"true")"),
             TOVEK_FIELD(fontSize, R"(gui:"true" min:"8" max:"96")"),
             TOVEK_FIELD(textColor, R"(gui:"true")"),
             TOVEK_FIELD(speakerColor, R"(gui:"true")"),
             TOVEK_FIELD(panelColor, R"(gui:"true")"),
             TOVEK_FIELD(borderColor, R"(gui:"true")"),
             TOVEK_FIELD(padding, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(revealSpeed, R"(gui:"true" min:"0" max:"500")"),
             TOVEK_FIELD(advanceAction, R"(gui:"true")"),
             TOVEK_FIELD(localized, R"(gui:"true")"),
             TOVEK_FIELD(mode, R"(gui:"true")"),
             TOVEK_FIELD(lines, ""),
             TOVEK_FIELD(current, ""),
             TOVEK_FIELD(revealed, ""),
             TOVEK_FIELD(lineDone, ""),
             TOVEK_FIELD(time, ""),
             TOVEK_FIELD(started, ""),
             TOVEK_FIELD(lineTime, ""),
             TOVEK_FIELD(subId, ""),
             TOVEK_FIELD(voice, ""),
             TOVEK_FIELD(voiceSound, ""),
             TOVEK_FIELD(onLineShown, ""),
             TOVEK_FIELD(onFinished, ""));

// Revealing and advancing lines come with the dialogue subsystem.
void DialogueNode_Update(Node*, GameContext*, float) {}

// Drawing the box comes with the dialogue subsystem.
void DialogueNode_Render(Node*, GameContext*) {}

// Stopping the voice and removing the subtitle come with the dialogue subsystem.
void DialogueNode_Destroy(Node*, GameContext*) {}
