// plugins: what Init found, what is registered, and the conversion table with its chains.
#include <zodedado/nq_devinterface.h>
#include <zodedado/nq_x2y.h>

#include "commands.h"
#include "host.h"
#include "nq_bridge.h"
#include "safe_name.h"

namespace zcli {
namespace {

// The names of the methods `dev` declares.
JsonValue MethodNames(const INQApi_DevInterface* dev, unsigned char interfaceType, JsonAlloc& a) {
    JsonValue names(rapidjson::kArrayType);
    // Probes every possible method code, since a code is an unsigned char. Each code that
    // CheckSupportMethod accepts is named within the interface's family.
    for (int m = 0; m < 256; ++m) {
        auto code = static_cast<unsigned char>(m);
        if (!dev->CheckSupportMethod(code)) continue;
        names.PushBack(JsonString(NQMethodFullName(interfaceType, code), a), a);
    }
    return names;
}

// One line per plugin of Init's report: its name and how loading went.
std::string PluginLine(const JsonValue& p) {
    // An entry that is not an object is printed as its string, or otherwise as compact JSON.
    if (!p.IsObject()) return Printable(p.IsString() ? p.GetString() : CompactJson(p));
    std::string line = MemberText(p, "Name");
    // Only a boolean false Status counts as a failure. A missing or non-boolean Status is shown as
    // "loaded".
    bool failed = p.HasMember("Status") && p["Status"].IsBool() && !p["Status"].GetBool();
    std::string message = MemberText(p, "ErrorMessage");
    line += failed ? ": not loaded" : ": loaded";
    if (!message.empty()) line += " (" + message + ")";
    return Printable(line);
}

std::string JoinStrings(const JsonValue& list) {
    std::string out;
    // Expects every element to be a string. For example, ["Open","Save"] gives "Open, Save".
    for (const auto& v : list.GetArray()) out += (out.empty() ? "" : ", ") + std::string(v.GetString());
    return out;
}

// Every registered interface and converter. The registry lookups log each empty slot as an error, so
// the logger is silenced while the table is walked.
void CollectRegistry(Host& host, JsonDoc& out) {
    JsonAlloc& a = out.GetAllocator();
    INQApi* api = host.Api();
    // Only an INQApi_Dev can be walked. Otherwise Interfaces and Converters are added as empty
    // arrays.
    auto* dev = dynamic_cast<INQApi_Dev*>(api);
    JsonValue interfaces(rapidjson::kArrayType), converters(rapidjson::kArrayType);
    if (dev) {
        INQLogger* logger = api->GetLogger();
        if (logger) logger->SetLevel(NQLOG_OFF);
        // Type 0 and doc type 0 are skipped. Converters are left to the x-to-y walk below, whose
        // methods are named under NQ_ITF_CONVERT.
        for (int t = 1; t < NQ_ITF_COUNT; ++t) {
            if (t == NQ_ITF_CONVERT) continue;
            for (int d = 1; d < NQDOC_COUNT; ++d) {
                INQApi_DevInterface* itf =
                    dev->GetInterface(static_cast<unsigned char>(t), static_cast<NQDocType>(d));
                if (!itf) continue;
                JsonValue item(rapidjson::kObjectType);
                item.AddMember("Family",
                               JsonString(api->GetInterfaceTypeName(static_cast<unsigned char>(t)), a), a);
                item.AddMember("DocType", JsonString(api->GetDocTypeName(static_cast<NQDocType>(d)), a), a);
                item.AddMember("Implementation", JsonString(itf->GetImplName() ? itf->GetImplName() : "", a),
                               a);
                item.AddMember("Methods", MethodNames(itf, static_cast<unsigned char>(t), a), a);
                interfaces.PushBack(item, a);
            }
        }
        for (int x = 1; x < NQDOC_COUNT; ++x) {
            // Walks every ordered pair of document types, including the pairs where x equals y.
            for (int y = 1; y < NQDOC_COUNT; ++y) {
                INQApi_DevInterface* itf =
                    dev->GetX2YInterface(static_cast<NQDocType>(x), static_cast<NQDocType>(y));
                if (!itf) continue;
                JsonValue item(rapidjson::kObjectType);
                item.AddMember("From", JsonString(api->GetDocTypeName(static_cast<NQDocType>(x)), a), a);
                item.AddMember("To", JsonString(api->GetDocTypeName(static_cast<NQDocType>(y)), a), a);
                item.AddMember("Implementation", JsonString(itf->GetImplName() ? itf->GetImplName() : "", a),
                               a);
                item.AddMember("Methods", MethodNames(itf, NQ_ITF_CONVERT, a), a);
                converters.PushBack(item, a);
            }
        }
        // Restores the level derived from the verbosity option rather than any level set earlier.
        if (logger) logger->SetLevel(LogThresholdFor(host.Options().verbosity));
    }
    out.AddMember("Interfaces", interfaces, a);
    out.AddMember("Converters", converters, a);
    JsonDoc table = FromNQJson(api->GetConvertTable());
    // A table that is not an object becomes an empty one, so PluginsText can always iterate it as
    // an object.
    if (!table.IsObject()) table.SetObject();
    out.AddMember("ConvertTable", JsonValue(table, a), a);
}

std::string PluginsText(const JsonDoc& out) {
    std::string text = "Library " + MemberText(out, "Version") + "\n";
    text += "API folder: " + MemberText(out, "APIDirPath") + "\n";
    text += "Plugins folder: " + MemberText(out, "PluginDir") + "\n";
    // Assumes "Init" is present, which RunPlugins adds before calling this.
    const JsonValue& init = out["Init"];
    std::string error = MemberText(init, "ErrorMessage");
    text += "Core component: " + (error.empty() ? std::string("loaded") : "failed: " + error) + "\n";
    if (init.HasMember("Plugins") && init["Plugins"].IsArray()) {
        text += "Plugins (" + std::to_string(init["Plugins"].Size()) + "):\n";
        for (const auto& p : init["Plugins"].GetArray()) text += "  " + PluginLine(p) + "\n";
    }
    if (init.HasMember("WarnMessage") && init["WarnMessage"].IsArray())
        for (const auto& w : init["WarnMessage"].GetArray())
            if (w.IsString()) text += "Warning: " + std::string(w.GetString()) + "\n";
    text += "Interfaces:\n";
    for (const auto& i : out["Interfaces"].GetArray())
        text += "  " + MemberText(i, "Family") + " " + MemberText(i, "DocType") + " (" +
                MemberText(i, "Implementation") + "): " + JoinStrings(i["Methods"]) + "\n";
    text += "Converters:\n";
    for (const auto& c : out["Converters"].GetArray())
        text += "  " + MemberText(c, "From") + " -> " + MemberText(c, "To") + " (" +
                MemberText(c, "Implementation") + "): " + JoinStrings(c["Methods"]) + "\n";
    text += "Conversion table:\n";
    // The table maps each source type to an object of target types. Source entries that are not
    // objects are skipped.
    for (const auto& from : out["ConvertTable"].GetObject())
        if (from.value.IsObject())
            for (const auto& to : from.value.GetObject())
                text += "  " + std::string(from.name.GetString()) + " -> " + to.name.GetString() + ": " +
                        MemberText(from.value, to.name.GetString()) + "\n";
    return text;
}

int RunPlugins(Host& host) {
    INQApi* api = host.Api();
    JsonDoc out(rapidjson::kObjectType);
    JsonAlloc& a = out.GetAllocator();
    out.AddMember("Version", JsonString(api->GetVersion(nullptr, nullptr), a), a);
    out.AddMember("APIDirPath", JsonString(api->GetAPIDirPath(), a), a);
    out.AddMember("PluginDir", JsonString(api->GetPluginDir(), a), a);
    // Deep-copies the host's Init result into out's allocator. It is added before CollectRegistry,
    // which appends the registry members after it.
    out.AddMember("Init", JsonValue(host.InitResult(), a), a);
    CollectRegistry(host, out);
    // JSON mode prints the whole document, and text mode prints the summary built from the same
    // document.
    host.Out().Out(host.Options().json ? PrettyJson(out) + "\n" : PluginsText(out));
    return kExitOk;
}

}  // namespace

void AddPluginsCommand(CLI::App& app, Runner* chosen) {
    CLI::App* cmd = app.add_subcommand(
        "plugins",
        "Show the initialisation result, the registered interfaces with their methods, and conversions");
    cmd->callback([chosen] { *chosen = [](Host& host) { return RunPlugins(host); }; });
}

}  // namespace zcli
