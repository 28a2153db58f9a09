// json-bench — JsonObject against nlohmann::json on the two documents the share client reads: a share
// page's data with 10,000 entries and a folder listing of 100, each parsed and then queried the way
// ResolveShare's loops query them (list.length, then per entry size, path, fs_id in JSON form, isdir,
// app_id, parent_path, server_filename on the page; size, path, fs_id, isdir, server_filename in the
// listing). Every answer is taken as text, as the share client takes it.
//
// nlohmann is measured twice: with a JSON pointer made from the path text for every query (the same work
// as ours: text in, value out), and with chained operator[] on keys written into the program. Each figure
// is the best of ROUNDS rounds; the ratios are printed at the end of the one run.
//
// Ours reads our text (GBK) and nlohmann UTF-8: the same documents, in the encoding each expects.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/TextCodec.h"
#include "script/JsonObject.h"

namespace {

// The page data as the service writes it: names unescaped, many members per entry.
std::string PageData(int entries) {
    std::string s = "{\"loginstate\":0,\"sign\":\"3f1c0a9d8e7b6c5d4e3f2a1b0c9d8e7f6a5b4c3d\",\"timestamp\":1700000000,"
                    "\"bdstoken\":\"\",\"uk\":2800001013,\"shareid\":1900000007,\"sharetype\":0,\"file_list\":{\"errno\":0,\"list\":[";
    for (int i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        const std::string name = "学习资料 第" + n + "章 🌸 한국어.pdf";
        if (i) s += ",";
        s += "{\"app_id\":\"250528\",\"category\":4,\"fs_id\":" + std::to_string(1000000000000000ULL + 7919ULL * i) +
             ",\"isdir\":" + (i % 10 == 0 ? "1" : "0") + ",\"local_ctime\":1699999999,\"local_mtime\":1699999999,"
             "\"md5\":\"0123456789abcdef0123456789abcdef\",\"parent_path\":\"%2F%E5%AD%A6%E4%B9%A0%E8%B5%84%E6%96%99\","
             "\"path\":\"/学习资料/" + name + "\",\"server_ctime\":1699999999,\"server_filename\":\"" + name +
             "\",\"server_mtime\":1699999999,\"size\":" + std::to_string(204800 + 1024 * i) + "}";
    }
    return s + "]}}";
}

// A listing answer as the API writes it: non-ASCII as \uXXXX, "/" as "\/".
std::string Listing(int entries) {
    std::string s = "{\"errno\":0,\"request_id\":8000000000000123,\"list\":[";
    for (int i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        const std::string name = "\\u7167\\u7247_" + n + " \\ud83c\\udf38.jpg";  // 照片_n 🌸.jpg
        if (i) s += ",";
        s += "{\"category\":3,\"fs_id\":" + std::to_string(2000000000000000ULL + 104729ULL * i) +
             ",\"isdir\":0,\"local_ctime\":1699999999,\"local_mtime\":1699999999,\"md5\":\"0123456789abcdef0123456789abcdef\","
             "\"path\":\"\\/\\u5b66\\u4e60\\u8d44\\u6599\\/" + name + "\",\"server_ctime\":1699999999,\"server_filename\":\"" +
             name + "\",\"server_mtime\":1699999999,\"size\":" + std::to_string(204800 + 1024 * i) + "}";
    }
    return s + "]}";
}

const char* const kPageFields[] = {"size", "path", "fs_id", "isdir", "app_id", "parent_path", "server_filename"};
const char* const kListFields[] = {"size", "path", "fs_id", "isdir", "server_filename"};

std::size_t OursParseOnly(const std::string& text) {
    JsonObject json;
    if (!json.Parse(text)) std::abort();
    return 1;
}

std::size_t NlohmannParseOnly(const std::string& text) { return nlohmann::json::parse(text).size(); }

struct Work {
    std::string prefix;  // "file_list.list" or "list"
    const char* const* fields;
    int fieldCount;
};

// What the share client does with one document, its paths parsed once (JsonObject::GetAt); returns a
// checksum so nothing is optimised away.
std::size_t Ours(const std::string& text, const Work& w, std::vector<std::string>* values = nullptr) {
    JsonObject json;
    if (!json.Parse(text)) std::abort();
    const int n = std::atoi(json.Get(w.prefix + ".length").c_str());
    JsonPath list;
    JsonPath::Parse(w.prefix, list);
    std::vector<JsonPath> fields(static_cast<std::size_t>(w.fieldCount));
    for (int f = 0; f < w.fieldCount; ++f) JsonPath::Parse(w.fields[f], fields[static_cast<std::size_t>(f)]);
    std::size_t sum = 0;
    for (int i = 0; i < n; ++i) {
        for (int f = 0; f < w.fieldCount; ++f) {
            const bool asJson = std::string_view(w.fields[f]) == "fs_id";
            std::string v = json.GetAt(list, i, fields[static_cast<std::size_t>(f)], asJson);
            sum += v.size();
            if (values) values->push_back(TextToUtf8(v));
        }
    }
    return sum;
}

std::string AsText(const nlohmann::json& v, bool asJson) {
    if (v.is_string() && !asJson) return v.get_ref<const std::string&>();
    if (v.is_null()) return {};
    return v.dump();
}

std::size_t NlohmannPointer(const std::string& text, const Work& w) {
    nlohmann::json json = nlohmann::json::parse(text);
    std::string base = "/" + w.prefix;
    for (char& c : base)
        if (c == '.') c = '/';
    const std::size_t n = json.at(nlohmann::json::json_pointer(base)).size();
    std::size_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string e = base + "/" + std::to_string(i) + "/";
        for (int f = 0; f < w.fieldCount; ++f) {
            const nlohmann::json::json_pointer p(e + w.fields[f]);
            const bool asJson = std::string_view(w.fields[f]) == "fs_id";
            sum += json.contains(p) ? AsText(json.at(p), asJson).size() : 0;
        }
    }
    return sum;
}

std::size_t NlohmannChained(const std::string& text, const Work& w, std::vector<std::string>* values = nullptr) {
    nlohmann::json json = nlohmann::json::parse(text);
    const nlohmann::json& list = w.prefix == "list" ? json["list"] : json["file_list"]["list"];
    std::size_t sum = 0;
    for (const nlohmann::json& entry : list) {
        for (int f = 0; f < w.fieldCount; ++f) {
            auto it = entry.find(w.fields[f]);
            const bool asJson = std::string_view(w.fields[f]) == "fs_id";
            std::string v = it != entry.end() ? AsText(*it, asJson) : std::string();
            sum += v.size();
            if (values) values->push_back(v);
        }
    }
    return sum;
}

double BestSeconds(int rounds, int repeat, const std::function<std::size_t()>& run) {
    double best = 1e9;
    volatile std::size_t sink = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < repeat; ++k) sink = sink + run();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count() / repeat);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    const std::string pageUtf8 = PageData(10000), listingUtf8 = Listing(100);
    const std::string pageOurs = Utf8ToText(pageUtf8), listingOurs = listingUtf8;  // the listing is ASCII
    const Work page{"file_list.list", kPageFields, 7}, listing{"list", kListFields, 5};
    // the readers read the same values
    for (const auto& [ours, utf8, work] : {std::tuple{&pageOurs, &pageUtf8, &page}, std::tuple{&listingOurs, &listingUtf8, &listing}}) {
        std::vector<std::string> a, b;
        Ours(*ours, *work, &a);
        NlohmannChained(*utf8, *work, &b);
        if (a != b || NlohmannPointer(*utf8, *work) != NlohmannChained(*utf8, *work)) {
            std::fprintf(stderr, "json-bench: the readers disagree on %s\n", work->prefix.c_str());
            return 1;
        }
    }
    struct Row {
        const char* name;
        double ours, oursParse, pointer, chained, theirParse;
    } rows[] = {
        {"share page, 10,000 entries, 70,001 queries", BestSeconds(rounds, 1, [&] { return Ours(pageOurs, page); }),
         BestSeconds(rounds, 1, [&] { return OursParseOnly(pageOurs); }),
         BestSeconds(rounds, 1, [&] { return NlohmannPointer(pageUtf8, page); }),
         BestSeconds(rounds, 1, [&] { return NlohmannChained(pageUtf8, page); }),
         BestSeconds(rounds, 1, [&] { return NlohmannParseOnly(pageUtf8); })},
        {"listing, 100 entries, 501 queries", BestSeconds(rounds, 200, [&] { return Ours(listingOurs, listing); }),
         BestSeconds(rounds, 200, [&] { return OursParseOnly(listingOurs); }),
         BestSeconds(rounds, 200, [&] { return NlohmannPointer(listingUtf8, listing); }),
         BestSeconds(rounds, 200, [&] { return NlohmannChained(listingUtf8, listing); }),
         BestSeconds(rounds, 200, [&] { return NlohmannParseOnly(listingUtf8); })},
    };
    std::printf("json-bench: parse + the share client's queries, best of %d rounds (page %zu bytes, listing %zu bytes)\n",
                rounds, pageUtf8.size(), listingUtf8.size());
    std::printf("%-44s %18s %18s %16s %16s %9s %9s\n", "document", "JsonObject", "(of it parse)", "nlohmann ptr",
                "nlohmann []", "ptr/ours", "[]/ours");
    for (const Row& r : rows) {
        std::printf("%-44s %15.3f ms %15.3f ms %13.3f ms %13.3f ms %8.2fx %8.2fx\n", r.name, r.ours * 1e3,
                    r.oursParse * 1e3, r.pointer * 1e3, r.chained * 1e3, r.pointer / r.ours, r.chained / r.ours);
    }
    std::printf("nlohmann's parse alone: page %.3f ms, listing %.3f ms\n", rows[0].theirParse * 1e3, rows[1].theirParse * 1e3);
    return 0;
}
