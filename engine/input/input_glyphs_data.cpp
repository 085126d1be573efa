// The prompt sheets' PNG images and atlas texts, built into the engine from
// engine/input/prompts (made by make_prompt_sheets).

#define PROMPT_FILE(symbol, file)                                   \
  ".global " #symbol "\n.type " #symbol ", @object\n.balign 16\n" #symbol \
  ":\n.incbin \"" TOVEK_PROMPTS_DIR "/" file "\"\n.global " #symbol "_end\n" #symbol "_end:\n"

asm(".pushsection .rodata\n"
    PROMPT_FILE(prompt_keyboard_png, "keyboard.png")
    PROMPT_FILE(prompt_xbox_png, "xbox.png")
    PROMPT_FILE(prompt_playstation_png, "playstation.png")
    PROMPT_FILE(prompt_switch_png, "switch.png")
    PROMPT_FILE(prompt_steamdeck_png, "steamdeck.png")
    PROMPT_FILE(prompt_keyboard_xml, "keyboard.xml")
    PROMPT_FILE(prompt_xbox_xml, "xbox.xml")
    PROMPT_FILE(prompt_playstation_xml, "playstation.xml")
    PROMPT_FILE(prompt_switch_xml, "switch.xml")
    PROMPT_FILE(prompt_steamdeck_xml, "steamdeck.xml")
    ".popsection\n");
