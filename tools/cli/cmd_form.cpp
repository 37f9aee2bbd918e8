// form FILE: list the form fields; form FILE --fill values.json -o OUT: fill them.
// official FILE: the data of an official document.
#include <zodedado/nq_form.h>
#include <zodedado/nq_official.h>

#include <fstream>
#include <sstream>

#include "commands.h"
#include "host.h"
#include "nq_bridge.h"
#include "safe_name.h"

namespace zcli {
namespace {

// 16 << 20 is 16777216 bytes, the largest values file ReadValues accepts.
constexpr std::streamsize kMaxValuesFile = 16 << 20;

struct FormOptions {
    // fill is the path of the values JSON. output is used only together with fill, and RunForm
    // refuses it otherwise.
    std::string file, fill, output;
};

// The values file as the FillForm parameter: {"Values": {...}} as given, or a plain object of values.
NQSharedPtr<NQJson> ReadValues(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot read " + path);
    // The buffer is one byte larger than the limit. A file of exactly 16777216 bytes reads fully,
    // while a larger one makes gcount reach 16777217 and is refused.
    std::string text(static_cast<size_t>(kMaxValuesFile) + 1, '\0');
    in.read(text.data(), kMaxValuesFile + 1);
    if (in.gcount() > kMaxValuesFile) throw Failure(path + " is too large");
    // The buffer is cut back to the bytes actually read before parsing.
    text.resize(static_cast<size_t>(in.gcount()));
    JsonDoc values = ParseJson(text);
    if (!values.IsObject()) throw Failure(path + " does not hold a JSON object of field values");
    // An object that already has a Values member is passed on whole, other members included.
    if (values.HasMember("Values")) return ToNQJson(values);
    JsonDoc param(rapidjson::kObjectType);
    // A plain object such as {"a":"x"} is copied into param's allocator as {"Values":{"a":"x"}},
    // so it does not depend on the local values document.
    param.AddMember("Values", JsonValue(values, param.GetAllocator()), param.GetAllocator());
    return ToNQJson(param);
}

// The values file is read before any Context is made, so a bad file fails first. The form API
// reads FILE by path and writes a temporary beside OUT. That temporary then replaces OUT, and the
// output path is printed on success. Both paths are converted from UTF-8 to wide strings for the
// API.
int FillForm(Host& host, const FormOptions& opt) {
    if (opt.output.empty()) throw UsageError("--fill needs -o OUT");
    NQSharedPtr<NQJson> param = ReadValues(opt.fill);
    Context ctx(host);
    RemoveOnExit temp{TempSibling(opt.output)};
    CCA_WString from = CCA_StringConverter::utf8_to_unicode(opt.file.c_str());
    CCA_WString to = CCA_StringConverter::utf8_to_unicode(temp.path.string().c_str());
    if (!host.Api()->GetForm()->FillForm(ctx.Get(), static_cast<const NQWChar*>(from),
                                         static_cast<const NQWChar*>(to), param))
        ctx.Fail("cannot fill the form");
    ReplaceWith(temp.path, opt.output);
    ctx.FlushWarnings();
    host.Out().Out(Printable(opt.output) + "\n");
    return kExitOk;
}

int RunForm(Host& host, const FormOptions& opt) {
    // Filling never lists, and listing refuses -o.
    if (!opt.fill.empty()) return FillForm(host, opt);
    if (!opt.output.empty()) throw UsageError("-o goes with --fill");
    Context ctx(host);
    ctx.Open(opt.file);
    // Listing works on the opened context. An empty result is turned into a failure.
    NQSharedPtr<NQJson> fields = host.Api()->GetForm()->GetFields(ctx.Get(), NQSharedPtr<NQJson>());
    if (!fields) ctx.Fail("cannot list the form fields");
    JsonDoc list = FromNQJson(fields);
    std::string text;
    // Each field becomes one tab-separated line: Name, Kind, Page, the Boundary values, and Text.
    // If the result is not an array, the text stays empty.
    if (list.IsArray())
        for (const JsonValue& f : list.GetArray()) {
            std::string box;
            // Boundary numbers are joined with single spaces; a non-numeric entry prints as 0.
            if (f.HasMember("Boundary") && f["Boundary"].IsArray())
                for (const JsonValue& v : f["Boundary"].GetArray())
                    box += (box.empty() ? "" : " ") + FormatNumber(v.IsNumber() ? v.GetDouble() : 0);
            text += Printable(MemberText(f, "Name")) + "\t" + MemberText(f, "Kind") + "\t" +
                    MemberText(f, "Page") + "\t" + box + "\t" + Printable(MemberText(f, "Text")) + "\n";
        }
    // --json prints the whole field list instead of the lines.
    host.Out().Out(host.Options().json ? PrettyJson(list) + "\n" : text);
    ctx.FlushWarnings();
    ctx.Close();
    return kExitOk;
}

struct OfficialOptions {
    std::string file;
};

// Each top-level member of the official data prints as "name: value". Arrays are joined with "; "
// and non-string items become empty. An object becomes "page N" followed by its Boundary numbers.
// Any other value is read through MemberText by its own name. For example, {"Issuers":["A","B"]}
// prints "Issuers: A; B".
int RunOfficial(Host& host, const OfficialOptions& opt) {
    Context ctx(host);
    ctx.Open(opt.file);
    NQSharedPtr<NQJson> data =
        host.Api()->GetOfficial()->OfficialDataToJson(ctx.Get(), NQSharedPtr<NQJson>());
    if (!data) ctx.Fail("cannot read the official-document data");
    JsonDoc out = FromNQJson(data);
    std::string text;
    if (out.IsObject())
        for (const auto& m : out.GetObject()) {
            std::string value;
            if (m.value.IsArray()) {
                for (const JsonValue& v : m.value.GetArray())
                    value += (value.empty() ? "" : "; ") + std::string(v.IsString() ? v.GetString() : "");
            } else if (m.value.IsObject()) {
                value = "page " + MemberText(m.value, "Page");
                if (m.value.HasMember("Boundary") && m.value["Boundary"].IsArray())
                    for (const JsonValue& v : m.value["Boundary"].GetArray())
                        value += " " + FormatNumber(v.IsNumber() ? v.GetDouble() : 0);
            } else {
                value = MemberText(out, m.name.GetString());
            }
            text += std::string(m.name.GetString()) + ": " + Printable(value) + "\n";
        }
    host.Out().Out(host.Options().json ? PrettyJson(out) + "\n" : text);
    ctx.FlushWarnings();
    ctx.Close();
    return kExitOk;
}

}  // namespace

void AddFormCommand(CLI::App& app, Runner* chosen) {
    auto opt = std::make_shared<FormOptions>();
    // Without --fill the command lists fields. With it, -o is required, and that is checked in
    // FillForm.
    CLI::App* cmd = app.add_subcommand("form", "List the form fields, or fill them from a JSON file");
    cmd->add_option("FILE", opt->file, "Document or template")->required();
    cmd->add_option("--fill", opt->fill, "JSON object of field values ({\"name\": \"text\", \"box\": true})");
    cmd->add_option("-o,--output", opt->output, "Where to write the filled document");
    cmd->callback([opt, chosen] { *chosen = [opt](Host& host) { return RunForm(host, *opt); }; });
}

void AddOfficialCommand(CLI::App& app, Runner* chosen) {
    auto opt = std::make_shared<OfficialOptions>();
    // Takes one document; the output follows --json.
    CLI::App* cmd =
        app.add_subcommand("official", "The data of an official document (number, issuer, title ...)");
    cmd->add_option("FILE", opt->file, "Document")->required();
    cmd->callback([opt, chosen] { *chosen = [opt](Host& host) { return RunOfficial(host, *opt); }; });
}

}  // namespace zcli
