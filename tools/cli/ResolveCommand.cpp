// quillet-cli resolve <link or pasted text> [code] [--aria2 FILE] - resolves a share the way the program's
// parse button does (ClearCookies, then ResolveShare from record 1) and prints, in UTF-8, one line per
// record:
//   number TAB isdir TAB size TAB path TAB server_filename TAB dlink
// (dlink empty for folders and for files the resolution did not reach); when a folder could not be listed
// (so the list lacks its entries), the line
//   incomplete TAB the folder's path TAB the message of its failure
// and last the line
//   result TAB errno TAB the message the program would show.
// With --aria2 FILE the files with an address are also written to FILE as an aria2 input file (address,
// then "out=" with the file's path in the share, every name made safe), for other downloaders.
// Exit status 0 when the result is 0, 1 when the service (or the page) reported an error or the list is
// incomplete, 2 for usage or a file that cannot be written.
#include <string>
#include <vector>

#include "base/TextCodec.h"
#include "share/ShareClient.h"
#include "share/ShareLinkInput.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliFiles.h"
#include "tools/cli/FetchPlan.h"

namespace {

constexpr const char kUsage[] = "resolve <link or pasted text> [code] [--aria2 FILE]";

int UsageError(const std::string& why) {
    CliPrintError("quillet-cli resolve: " + why + "\nusage: quillet-cli " + kUsage + "\n");
    return 2;
}

int RunResolve(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::string aria2File;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--aria2") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return UsageError("--aria2 takes a file name");
            aria2File = args[++i];
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.empty()) return UsageError("no link given");
    if (positional.size() > 2) return UsageError("too many arguments (quote a pasted text that has spaces)");
    ShareLinkInput input = ParseShareLinkInput(Utf8ToText(positional[0]),
                                               positional.size() > 1 ? Utf8ToText(positional[1]) : std::string());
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
    const ShareClient::ListingFailure& missing = client.FirstListingFailure();
    if (missing.error != 0) {
        out += "incomplete\t" + TextToUtf8(missing.dir) + "\t" + TextToUtf8(client.ErrorMessage(missing.error)) + "\n";
    }
    out += "result\t" + std::to_string(result) + "\t" + TextToUtf8(client.ErrorMessage(result)) + "\n";
    CliPrint(out);
    if (missing.error != 0) {
        CliPrintError("quillet-cli resolve: the list is incomplete: the folder " + TextToUtf8(missing.dir) +
                      " could not be listed (" + TextToUtf8(client.ErrorMessage(missing.error)) + ")\n");
    }
    if (!aria2File.empty() && !ReplaceFileWith(WideFromUtf8(aria2File), Aria2InputFile(PlanFetch(records)))) {
        CliPrintError("quillet-cli resolve: cannot write " + aria2File + "\n");
        return 2;
    }
    return result == 0 && missing.error == 0 ? 0 : 1;
}

const CliCommand kResolve("resolve", kUsage, &RunResolve);

}  // namespace
