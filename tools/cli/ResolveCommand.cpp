// quillet-cli resolve <link or pasted text> [code] - resolves a share the way the program's parse button
// does (ClearCookies, then ResolveShare from record 1) and prints, in UTF-8, one line per record:
//   number TAB isdir TAB size TAB path TAB server_filename TAB dlink
// (dlink empty for folders and for files the resolution did not reach), then the line
//   result TAB errno TAB the message the program would show.
// Exit status 0 when the result is 0, 1 when the service (or the page) reported an error, 2 for usage.
#include <string>
#include <vector>

#include "base/TextCodec.h"
#include "share/ShareClient.h"
#include "share/ShareLinkInput.h"
#include "tools/cli/CliCommand.h"

namespace {

constexpr const char kUsage[] = "resolve <link or pasted text> [code]";

int UsageError(const std::string& why) {
    CliPrintError("quillet-cli resolve: " + why + "\nusage: quillet-cli " + kUsage + "\n");
    return 2;
}

int RunResolve(const std::vector<std::string>& args) {
    if (args.empty()) return UsageError("no link given");
    if (args.size() > 2) return UsageError("too many arguments (quote a pasted text that has spaces)");
    ShareLinkInput input = ParseShareLinkInput(Utf8ToText(args[0]), args.size() > 1 ? Utf8ToText(args[1]) : std::string());
    if (input.link.empty()) return UsageError("no link given");

    ShareClient client;
    client.ClearCookies();
    std::vector<ShareFileRecord> records;
    int index = 1;
    std::string shareUrl = input.link;
    const int result = client.ResolveShare(shareUrl, records, index, input.code, "");

    std::string out;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ShareFileRecord& r = records[i];
        out += std::to_string(i + 1) + "\t" + TextToUtf8(r.isdir) + "\t" + TextToUtf8(r.size) + "\t" +
               TextToUtf8(r.path) + "\t" + TextToUtf8(r.server_filename) + "\t" + TextToUtf8(r.dlink) + "\n";
    }
    out += "result\t" + std::to_string(result) + "\t" + TextToUtf8(client.ErrorMessage(result)) + "\n";
    CliPrint(out);
    return result == 0 ? 0 : 1;
}

const CliCommand kResolve("resolve", kUsage, &RunResolve);

}  // namespace
