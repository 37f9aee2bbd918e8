// The command line: global options, the commands, and the mapping of every outcome to an exit status
// (0 success, 1 the operation failed, 2 usage error).
#include <cstdio>

#include "commands.h"
#include "errors.h"
#include "host.h"
#include <zodedado/nq_version.h>

namespace zcli {
namespace {

std::string VersionText() {
    // The library's version needs an API object; one without Init costs nothing and loads nothing.
    std::string library = "unknown";
    if (INQApi* api = NQApi_Create(ProcessLogger())) {
        library = api->GetVersion(nullptr, nullptr);
        NQApi_Destroy(api);
    }
    return std::string("zodedado ") + NQ_VERSION_SHORT + " (library " + library + ")";
}

// The first word that is neither a global option nor an option's value: the command ("" if none).
std::string CommandWord(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--plugins" || arg == "-j" || arg == "--jobs" || arg == "--doc") {
            ++i;
        } else if (arg.empty() || arg[0] != '-') {
            return arg;
        }
    }
    return "";
}

bool IsCommand(CLI::App& app, const std::string& word) {
    for (CLI::App* sub : app.get_subcommands({}))
        if (sub->get_name() == word) return true;
    return false;
}

}  // namespace

void BuildApp(CLI::App& app, GlobalOptions& options, Runner* chosen) {
    app.description("Inspect, edit and convert fixed-layout documents (OFD) through the zodedado library.");
    app.set_version_flag("--version", VersionText);
    app.require_subcommand(1);
    app.fallthrough();
    app.footer(
        "Exit status: 0 success, 1 the operation failed (the reason on standard error), 2 usage error.\n"
        "Global options may also follow the command. Pages are numbered from 1 on the command line and from\n"
        "0 in JSON output.");
    app.add_option("--plugins", options.pluginDir, "Plugins folder (default: 'plugins' beside the library)");
    app.add_flag("--json", options.json, "Machine-readable output");
    app.add_flag_function(
        "-q,--quiet", [&options](int64_t) { options.verbosity = -1; }, "Only results and failures");
    app.add_flag_function(
        "-v,--verbose", [&options](int64_t count) { options.verbosity = static_cast<int>(count); },
        "Show the library's log: -v errors and warnings, -vv information, -vvv debug");
    app.add_option("-j,--jobs", options.jobs, "Files worked on in parallel (default: the number of cores)")
        ->check(CLI::Range(1u, 256u));
    app.add_option("--doc", options.doc, "Work on document N of a package holding several (default 1)")
        ->check(CLI::Range(1, 1 << 20));

    AddInfoCommand(app, chosen);
    AddSignCommands(app, chosen);
    AddTextCommand(app, chosen);
    AddObjectsCommand(app, chosen);
    AddMetaCommand(app, chosen);
    AddPagesCommand(app, chosen);
    AddExtractCommand(app, chosen);
    AddMergeCommand(app, chosen);
    AddNewCommand(app, chosen);
    AddAttachmentsCommand(app, chosen);
    AddPluginsCommand(app, chosen);
    AddConvertCommand(app, chosen);
    AddOcrCommand(app, chosen);
    AddRenderCommand(app, chosen);
    AddWatermarkCommand(app, chosen);
    AddAnnotsCommand(app, chosen);
    AddFormCommand(app, chosen);
    AddOfficialCommand(app, chosen);
    AddInvoiceCommand(app, chosen);
    for (CLI::App* sub : app.get_subcommands({})) sub->fallthrough();
}

int RunMain(int argc, char** argv) {
    GlobalOptions options;
    Runner chosen;
    CLI::App app{"", "zodedado"};
    BuildApp(app, options, &chosen);
    // Said plainly here, since the parser would only complain that a command is missing.
    std::string word = CommandWord(argc, argv);
    if (!word.empty() && !IsCommand(app, word)) {
        std::fprintf(stderr, "zodedado: unknown command '%s'\nRun 'zodedado --help' for the commands.\n",
                     word.c_str());
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version are "errors" with status 0; everything else is a usage error.
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr, "zodedado: %s\nRun 'zodedado --help' for the commands and options.\n", e.what());
        return kExitUsage;
    }
    if (!chosen) return kExitUsage;

    Host host(options);
    try {
        host.Start();
        return chosen(host);
    } catch (const UsageError& e) {
        host.Report(e.what());
        return kExitUsage;
    } catch (const Failure& e) {
        host.Report(DescribeFailure(e.what(), e.Code()));
        return kExitFailed;
    } catch (const std::exception& e) {
        host.Report(e.what());
        return kExitFailed;
    }
}

}  // namespace zcli
