// What the client keeps of the server's replies and notifications.
#include "text_editor/lsp/client.h"

#include <cmath>
#include <limits>

namespace tovek::lsp {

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

const Json* json_object_get(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

std::string json_clone_string_field(const Json& value, std::string_view key) {
  const Json* m = json_object_get(value, key);
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

namespace {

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

Range parse_range(const Json* value) {
  if (!value) return {};
  return Range{parse_position(json_object_get(*value, "start")), parse_position(json_object_get(*value, "end"))};
}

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

void Client::store_completion(const Json* result) {
  clear_completion();
  ++completion_generation;
  isIncomplete = false;
  const Json* items = nullptr;
  if (result && result->is_object()) {
    const Json* m = json_object_get(*result, "items");
    if (m && m->is_array()) items = m;
    const Json* inc = json_object_get(*result, "isIncomplete");
    isIncomplete = inc && inc->is_boolean() && inc->get<bool>();
  } else if (result && result->is_array()) {
    items = result;
  }
  if (!items) return;
  completion_items.reserve(items->size());
  for (const Json& e : *items) {
    CompletionItem it;
    it.label = json_clone_string_field(e, "label");
    it.detail = json_clone_string_field(e, "detail");
    it.insertText = json_clone_string_field(e, "insertText");
    it.filterText = json_clone_string_field(e, "filterText");
    if (e.is_object()) {
      it.kind = number_field(&e, "kind", 0);
      it.snippet = number_field(&e, "insertTextFormat", 0) == 2;
      if (const Json* doc = json_object_get(e, "documentation")) {
        if (doc->is_string()) {
          it.documentation = doc->get<std::string>();
        } else if (doc->is_object()) {
          it.documentation = json_clone_string_field(*doc, "value");
          const Json* kind = json_object_get(*doc, "kind");
          it.documentation_is_markdown = kind && kind->is_string() && kind->get<std::string>() == "markdown";
        }
      }
      if (const Json* cmd = json_object_get(e, "command")) it.command = json_clone_string_field(*cmd, "command");
      const Json* te = json_object_get(e, "textEdit");
      if (te && te->is_object()) {
        const Json* range = json_object_get(*te, "range");
        if (!range) range = json_object_get(*te, "insert");
        if (range) {
          it.has_edit_range = true;
          it.edit_range = parse_range(range);
        }
        const Json* nt = json_object_get(*te, "newText");
        if (nt && nt->is_string()) it.insertText = nt->get<std::string>();
      }
    }
    it.raw = json_dump(e);
    completion_items.push_back(std::move(it));
  }
}

void Client::store_resolve(const Json* result) {
  ++resolve_generation;
  if (resolve_item_index < 0 || resolve_item_index >= static_cast<int64_t>(completion_items.size())) return;
  CompletionItem& item = completion_items[static_cast<std::size_t>(resolve_item_index)];
  item.resolved = true;
  if (!result) return;
  if (const Json* doc = json_object_get(*result, "documentation")) {
    if (doc->is_string()) {
      item.documentation = doc->get<std::string>();
    } else {
      item.documentation = json_clone_string_field(*doc, "value");
      if (const Json* kind = json_object_get(*doc, "kind"))
        item.documentation_is_markdown = kind->is_string() && kind->get<std::string>() == "markdown";
    }
  }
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
  activeSignature = number_field(result, "activeSignature", 0);
  activeParameter = number_field(result, "activeParameter", 0);
  const Json* sigs = result ? json_object_get(*result, "signatures") : nullptr;
  if (!sigs || !sigs->is_array() || sigs->empty()) return;
  for (const Json& e : *sigs) {
    SignatureInfo si;
    si.label = json_clone_string_field(e, "label");
    if (e.is_object()) {
      si.activeParameter = number_field(&e, "activeParameter", -1);
      if (const Json* ap = json_object_get(e, "activeParameter"); ap && !ap->is_number()) si.activeParameter = 0;
      const Json* params = json_object_get(e, "parameters");
      if (params && params->is_array()) {
        for (const Json& p : *params) {
          std::string text;
          const Json* label = json_object_get(p, "label");
          int64_t a = 0, b = 0;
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
  if (piece.is_string()) {
    *markdown = true;
    return piece.get<std::string>();
  }
  const Json* value = json_object_get(piece, "value");
  if (!value) return {};
  const std::string text = value->is_string() ? value->get<std::string>() : std::string();
  if (json_object_get(piece, "language")) {
    *markdown = true;
    return "```" + json_clone_string_field(piece, "language") + "\n" + text + "\n```";
  }
  const Json* kind = json_object_get(piece, "kind");
  *markdown = kind && kind->is_string() && kind->get<std::string>() == "markdown";
  return text;
}

}  // namespace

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
  if (kind == RequestKind::Formatting) append_text_edits(edits, "", result);
  else workspace_edits(edits, *result);
}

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
    d.severity = sev >= 1 && sev <= 4 ? sev : 1;
    d.source = json_clone_string_field(e, "source");
    if (const Json* tags = json_object_get(e, "tags"); tags && tags->is_array()) {
      for (const Json& t : *tags) {
        int64_t v = 0;
        if (!json_number(t, &v)) continue;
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
