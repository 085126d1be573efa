/*
 * Turns the editor's text commands into calls on the mixer's setters, and formats the per-bus
 * meter report. Each numeric verb splits its arguments into words, reads every word as a whole
 * integer or a finite float, and checks the bus, slot, parameter index and value ranges before
 * calling the matching setter. "mixer-load" instead checks that the text is a JSON array and hands
 * it to Mixer_LoadJSON.
 */
#include "engine/audio/mixer_commands.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/base/arena.h"
#include "engine/base/json.h"

namespace {

// The blank-separated words of the arguments.
std::vector<std::string_view> space_separated_words(std::string_view args) {
  // Only the space character separates words, so a tab stays inside a word. Runs of spaces and
  // trailing spaces add no empty words: "0  volume 1 " gives "0", "volume", "1".
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at < args.size()) {
    while (at < args.size() && args[at] == ' ') ++at;
    const size_t end = args.find(' ', at);
    if (at < args.size()) out.push_back(args.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    at = end == std::string_view::npos ? args.size() : end;
  }
  return out;
}

// The whole word must be the number: "12x" and "+1" both fail, because from_chars takes no
// trailing text and no leading plus sign.
bool read(std::string_view text, int64_t* out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return error == std::errc() && end == text.data() + text.size();
}

// A finite number only: "inf", "nan" and numbers beyond a float do not read.
bool read(std::string_view text, float* out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(*out);
}

bool bus_in_use(int64_t bus) { return bus >= 0 && bus < MIXER_MAX_BUSES && mixer.buses[bus].inUse; }

bool run_set(const std::vector<std::string_view>& w) {
  int64_t bus = 0;
  float value = 0;
  // The bus is checked only after both numbers have read, and the property's own range is checked
  // on the next lines, so "0 pan 2" returns false without touching the bus.
  if (w.size() != 3 || !read(w[0], &bus) || !read(w[2], &value) || !bus_in_use(bus)) return false;
  if (w[1] == "volume" && value >= 0 && value <= MIXER_COMMAND_MAX_VOLUME) Mixer_SetBusVolume(bus, value);
  else if (w[1] == "pan" && value >= -1 && value <= 1) Mixer_SetBusPan(bus, value);
  else if (w[1] == "mute" && (value == 0 || value == 1)) Mixer_SetBusMute(bus, value != 0);
  else if (w[1] == "solo" && (value == 0 || value == 1)) Mixer_SetBusSolo(bus, value != 0);
  else return false;
  return true;
}

bool run_fx(const std::vector<std::string_view>& w) {
  int64_t bus = 0, slot = 0, param = 0;
  float value = 0;
  if (w.size() != 4 || !read(w[0], &bus) || !read(w[1], &slot) || !read(w[2], &param) || !read(w[3], &value))
    return false;
  if (!bus_in_use(bus) || slot < 0 || slot >= mixer.buses[bus].effectCount) return false;
  // The parameter index counts positions in the effect type's parameter table, and its key is what
  // the setter receives. A type with no parameters, such as None, rejects every index.
  const std::span<const Mixer_Effect_Param> params = Mixer_EffectParams(mixer.buses[bus].effects[slot].type);
  if (param < 0 || param >= static_cast<int64_t>(params.size())) return false;
  return Mixer_SetEffectParam(bus, slot, params[size_t(param)].key, value);
}

bool run_fx_enabled(const std::vector<std::string_view>& w) {
  int64_t bus = 0, slot = 0, on = 0;
  if (w.size() != 3 || !read(w[0], &bus) || !read(w[1], &slot) || !read(w[2], &on)) return false;
  if (!bus_in_use(bus) || slot < 0 || slot >= mixer.buses[bus].effectCount) return false;
  // Any nonzero integer enables the effect, not just 1.
  Mixer_SetEffectEnabled(bus, slot, on != 0);
  return true;
}

}  // namespace

bool Mixer_RunCommand(std::string_view verb, std::string_view args) {
  if (verb == "mixer-set") return run_set(space_separated_words(args));
  if (verb == "mixer-fx") return run_fx(space_separated_words(args));
  if (verb == "mixer-fx-enabled") return run_fx_enabled(space_separated_words(args));
  if (verb == "mixer-load") {
    // Parsing here only checks that the text is a JSON array, so bad text returns false before the
    // buses change. Mixer_LoadJSON then reads the text itself.
    const JsonValue* buses = Json_Parse(args, Temp_Allocator());
    if (buses == nullptr || buses->kind != JsonKind::Array) return false;
    Mixer_LoadJSON(args);
    return true;
  }
  return false;
}

std::string Mixer_PeaksJSON() {
  std::string out = "[";
  for (const Mixer_Bus_Info& bus : Mixer_Buses()) {
    char item[96];
    // Each entry after the first gets a leading comma, giving for example
    // "[[0,0.5000,0.4800,0],[1,0.1200,0.1300,1]]".
    std::snprintf(item, sizeof item, "%s[%lld,%.4f,%.4f,%d]", out.size() > 1 ? "," : "",
                  static_cast<long long>(bus.index), static_cast<double>(bus.peakLeft),
                  static_cast<double>(bus.peakRight), bus.clipping ? 1 : 0);
    out += item;
  }
  return out + "]";
}
