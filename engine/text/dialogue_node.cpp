/*
 * A UI element that shows a queue of dialogue lines one at a time, either in a drawn box with a
 * typewriter reveal or as timed subtitles. DialogueNode_Show copies the lines into the node's own
 * buffer and opens the first line. Each update then starts the line's media once (voice, and in
 * Subtitles mode the subtitle), then reveals characters or counts down the subtitle time, and
 * advances on the configured input action. Advancing first finishes an unfinished line and only
 * then moves on. `current` is the open line's index, -1 when closed. end_line_media clears
 * `started`, so the next update starts the new line's media. Listeners hear "line_shown" with the
 * 1-based line number and "finished".
 */
#include "engine/text/dialogue_node.h"
#include "engine/audio/mixer.h"
#include "engine/core/game_context.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/input/accessibility.h"
#include "engine/input/input.h"
#include "engine/project/locale.h"
#include "engine/project/project_apply.h"
#include "engine/resources/resource_manager.h"
#include "engine/text/rich_text.h"
#include "engine/text/subtitles.h"
#include "engine/widgets/ui_element.h"

// Box draws the panel and text itself; Subtitles hands each line to the subtitle system and draws
// nothing.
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

namespace {

// A subject with no notify set is skipped silently.
void raise(EventSubject* subject, Node* node, const EventValue& value, GameContext* ctx) {
  if (subject->notify) subject->notify(subject, node, value, ctx);
}

// Stops what the current line started: its voice, its sound and its
// subtitle. The line starts again when next updated.
void end_line_media(DialogueNode* d) {
  Mixer_StopVoice(d->voice);
  // The handle is reset after stopping, so calling this again stops nothing.
  d->voice = Mixer_Voice_Handle{};
  if (d->voiceSound) {
    ResourceManager* resources = GameContext_Resources(d->gameContext);
    // The sound goes back through the context's resource manager; the pointer is cleared even when
    // no manager is found.
    if (resources) ResourceManager_ReleaseSound(resources, d->voiceSound);
    d->voiceSound = nullptr;
  }
  Subtitles_Hide(d->subId);
  d->subId = 0;
  d->started = false;
}

// Loads the line's voice and plays it when an audio device is there; gives
// its length in seconds, or a negative value when the line has no voice or
// the file cannot be loaded.
float start_voice(DialogueNode* d, const Dialogue_Line& line, GameContext* ctx) {
  ResourceManager* resources = GameContext_Resources(ctx);
  // Each missing piece gives -1, which start_line reads as "no voice" and falls back to reading
  // time.
  if (line.voice.empty() || !ctx || !ctx->game || !resources || !resources->loadAudioSound) return -1;
  const std::string path = Project_ResolveAssetPath(ctx, line.voice);
  AudioSound* sound = nullptr;
  if (path.empty() || !resources->loadAudioSound(resources, path, &sound) || !sound) return -1;
  d->voiceSound = sound;
  // Samples are interleaved in stereo, so the frame count is half the sample count; 2 *
  // MIXER_SAMPLE_RATE samples make 1 second.
  const int64_t frames = (int64_t)sound->pcm.size() / 2;  // interleaved stereo
  // The sound is held and its length returned even with no audio device, so subtitle timing still
  // follows the voice.
  if (Mixer_DeviceReady() && frames > 0) {
    Mixer_Init();
    const int bus = Audio_BusFor(resources, sound->filePath, "SFX");
    d->voice = Mixer_PlaySound(sound->pcm, bus, sound, 1, 0, 1);
  }
  return (float)frames / (float)MIXER_SAMPLE_RATE;
}

// What a line does once when it comes up: its voice, and in Subtitles mode
// its subtitle for the voice's length (or the reading time), shown at once.
void start_line(DialogueNode* d, GameContext* ctx) {
  d->started = true;
  const Dialogue_Line line = d->lines[(size_t)d->current];
  const float voiceLength = start_voice(d, line, ctx);
  if (d->mode != Dialogue_Mode::Subtitles) return;
  Dialogue_Shown shown = DialogueNode_LineText(d, ctx);
  // Example: a 2.0 s voice shows the subtitle for 2.3 s; without one, the text's reading time is
  // used.
  const float duration = voiceLength >= 0 ? voiceLength + 0.3f : Subtitles_ReadingTime(shown.text);
  d->lineTime = duration;
  d->subId = Subtitles_Show(Access_Of(ctx), shown.text, shown.speaker, false, Color{0, 0, 0, 0}, duration);
  // A subtitle appears whole at once, so the line is done and "line_shown" fires right away.
  d->lineDone = true;
  // Listeners get the 1-based line number: current 0 is reported as 1.
  raise(&d->onLineShown, d, EventValue{d->current + 1}, ctx);
}

}  // namespace

bool DialogueNode_IsOpen(const DialogueNode* d) {
  return d && d->current >= 0 && d->current < (int64_t)d->lines.size();
}

// Localized mode uses the line's text and speaker as keys; an empty speaker is left empty rather
// than looked up.
Dialogue_Shown DialogueNode_LineText(DialogueNode* d, GameContext* ctx) {
  Dialogue_Shown shown;
  if (!DialogueNode_IsOpen(d)) return shown;
  if (!ctx) ctx = d->gameContext;
  const Dialogue_Line& line = d->lines[(size_t)d->current];
  if (d->localized && ctx && ctx->game) {
    shown.text = Locale_Get(ctx->game, line.text);
    if (!line.speaker.empty()) shown.speaker = Locale_Get(ctx->game, line.speaker);
  } else {
    shown.text = line.text;
    shown.speaker = line.speaker;
  }
  return shown;
}

void DialogueNode_Show(DialogueNode* d, std::span<const Dialogue_Line> lines) {
  if (!d) return;
  // Every string, NUL-terminated, in one block: copied before the node's
  // buffer is written, since the lines may be views into it.
  std::string packed;
  for (const Dialogue_Line& line : lines) {
    // Each line adds its speaker, text and voice, each followed by a NUL: speaker "A", text "Hi",
    // no voice gives "A\0Hi\0\0", six bytes.
    for (std::string_view part : {line.speaker, line.text, line.voice}) packed.append(part).push_back('\0');
  }
  std::string_view stored;
  if (!lines.empty()) {
    // An empty queue stores nothing and simply closes the dialogue below.
    stored = Node_StoreString(d, packed, &d->linesBuffer, &d->linesCapacity);
    if (!stored.data()) return;  // out of memory: the old queue stays
  }
  // The old line's media stops only once storing has succeeded, so a failed Show changes nothing.
  end_line_media(d);
  d->lines.clear();
  d->lines.reserve(lines.size());
  size_t at = 0;
  // Takes each part in the order it was packed; `at` steps past the part and its NUL.
  auto next = [&](std::string_view given) {
    std::string_view part = stored.substr(at, given.size());
    at += given.size() + 1;
    return part;
  };
  for (const Dialogue_Line& line : lines) {
    Dialogue_Line copy;
    copy.speaker = next(line.speaker);
    copy.text = next(line.text);
    copy.voice = next(line.voice);
    d->lines.push_back(copy);
  }
  // A non-empty queue opens at the first line, and its media starts on the next update.
  d->current = d->lines.empty() ? -1 : 0;
  d->revealed = 0;
  d->lineDone = false;
  d->started = false;
}

void DialogueNode_Advance(DialogueNode* d, GameContext* ctx) {
  if (!DialogueNode_IsOpen(d)) return;
  if (!ctx) ctx = d->gameContext;
  if (!d->lineDone) {
    // Far above any line length, so the whole line counts as revealed.
    d->revealed = 1000000000.0f;
    d->lineDone = true;
    raise(&d->onLineShown, d, EventValue{d->current + 1}, ctx);
    return;
  }
  // Stops this line's media and clears `started`, so the next update starts the following line.
  end_line_media(d);
  d->current += 1;
  d->revealed = 0;
  d->lineDone = false;
  // Past the last line the dialogue closes and "finished" fires.
  if (d->current >= (int64_t)d->lines.size()) {
    d->current = -1;
    raise(&d->onFinished, d, EventValue{}, ctx);
  }
}

void DialogueNode_Close(DialogueNode* d, GameContext* ctx) {
  if (!DialogueNode_IsOpen(d)) return;
  if (!ctx) ctx = d->gameContext;
  end_line_media(d);
  // Closing mid-line still raises "finished", as reaching the end does.
  d->current = -1;
  raise(&d->onFinished, d, EventValue{}, ctx);
}

void DialogueNode_Update(Node* node, GameContext* ctx, float dt) {
  auto* d = static_cast<DialogueNode*>(node);
  // Time runs even while closed; rendering uses it for glyph effects and the marker's hop.
  d->time += dt;
  if (!DialogueNode_IsOpen(d)) return;
  if (!ctx) ctx = node->gameContext;
  const int64_t line = d->current;
  if (!d->started) start_line(d, ctx);
  // A listener of "line_shown" may have closed the dialogue or shown another.
  if (!DialogueNode_IsOpen(d) || d->current != line || !d->started) return;
  if (d->mode == Dialogue_Mode::Subtitles) {
    // Subtitle lines move on by themselves once their display time runs out.
    d->lineTime -= dt;
    if (d->lineTime <= 0) {
      DialogueNode_Advance(d, ctx);
      return;
    }
  } else if (!d->lineDone) {
    const int64_t n = Text_PlainLength(DialogueNode_LineText(d, ctx).text);
    // revealSpeed is characters per second: 40 with dt 0.05 adds 2. Zero or less reveals the whole
    // line in one step.
    d->revealed += d->revealSpeed > 0 ? dt * d->revealSpeed : (float)n;
    if ((int64_t)d->revealed >= n) {
      d->lineDone = true;
      raise(&d->onLineShown, d, EventValue{d->current + 1}, ctx);
      // The listener may have changed the dialogue, so this checks it again before reading input.
      if (!DialogueNode_IsOpen(d) || d->current != line || !d->started) return;
    }
  }
  // Without input or an action name only script calls advance; an action the input system does not
  // know is ignored below.
  if (!ctx || !ctx->input || d->advanceAction.empty()) return;
  bool known = false;
  const ActionState state = Input_ActionStateByName(ctx->input, d->advanceAction, &known);
  if (known && state.pressed) DialogueNode_Advance(d, ctx);
}

void DialogueNode_Render(Node* node, GameContext* ctx) {
  auto* d = static_cast<DialogueNode*>(node);
  if (!IsWindowReady() || !DialogueNode_IsOpen(d) || d->mode != Dialogue_Mode::Box) return;
  if (!ctx) ctx = node->gameContext;
  // A global position of exactly (0, 0) is taken as not yet computed, so the local position is
  // used.
  const Vector2 pos = node->globalPosition.x == 0 && node->globalPosition.y == 0 ? node->position : node->globalPosition;
  const Rectangle box{pos.x, pos.y, d->size.x, d->size.y};
  DrawRectangleRounded(box, 0.08f, 8, d->panelColor);
  DrawRectangleRoundedLinesEx(box, 0.08f, 8, 2, d->borderColor);
  const Dialogue_Shown shown = DialogueNode_LineText(d, ctx);
  Text_Font* font = Text_GetFont(d->font, d->fontSize, false, ctx);
  const float x = pos.x + d->padding;
  float y = pos.y + d->padding;
  if (!shown.speaker.empty()) {
    Text_LayoutResult name = Text_Layout(shown.speaker, d->speakerColor, d->fontSize * 0.9f, 0, false, 0, 1,
                                         Text_MeasureForLayout, font);
    Text_DrawGlyphs(font, name.glyphs.data(), name.glyphs.size(), -1, Vector2{x, y}, 0, 1, d->time);
    // The speaker is drawn at 0.9 of the font size, with a gap of 0.35 of it before the text.
    y += name.extent.y + d->fontSize * 0.35f;
  }
  // The text wraps at the box width less padding on both sides: 900 - 2 * 20 = 860 with the
  // defaults.
  Text_LayoutResult text = Text_Layout(shown.text, d->textColor, d->fontSize, 0, true, d->size.x - 2 * d->padding,
                                       1.25f, Text_MeasureForLayout, font);
  // -1 draws every glyph; during the reveal only the whole characters revealed so far are drawn.
  const int64_t count = d->lineDone ? -1 : (int64_t)d->revealed;
  Text_DrawGlyphs(font, text.glyphs.data(), text.glyphs.size(), count, Vector2{x, y}, 0, 1, d->time);
  if (!d->lineDone) return;
  // The continue marker hops 3 pixels every third of a second.
  const float mx = pos.x + d->size.x - d->padding;
  // Example: time 0.4 gives (int)1.2 = 1, odd, so the marker sits 3 pixels lower.
  const float yb = pos.y + d->size.y - d->padding + 3.0f * (float)((int64_t)(d->time * 3) % 2);
  // A downward triangle 12 wide and 10 tall in the bottom-right corner inside the padding, drawn
  // only once the line is done.
  DrawTriangle(Vector2{mx - 12, yb - 10}, Vector2{mx - 6, yb}, Vector2{mx, yb - 10}, d->borderColor);
}

void DialogueNode_Destroy(Node* node, GameContext*) {
  auto* d = static_cast<DialogueNode*>(node);
  // Stops and releases the current line's media before the event subjects go away.
  end_line_media(d);
  DestroySubject(&d->onLineShown);
  DestroySubject(&d->onFinished);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_dialogue(Scene* scene, Node* parent) {
  // A 900 by 170 label-type element placed at (190, 520), with a 24-point font, 20 px padding and
  // a reveal speed of 40 characters per second.
  auto* node = UIElement_New<DialogueNode>(scene, "Dialogue", WidgetType::Label, Vector2{900, 170});
  if (!node) return nullptr;
  node->position = Vector2{190, 520};
  node->fontSize = 24;
  node->textColor = KIND_UI_TEXT;
  node->speakerColor = Color{250, 204, 21, 255};
  node->panelColor = Color{15, 18, 28, 230};
  node->borderColor = Color{92, 141, 255, 255};
  node->padding = 20;
  node->revealSpeed = 40;
  // The "confirm" action advances by default; the copy is owned by the node.
  node->advanceAction = Node_CopyString(node, "confirm");
  node->mode = Dialogue_Mode::Box;
  // Starts closed until lines are shown.
  node->current = -1;
  node->update = DialogueNode_Update;
  node->render = DialogueNode_Render;
  node->onDestroy = DialogueNode_Destroy;
  EventSubject_Init(&node->onLineShown, node, "line_shown");
  EventSubject_Init(&node->onFinished, node, "finished");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view DIALOGUE_KEYWORDS[] = {"dialogue", "dialoguebox"};

}  // namespace

// The row has no bounds or scene-block hooks, only the factory, keywords and script type name.
constexpr Node_KindHooks DIALOGUE_NODE_KIND{
    .factory = factory_dialogue,
    .keywords = DIALOGUE_KEYWORDS,
    .scriptTypeName = "DialogueNode",
};
