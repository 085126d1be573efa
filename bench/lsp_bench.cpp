// The language-server client's handling of a large completion reply: the
// framed body as it arrives, cut out of the stream, parsed and stored as the
// completion list, against RapidJSON parsing the same body into a document.
#include <rapidjson/document.h>

#include <benchmark/benchmark.h>

#include <string>

#include "text_editor/lsp/client.h"

namespace {

// A completion reply shaped like the ones a Lua server sends: every item with
// a label, kind, detail, markdown documentation, sort text, a text edit and
// the server's own data.
std::string completion_reply(int items, int64_t id) {
  using tovek::lsp::Json;
  Json list = Json::array();
  for (int i = 0; i < items; ++i) {
    const std::string name = "member_" + std::to_string(i);
    Json item = Json::object();
    item["label"] = name;
    item["kind"] = 1 + i % 25;
    item["detail"] = "(method) Node:" + name + "(x: number, y: number)";
    item["documentation"] = {{"kind", "markdown"},
                             {"value", "```lua\n(method) Node:" + name +
                                           "(x: number, y: number)\n```\n\n---\n\nMoves the node by `x` and `y` "
                                           "pixels in its parent's space.\n\n@*param* `x` — pixels"}};
    item["sortText"] = std::to_string(1000 + i);
    item["insertTextFormat"] = 2;
    item["textEdit"] = {{"range", {{"start", {{"line", 41}, {"character", 9}}}, {"end", {{"line", 41}, {"character", 12}}}}},
                        {"newText", name + "(${1:x}, ${2:y})"}};
    item["data"] = {{"uri", "file:///home/user/game/scripts/player.lua"}, {"id", i}, {"version", 7}};
    list.push_back(std::move(item));
  }
  Json reply = Json::object();
  reply["jsonrpc"] = "2.0";
  reply["id"] = id;
  reply["result"] = {{"isIncomplete", false}, {"items", std::move(list)}};
  return reply.dump();
}

constexpr int kItems = 5000;

void BM_StoreCompletionReply(benchmark::State& state) {
  const std::string framed = tovek::lsp::frame_message(completion_reply(kItems, 1));
  tovek::lsp::Client client;
  client.init();
  for (auto _ : state) {
    client.pending[1] = tovek::lsp::RequestKind::Completion;
    client.latest_completion_id = 1;
    for (std::size_t at = 0; at < framed.size(); at += 4096) client.feed_bytes(std::string_view(framed).substr(at, 4096));
    benchmark::DoNotOptimize(client.completion_items.data());
  }
  if (client.completion_items.size() != kItems) state.SkipWithError("completion items were not stored");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(framed.size()));
}
BENCHMARK(BM_StoreCompletionReply)->Unit(benchmark::kMillisecond);

void BM_CompletionReplyRapidJson(benchmark::State& state) {
  const std::string body = completion_reply(kItems, 1);
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(body.data(), body.size());
    benchmark::DoNotOptimize(doc.IsObject());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_CompletionReplyRapidJson)->Unit(benchmark::kMillisecond);

}  // namespace
