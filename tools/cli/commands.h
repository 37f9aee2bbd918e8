// The commands of the zodedado host. Each Add*Command registers its subcommand with its options on the
// application; when that subcommand is chosen, the runner it stores in *chosen is called after the
// options are parsed and the library is initialised. A runner returns the exit status.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace zcli {

class Host;
class Context;
using Runner = std::function<int(Host&)>;

// A person is at the keyboard: an edit that would break signatures is refused unless asked for. Commands that
// save edits add these options and apply them to the context before saving.
struct SignatureFlags {
    bool remove = false, keepBroken = false;
    void Add(CLI::App* cmd);
    void Apply(Context& ctx) const;
};

void AddInfoCommand(CLI::App& app, Runner* chosen);
void AddTextCommand(CLI::App& app, Runner* chosen);
void AddObjectsCommand(CLI::App& app, Runner* chosen);
void AddMetaCommand(CLI::App& app, Runner* chosen);
void AddPagesCommand(CLI::App& app, Runner* chosen);
void AddExtractCommand(CLI::App& app, Runner* chosen);
void AddMergeCommand(CLI::App& app, Runner* chosen);
void AddNewCommand(CLI::App& app, Runner* chosen);
void AddAttachmentsCommand(CLI::App& app, Runner* chosen);
void AddPluginsCommand(CLI::App& app, Runner* chosen);
void AddConvertCommand(CLI::App& app, Runner* chosen);
void AddOcrCommand(CLI::App& app, Runner* chosen);
void AddRenderCommand(CLI::App& app, Runner* chosen);
void AddWatermarkCommand(CLI::App& app, Runner* chosen);
void AddAnnotsCommand(CLI::App& app, Runner* chosen);
void AddFormCommand(CLI::App& app, Runner* chosen);
void AddOfficialCommand(CLI::App& app, Runner* chosen);
void AddInvoiceCommand(CLI::App& app, Runner* chosen);
void AddSignCommands(CLI::App& app, Runner* chosen);

// Builds the whole command line: global options and every command.
void BuildApp(CLI::App& app, struct GlobalOptions& options, Runner* chosen);

// Parses argv, starts the library and runs the chosen command; returns the exit status.
int RunMain(int argc, char** argv);

}  // namespace zcli
