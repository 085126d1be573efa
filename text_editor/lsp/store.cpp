// What the client keeps of the server's replies and notifications.
#include "text_editor/lsp/client.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovek::lsp {

// Reads any JSON number as int64_t, saturating rather than wrapping: unsigned values above
// INT64_MAX clamp to it, and floats are truncated toward zero, so 3.9 gives 3 and -2.7 gives -2.
// NaN becomes 0, and infinities or magnitudes at or past 9.2e18 clamp to the int64_t limits, which
// keeps the cast in range. Strings, booleans and null return false and leave *out untouched.
bool json_number(const Json& value, int64_t* out) {
  if (value.is_number_integer()) {
    *out = value.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(
                                            value.get<uint64_t>(), std::numeric_limits<int64_t>::max()))
                                      : value.get<int64_t>();
    return true;
  }
  if (value.is_number_float()) {
    const double d = std::trunc(value.get<double>());
    if (std::isnan(d)) *out = 0;
    else if (d >= 9.2e18) *out = std::numeric_limits<int64_t>::max();
    else if (d <= -9.2e18) *out = std::numeric_limits<int64_t>::min();
    else *out = static_cast<int64_t>(d);
    return true;
  }
  return false;
}

// The returned pointer points into value and stays valid only while value is unchanged; nullptr
// both for a non-object and for a missing key.
const Json* json_object_get(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// Gives an empty string when the key is missing or its value is not a string, so callers cannot
// tell those cases from a real empty string.
std::string json_clone_string_field(const Json& value, std::string_view key) {
  const Json* m = json_object_get(value, key);
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

namespace {

// A null value, a non-object, a missing key and a non-numeric member all give fallback.
int64_t number_field(const Json* value, std::string_view key, int64_t fallback) {
  if (!value) return fallback;
  const Json* m = json_object_get(*value, key);
  int64_t n = 0;
  return m && json_number(*m, &n) ? n : fallback;
}

Position parse_position(const Json* value) {
  if (!value || !value->is_object()) return {};
  return Position{number_field(value, "line", 0), number_field(value, "character", 0)};
}

}  // namespace

// A null or non-object value, or a missing start or end, yields zero positions in place of the
// missing parts.
Range parse_range(const Json* value) {
  if (!value) return {};
  return Range{parse_position(json_object_get(*value, "start")), parse_position(json_object_get(*value, "end"))};
}

// Appends without clearing list. Edits without a "range" member are skipped, a missing newText
// becomes empty, and key is filled through uri_key only when uri is non-empty, so edits given with
// "" keep the default key.
void append_text_edits(std::vector<TextEdit>& list, std::string_view uri, const Json* edits) {
  if (!edits || !edits->is_array() || edits->empty()) return;
  for (const Json& e : *edits) {
    const Json* range = json_object_get(e, "range");
    if (!range) continue;
    TextEdit te;
    if (!uri.empty()) te.key = uri_key(uri);
    te.range = parse_range(range);
    te.newText = json_clone_string_field(e, "newText");
    list.push_back(std::move(te));
  }
}

// The parsed reply stays while its items are stored, so that an item's JSON
// text is made only for the items that are resolved.
struct CompletionSource {
  // The elements in items point into doc's parsed data, so they stay usable only while this source
  // object lives; Client keeps it alive through completion_source.
  simdjson::dom::document doc;
  std::vector<simdjson::dom::element> items;  // parallel to the stored items
};

namespace {

// Completion lists can hold thousands of items, so they are read with
// simdjson's document reader rather than through a generic JSON tree. These
// helpers read members with the same rules as the tree helpers above.
using DomValue = simdjson::dom::element;

// Writes the member into *slot and returns slot, letting callers test and use the result in one
// expression; nullptr for a non-object or a missing key.
const DomValue* dom_member(const DomValue& value, std::string_view key, DomValue* slot) {
  if (!value.is_object()) return nullptr;
  if (value.get_object().at_key(key).get(*slot) != simdjson::SUCCESS) return nullptr;
  return slot;
}

std::string dom_string_field(const DomValue& value, std::string_view key) {
  DomValue m;
  std::string_view text;
  if (!dom_member(value, key, &m) || m.get_string().get(text) != simdjson::SUCCESS) return {};
  return std::string(text);
}

// Applies json_number's saturation rules to the three numeric kinds the document reader tells
// apart; any other type returns false.
bool dom_number(const DomValue& value, int64_t* out) {
  switch (value.type()) {
    case simdjson::dom::element_type::INT64: *out = value.get_int64().value_unsafe(); return true;
    case simdjson::dom::element_type::UINT64:
      *out = static_cast<int64_t>(
          std::min<uint64_t>(value.get_uint64().value_unsafe(), std::numeric_limits<int64_t>::max()));
      return true;
    case simdjson::dom::element_type::DOUBLE: {
      const double d = std::trunc(value.get_double().value_unsafe());
      if (std::isnan(d)) *out = 0;
      else if (d >= 9.2e18) *out = std::numeric_limits<int64_t>::max();
      else if (d <= -9.2e18) *out = std::numeric_limits<int64_t>::min();
      else *out = static_cast<int64_t>(d);
      return true;
    }
    default: return false;
  }
}

int64_t dom_number_field(const DomValue& value, std::string_view key, int64_t fallback) {
  DomValue m;
  int64_t n = 0;
  return dom_member(value, key, &m) && dom_number(m, &n) ? n : fallback;
}

Position dom_position(const DomValue* value) {
  if (!value || !value->is_object()) return {};
  return Position{dom_number_field(*value, "line", 0), dom_number_field(*value, "character", 0)};
}

// Missing start or end members become zero positions, as in parse_range.
Range dom_range(const DomValue& value) {
  DomValue s, e;
  return Range{dom_position(dom_member(value, "start", &s)), dom_position(dom_member(value, "end", &e))};
}

// The completion store proper: `result` is the reply's result member (an
// element of source's document), or nullptr when it has none.
void fill_completion(Client& c, const DomValue* result, std::shared_ptr<CompletionSource> source) {
  // The generation is bumped and isIncomplete reset before any check, so a reply with no items
  // still counts as a new, empty result.
  c.clear_completion();
  ++c.completion_generation;
  c.isIncomplete = false;
  simdjson::dom::array items;
  bool have_items = false;
  // The result may be an object holding "items" and "isIncomplete", or a bare array of items;
  // anything else leaves the list empty. isIncomplete is set only by a real boolean true.
  if (result && result->is_object()) {
    DomValue m;
    if (dom_member(*result, "items", &m) && m.is_array()) have_items = m.get_array().get(items) == simdjson::SUCCESS;
    bool inc = false;
    c.isIncomplete = dom_member(*result, "isIncomplete", &m) && m.get_bool().get(inc) == simdjson::SUCCESS && inc;
  } else if (result && result->is_array()) {
    have_items = result->get_array().get(items) == simdjson::SUCCESS;
  }
  // Returns before completion_source is assigned, so a source with no items is dropped here.
  if (!have_items) return;
  c.completion_items.reserve(items.size());
  source->items.reserve(items.size());
  for (DomValue e : items) {
    CompletionItem it;
    it.label = dom_string_field(e, "label");
    it.detail = dom_string_field(e, "detail");
    it.insertText = dom_string_field(e, "insertText");
    it.filterText = dom_string_field(e, "filterText");
    // Non-object items are still pushed below with empty fields, so that source->items stays
    // index-aligned with completion_items.
    if (e.is_object()) {
      it.kind = dom_number_field(e, "kind", 0);
      // insertTextFormat 2 is the protocol's snippet format; any other value or a missing member
      // means plain text.
      it.snippet = dom_number_field(e, "insertTextFormat", 0) == 2;
      DomValue doc, cmd, te, range, nt;
      // documentation is either a plain string or an object whose "value" holds the text and whose
      // "kind" says whether it is markdown.
      if (dom_member(e, "documentation", &doc)) {
        std::string_view text;
        if (doc.get_string().get(text) == simdjson::SUCCESS) {
          it.documentation = std::string(text);
        } else if (doc.is_object()) {
          it.documentation = dom_string_field(doc, "value");
          it.documentation_is_markdown = dom_string_field(doc, "kind") == "markdown";
        }
      }
      if (dom_member(e, "command", &cmd)) it.command = dom_string_field(cmd, "command");
      if (dom_member(e, "textEdit", &te) && te.is_object()) {
        // An edit with "range" is read directly; one with "insert" (an insert-and-replace edit)
        // uses its insert range. newText, when present, replaces the insertText read above.
        if (dom_member(te, "range", &range) || dom_member(te, "insert", &range)) {
          it.has_edit_range = true;
          it.edit_range = dom_range(range);
        }
        std::string_view text;
        if (dom_member(te, "newText", &nt) && nt.get_string().get(text) == simdjson::SUCCESS)
          it.insertText = std::string(text);
      }
    }
    // Both vectors grow together, so index i names the same item in each; completion_raw depends
    // on this.
    source->items.push_back(e);
    c.completion_items.push_back(std::move(it));
  }
  c.completion_source = std::move(source);
}

// One document reader for every reply: it keeps its buffers between them.
simdjson::dom::parser& reply_parser() {
  // Function-local static, so its buffers are reused across replies; each parse writes into the
  // caller's own document rather than the parser's.
  static simdjson::dom::parser parser;
  return parser;
}

// Parses text into a new source's document; nullptr when it is not JSON.
std::shared_ptr<CompletionSource> parse_source(std::string_view text, DomValue* root) {
  // parse_into_document puts the parsed data in source->doc, so the elements taken from root
  // outlive the shared parser's next parse.
  auto source = std::make_shared<CompletionSource>();
  if (reply_parser().parse_into_document(source->doc, text.data(), text.size()).get(*root) != simdjson::SUCCESS)
    return nullptr;
  return source;
}

}  // namespace

// A tree result is dumped to text and parsed again so both entry points store through
// fill_completion with a CompletionSource; a null result or a failed parse stores an empty list.
void Client::store_completion(const Json* result) {
  DomValue root;
  std::shared_ptr<CompletionSource> source = result ? parse_source(json_dump(*result), &root) : nullptr;
  fill_completion(*this, source ? &root : nullptr, source);
}

// Returns false, leaving the message to the caller, for non-JSON, non-objects, anything with a
// "method" member, and ids not pending as Completion. A missing or non-numeric id reads as 0. A
// matching entry is erased even when stale; only the reply whose id equals latest_completion_id is
// stored, and older replies are consumed and dropped.
bool Client::take_completion_reply(std::string_view body) {
  DomValue msg, m;
  std::shared_ptr<CompletionSource> source = parse_source(body, &msg);
  if (!source || !msg.is_object() || dom_member(msg, "method", &m)) return false;
  int64_t id = 0;
  if (dom_member(msg, "id", &m)) dom_number(m, &id);
  auto it = pending.find(id);
  if (it == pending.end() || it->second != RequestKind::Completion) return false;
  pending.erase(it);
  if (id == latest_completion_id) fill_completion(*this, dom_member(msg, "result", &m), std::move(source));
  return true;
}

// Makes an item's compact JSON text only on first request and caches it in item.raw; an index past
// the end gets a reference to a static empty string.
const std::string& Client::completion_raw(std::size_t index) {
  static const std::string none;
  if (index >= completion_items.size()) return none;
  CompletionItem& item = completion_items[index];
  if (item.raw.empty() && completion_source && index < completion_source->items.size())
    item.raw = simdjson::minify(completion_source->items[index]);
  return item.raw;
}

// The generation is bumped even when resolve_item_index is out of range, and the item is marked
// resolved even for a null result.
void Client::store_resolve(const Json* result) {
  ++resolve_generation;
  if (resolve_item_index < 0 || resolve_item_index >= static_cast<int64_t>(completion_items.size())) return;
  CompletionItem& item = completion_items[static_cast<std::size_t>(resolve_item_index)];
  item.resolved = true;
  if (!result) return;
  // Documentation is replaced only when the member is present; the markdown flag changes only when
  // a "kind" member exists. A value that is neither string nor object clears the text.
  if (const Json* doc = json_object_get(*result, "documentation")) {
    if (doc->is_string()) {
      item.documentation = doc->get<std::string>();
    } else {
      item.documentation = json_clone_string_field(*doc, "value");
      if (const Json* kind = json_object_get(*doc, "kind"))
        item.documentation_is_markdown = kind->is_string() && kind->get<std::string>() == "markdown";
    }
  }
  // Detail is overwritten only by a non-empty value, so a resolve can add or change detail but
  // never erase it.
  const std::string detail = json_clone_string_field(*result, "detail");
  if (!detail.empty()) item.detail = detail;
}

namespace {

// Byte offset in label of a UTF-16 offset, as signature parameter offsets count.
std::size_t label_byte_offset(std::string_view label, int64_t units) {
  if (units <= 0) return 0;
  return static_cast<std::size_t>(code_byte_from_u16(label, units));
}

}  // namespace

void Client::store_signature_help(const Json* result) {
  clear_signatures();
  ++signature_generation;
  // With a null result both indexes fall back to 0.
  activeSignature = number_field(result, "activeSignature", 0);
  activeParameter = number_field(result, "activeParameter", 0);
  const Json* sigs = result ? json_object_get(*result, "signatures") : nullptr;
  if (!sigs || !sigs->is_array() || sigs->empty()) return;
  for (const Json& e : *sigs) {
    SignatureInfo si;
    si.label = json_clone_string_field(e, "label");
    if (e.is_object()) {
      // An absent activeParameter gives -1 and a present non-number, such as null, gives 0; a
      // number is used as read.
      si.activeParameter = number_field(&e, "activeParameter", -1);
      if (const Json* ap = json_object_get(e, "activeParameter"); ap && !ap->is_number()) si.activeParameter = 0;
      const Json* params = json_object_get(e, "parameters");
      if (params && params->is_array()) {
        for (const Json& p : *params) {
          std::string text;
          const Json* label = json_object_get(p, "label");
          int64_t a = 0, b = 0;
          // A parameter label is a string or a pair of UTF-16 offsets into the signature label.
          // For "foo(int x)" the pair [4, 9] gives bytes 4 to 9, "int x". A reversed pair gives an
          // empty text, and any other shape pushes an empty string, so parameters stays aligned
          // with the server's list.
          if (label && label->is_string()) {
            text = label->get<std::string>();
          } else if (label && label->is_array() && label->size() == 2 && json_number((*label)[0], &a) &&
                     json_number((*label)[1], &b)) {
            const std::size_t from = label_byte_offset(si.label, a);
            std::size_t to = label_byte_offset(si.label, b);
            if (to < from) to = from;
            text = si.label.substr(from, to - from);
          }
          si.parameters.push_back(std::move(text));
        }
      }
    }
    signatures.push_back(std::move(si));
  }
}

namespace {

// One piece of hover contents: its text and whether it is markdown.
std::string hover_piece(const Json& piece, bool* markdown) {
  *markdown = false;
  // A bare string piece is treated as markdown.
  if (piece.is_string()) {
    *markdown = true;
    return piece.get<std::string>();
  }
  const Json* value = json_object_get(piece, "value");
  if (!value) return {};
  const std::string text = value->is_string() ? value->get<std::string>() : std::string();
  // A piece with "language" becomes a fenced code block: {"language":"lua","value":"x"} gives
  // "```lua", "x" and "```" on three lines.
  if (json_object_get(piece, "language")) {
    *markdown = true;
    return "```" + json_clone_string_field(piece, "language") + "\n" + text + "\n```";
  }
  const Json* kind = json_object_get(piece, "kind");
  *markdown = kind && kind->is_string() && kind->get<std::string>() == "markdown";
  return text;
}

}  // namespace

// Array pieces are joined by a blank line, empty pieces included, and the whole hover is markdown
// when any piece is.
void Client::store_hover(const Json* result) {
  hover_text.clear();
  hover_is_markdown = false;
  ++hover_generation;
  const Json* contents = result ? json_object_get(*result, "contents") : nullptr;
  if (!contents) return;
  if (contents->is_array()) {
    bool first = true;
    for (const Json& piece : *contents) {
      bool md = false;
      const std::string text = hover_piece(piece, &md);
      if (!first) hover_text += "\n\n";
      first = false;
      hover_text += text;
      hover_is_markdown = hover_is_markdown || md;
    }
  } else {
    hover_text = hover_piece(*contents, &hover_is_markdown);
  }
}

// The result may be one location object or an array of them. An entry with "uri" is read as a
// plain location, and a non-string uri skips it without trying targetUri; otherwise targetUri with
// targetSelectionRange is used. A missing range gives zero positions.
void Client::store_locations(RequestKind kind, const Json* result) {
  clear_locations();
  locations_kind = kind;
  ++locations_generation;
  auto add = [this](const Json& e) {
    const Json* range = nullptr;
    std::string uri;
    if (const Json* u = json_object_get(e, "uri")) {
      if (!u->is_string()) return;
      uri = u->get<std::string>();
      range = json_object_get(e, "range");
    } else {
      const Json* t = json_object_get(e, "targetUri");
      if (!t || !t->is_string()) return;
      uri = t->get<std::string>();
      range = json_object_get(e, "targetSelectionRange");
    }
    Location loc;
    loc.key = uri_key(uri);
    loc.uri = std::move(uri);
    loc.range = parse_range(range);
    locations.push_back(std::move(loc));
  };
  if (result && result->is_object()) add(*result);
  else if (result && result->is_array())
    for (const Json& e : *result) add(e);
}

namespace {

// The edits of a workspace edit: its "changes", then its "documentChanges".
void workspace_edits(std::vector<TextEdit>& list, const Json& edit) {
  if (!edit.is_object()) return;
  const Json* changes = json_object_get(edit, "changes");
  if (changes && changes->is_object() && !changes->empty())
    for (auto it = changes->begin(); it != changes->end(); ++it) append_text_edits(list, it.key(), &it.value());
  const Json* doc_changes = json_object_get(edit, "documentChanges");
  if (doc_changes && doc_changes->is_array()) {
    for (const Json& e : *doc_changes) {
      std::string uri;
      if (const Json* td = json_object_get(e, "textDocument"); td && td->is_object())
        uri = json_clone_string_field(*td, "uri");
      append_text_edits(list, uri, json_object_get(e, "edits"));
    }
  }
}

}  // namespace

// Actions with no "edit" member, or whose edit yields no text edits, are left out of code_actions.
void Client::store_code_actions(const Json* result) {
  clear_code_actions();
  ++code_action_generation;
  if (!result || !result->is_array() || result->empty()) return;
  for (const Json& e : *result) {
    const Json* edit = json_object_get(e, "edit");
    if (!edit) continue;
    CodeAction action;
    workspace_edits(action.edits, *edit);
    if (action.edits.empty()) continue;
    action.title = json_clone_string_field(e, "title");
    action.kind = json_clone_string_field(e, "kind");
    const Json* pref = json_object_get(e, "isPreferred");
    action.isPreferred = pref && pref->is_boolean() && pref->get<bool>();
    code_actions.push_back(std::move(action));
  }
}

void Client::store_edits(RequestKind kind, const Json* result) {
  clear_edits();
  ++edits_generation;
  edits_kind = kind;
  if (!result) return;
  // A formatting result is a bare edit array with no file, so its edits keep an empty key; other
  // kinds are read as workspace edits.
  if (kind == RequestKind::Formatting) append_text_edits(edits, "", result);
  else workspace_edits(edits, *result);
}

// Replaces the whole list stored for the file, so an empty array clears it; a missing or
// non-string uri is keyed by uri_key(""), and a non-array diagnostics member leaves the stored
// list untouched.
void Client::store_diagnostics(const Json& params) {
  const Json* uri = json_object_get(params, "uri");
  const std::string key = uri_key(uri && uri->is_string() ? uri->get<std::string>() : std::string());
  const Json* list = json_object_get(params, "diagnostics");
  if (!list || !list->is_array()) return;
  std::vector<Diagnostic> out;
  out.reserve(list->size());
  for (const Json& e : *list) {
    Diagnostic d;
    d.message = json_clone_string_field(e, "message");
    const int64_t sev = number_field(&e, "severity", 1);
    // Severity outside 1 to 4, or missing, becomes 1.
    d.severity = sev >= 1 && sev <= 4 ? sev : 1;
    d.source = json_clone_string_field(e, "source");
    if (const Json* tags = json_object_get(e, "tags"); tags && tags->is_array()) {
      for (const Json& t : *tags) {
        int64_t v = 0;
        if (!json_number(t, &v)) continue;
        // Tag 1 marks unnecessary code and tag 2 deprecated code; other values and non-numbers are
        // ignored.
        if (v == 1) d.unnecessary = true;
        if (v == 2) d.deprecated = true;
      }
    }
    d.range = parse_range(json_object_get(e, "range"));
    out.push_back(std::move(d));
  }
  diagnostics[key] = std::move(out);
}

}  // namespace tovek::lsp
