// verify FILE... : checks every signature of each file; sign FILE ...: applies a seal or an SM2 signature,
// or removes one; seal new: makes a seal file from a picture and keys through the seal family.
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include <termios.h>
#include <unistd.h>

#include <zodedado/ig_package.h>
#include <zodedado/nq_oes.h>
#include <zodedado/nq_sign.h>

#include "commands.h"
#include "errors.h"
#include "host.h"
#include "json_out.h"
#include "safe_name.h"

namespace zcli {
namespace {

constexpr char kPasswordEnv[] = "ZODEDADO_KEY_PASSWORD";

// A key password held only as long as the command needs it, then overwritten.
class Secret {
public:
    Secret() = default;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { explicit_bzero(text_.data(), text_.size()); }
    std::string& Text() { return text_; }
    bool Empty() const { return text_.empty(); }

private:
    std::string text_;
};

// True when the key file is a PEM key under a password (PKCS#8 or the older PEM encryption).
bool PemKeyEncrypted(const std::string& keyPath) {
    std::ifstream f(keyPath, std::ios::binary);
    std::string head(4096, '\0');
    f.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(f.gcount()));
    return head.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos ||
           head.find("Proc-Type: 4,ENCRYPTED") != std::string::npos;
}

// Reads one line from the terminal on standard input with echo off; the prompt goes to standard error.
void PromptPassword(const std::string& what, Secret& out) {
    // Echo goes off before the prompt shows, so nothing typed after it is ever echoed or discarded.
    termios old{};
    bool restore = tcgetattr(STDIN_FILENO, &old) == 0;
    if (restore) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::fprintf(stderr, "Password for %s: ", what.c_str());
    std::fflush(stderr);
    std::string& text = out.Text();
    text.reserve(256);  // one buffer: no copies of the password left behind by growth
    for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';)
        if (c != '\r' && text.size() < 255) text.push_back(static_cast<char>(c));
    if (restore) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
}

// Where the key password comes from, in order: --password-file, the environment variable, a prompt on
// the terminal when the key is encrypted and standard input is one. The password travels to the library
// in the call's parameters only; it is never printed, logged or written anywhere.
void SetKeyPassword(NQSharedPtr<NQJson> param, const std::string& passwordFile, const std::string& keyPath,
                    const std::string& p12Path) {
    Secret secret;
    if (!passwordFile.empty()) {
        std::ifstream f(passwordFile, std::ios::binary);
        if (!f) throw Failure("cannot read the password file " + passwordFile, 1);
        secret.Text().reserve(1024);
        std::getline(f, secret.Text());
        if (!secret.Text().empty() && secret.Text().back() == '\r') secret.Text().pop_back();
    } else if (std::getenv(kPasswordEnv)) {
        param->SetString("PasswordEnv", kPasswordEnv);
        return;
    } else if (!p12Path.empty() || PemKeyEncrypted(keyPath)) {
        // PKCS#12 files nearly always have a password; one without opens with the empty answer.
        if (isatty(STDIN_FILENO)) {
            PromptPassword(Printable(p12Path.empty() ? keyPath : p12Path), secret);
        } else if (p12Path.empty()) {
            throw Failure("the key " + Printable(keyPath) +
                              " is encrypted and there is no terminal to ask on: give its password with "
                              "--password-file FILE or " +
                              kPasswordEnv,
                          1);
        }
    }
    if (!secret.Empty()) param->SetString("Password", secret.Text().c_str());
}

struct VerifyOptions {
    std::vector<std::string> files;
    std::string trust;
};

// One file's report: {"File", "Signatures": [...]} with the plugin's per-signature objects.
JsonDoc VerifyFile(Host& host, const std::string& path, const std::string& trust, bool& allValid) {
    JsonDoc out(rapidjson::kObjectType);
    JsonAlloc& a = out.GetAllocator();
    out.AddMember("File", JsonString(path, a), a);
    Context ctx(host);
    ctx.Open(path);
    INQApiSign* sign = host.Api()->GetSign();
    NQSharedPtr<NQJson> param = NQJsonFactory::CreateObject();
    if (!trust.empty()) param->SetString("Trust", trust.c_str());
    NQSharedPtr<NQJson> report;
    if (!sign || !sign->Verify(ctx.Get(), report, param) || !report) ctx.Fail("cannot verify the signatures");
    JsonDoc parsed = ParseJson(NQJsonFactory::BuildJsonString(report).c_str());
    JsonValue sigs(rapidjson::kArrayType);
    if (parsed.IsObject() && parsed.HasMember("Signatures") && parsed["Signatures"].IsArray())
        for (auto& s : parsed["Signatures"].GetArray()) {
            if (s.HasMember("Valid") && s["Valid"].IsBool() && !s["Valid"].GetBool()) allValid = false;
            sigs.PushBack(JsonValue(s, a), a);
        }
    out.AddMember("Signatures", sigs, a);
    ctx.Close();
    return out;
}

std::string VerifyText(const JsonValue& r) {
    std::string file = Printable(MemberText(r, "File"));
    if (r["Signatures"].Empty()) return file + ": no signatures\n";
    std::string out;
    for (const auto& s : r["Signatures"].GetArray()) {
        out += file + ": " + MemberText(s, "Type") + " " + Printable(MemberText(s, "ID"));
        std::string signer = MemberText(s, "Signer");
        if (!signer.empty()) out += " by " + Printable(signer);
        std::string time = MemberText(s, "SignTime");
        if (!time.empty()) out += " at " + Printable(time);
        out += s["Valid"].GetBool() ? ": valid\n" : ": INVALID: " + Printable(MemberText(s, "Reason")) + "\n";
    }
    return out;
}

int RunVerify(Host& host, const VerifyOptions& opt) {
    bool json = host.Options().json, allValid = true, failed = false;
    JsonDoc all(rapidjson::kArrayType);
    for (const std::string& f : opt.files) {
        try {
            JsonDoc r = VerifyFile(host, f, opt.trust, allValid);
            if (json) {
                all.PushBack(JsonValue(r, all.GetAllocator()), all.GetAllocator());
            } else {
                host.Out().Out(VerifyText(r));
            }
        } catch (const Failure& e) {
            failed = true;
            host.Report(f + ": " + DescribeFailure(e.what(), e.Code()));
        }
    }
    if (json) host.Out().Out(PrettyJson(all) + "\n");
    return allValid && !failed ? kExitOk : kExitFailed;
}

struct SignOptions {
    std::string file, seal, key, cert, p12, out, remove, at = "20,20", timeStamp, signatureId, passwordFile;
    int page = 1;
    bool digital = false;
};

int RunSign(Host& host, const SignOptions& opt) {
    Context ctx(host);
    ctx.Open(opt.file);
    INQApiSign* sign = host.Api()->GetSign();
    if (!sign) ctx.Fail("no signature plugin");
    if (!opt.timeStamp.empty()) {
        NQSharedPtr<NQJson> p = NQJsonFactory::CreateObject();
        p->SetString("SignatureID", opt.signatureId.c_str());
        p->SetString("TimeStampFile", opt.timeStamp.c_str());
        if (!sign->AddTimeStamp(ctx.Get(), p)) ctx.Fail("cannot add the time stamp");
    } else if (!opt.remove.empty()) {
        if (!sign->RemoveSignatureByID(ctx.Get(), opt.remove.c_str(), NQSharedPtr<NQJson>()))
            ctx.Fail("cannot remove signature " + opt.remove);
    } else {
        NQSharedPtr<NQJson> p = NQJsonFactory::CreateObject();
        if (!opt.seal.empty() && !opt.digital) p->SetString("Seal", opt.seal.c_str());
        p->SetString("Type", opt.digital || opt.seal.empty() ? "Sign" : "Seal");
        if (!opt.p12.empty()) p->SetString("PKCS12", opt.p12.c_str());
        if (!opt.key.empty()) p->SetString("Key", opt.key.c_str());
        if (!opt.cert.empty()) p->SetString("Cert", opt.cert.c_str());
        SetKeyPassword(p, opt.passwordFile, opt.key, opt.p12);
        p->SetInt("PageIndex", opt.page - 1);
        double x = 20, y = 20;
        if (std::sscanf(opt.at.c_str(), "%lf,%lf", &x, &y) != 2)
            throw Failure("--at wants X,Y in millimetres", 2);
        p->SetDouble("X", x);
        p->SetDouble("Y", y);
        if (!sign->ApplySign(ctx.Get(), p)) ctx.Fail("cannot sign");
    }
    ctx.Save(opt.out.empty() ? opt.file : opt.out);
    ctx.FlushWarnings();
    ctx.Close();
    return kExitOk;
}

struct SealOptions {
    std::string picture, key, cert, p12, out, name, id = "0001", passwordFile;
    std::vector<std::string> signers;
    double width = 40, height = 40;
};

// A session with the local seal system of the seal family. The family asks for an open document although
// seals need none: an empty one in memory, never saved, answers that.
class SealSystem {
public:
    explicit SealSystem(Host& host) : scratch_(ICA_StreamWriter::CreateMemoryStreamWriter()), ctx_(host) {
        if (!ctx_.Get()->CreateDocument(scratch_.get(), NQSharedPtr<NQJson>()))
            ctx_.Fail("cannot reach seals");
        oes_ = host.Api()->GetOES();
        if (!oes_) throw Failure("no seal system is installed (the sign plugin provides one)", 1);
        intptr_t system = oes_->GetOESPlugin(ctx_.Get(), "zodedado");
        session_ = system ? oes_->OpenOESSession(ctx_.Get(), system) : 0;
        if (!session_) ctx_.Fail("cannot open the seal system");
    }
    ~SealSystem() {
        if (session_) oes_->CloseOESSession(ctx_.Get(), session_);
    }
    INQApiOES* operator->() const { return oes_; }
    INQApiContext* Ctx() const { return ctx_.Get(); }
    intptr_t Session() const { return session_; }
    [[noreturn]] void Fail(const std::string& fallback) const { ctx_.Fail(fallback); }

private:
    std::unique_ptr<ICA_StreamWriter> scratch_;  // outlives the context's document
    Context ctx_;
    INQApiOES* oes_ = nullptr;
    intptr_t session_ = 0;
};

int RunSealNew(Host& host, const SealOptions& opt) {
    SealSystem seals(host);
    NQSharedPtr<NQJson> request = NQJsonFactory::CreateObject();
    request->SetString("Picture", opt.picture.c_str());
    request->SetString("Name", opt.name.c_str());
    request->SetString("ESID", opt.id.c_str());
    request->SetDouble("Width", opt.width);
    request->SetDouble("Height", opt.height);
    NQSharedPtr<NQJson> signers = request->AddArray("Signers");
    for (const std::string& s : opt.signers) signers->AppendString(s.c_str());
    if (!opt.p12.empty()) request->SetString("PKCS12", opt.p12.c_str());
    if (!opt.key.empty()) request->SetString("Key", opt.key.c_str());
    if (!opt.cert.empty()) request->SetString("Cert", opt.cert.c_str());
    request->SetString("SealFile", opt.out.c_str());
    SetKeyPassword(request, opt.passwordFile, opt.key, opt.p12);
    NQSharedPtr<NQJson> response;
    bool made = seals->GetSeal(seals.Ctx(), seals.Session(), request, response);
    request.reset();  // drops the password with the request
    if (!made) seals.Fail("cannot make the seal");
    return kExitOk;
}

std::string SealInfoText(const std::string& file, const JsonValue& r) {
    std::string out = Printable(file) + ": " + Printable(MemberText(r, "Name")) + " (code " +
                      Printable(MemberText(r, "ESID")) + ", " + MemberText(r, "Version") + " form)\n";
    out += "  valid " + Printable(MemberText(r, "ValidStart")) + " to " +
           Printable(MemberText(r, "ValidEnd")) + "\n";
    out += "  picture " + Printable(MemberText(r, "PictureType")) + ", " + MemberText(r, "WidthMm") + " x " +
           MemberText(r, "HeightMm") + " mm\n";
    out += "  made by " + Printable(MemberText(r, "Maker")) + "\n";
    if (r.HasMember("Signers") && r["Signers"].IsArray())
        for (const auto& s : r["Signers"].GetArray())
            out += "  signer " + Printable(s.IsString() ? s.GetString() : "") + "\n";
    return out;
}

// Describes seal files through the seal system; a file that is not a seal fails, the others go on.
int RunSealInfo(Host& host, const std::vector<std::string>& files) {
    SealSystem seals(host);
    bool json = host.Options().json, failed = false;
    JsonDoc all(rapidjson::kArrayType);
    for (const std::string& f : files) {
        NQSharedPtr<NQJson> request = NQJsonFactory::CreateObject();
        request->SetString("SealFile", f.c_str());
        NQSharedPtr<NQJson> response;
        if (!seals->GetSealInfo(seals.Ctx(), seals.Session(), request, response) || !response) {
            failed = true;
            host.Report(f + ": " + seals.Ctx()->GetErrorMessage());
            continue;
        }
        JsonDoc one = ParseJson(NQJsonFactory::BuildJsonString(response).c_str());
        one.AddMember("File", JsonString(f, one.GetAllocator()), one.GetAllocator());
        if (json) {
            all.PushBack(JsonValue(one, all.GetAllocator()), all.GetAllocator());
        } else {
            host.Out().Out(SealInfoText(f, one));
        }
    }
    if (json) host.Out().Out(PrettyJson(all) + "\n");
    return failed ? kExitFailed : kExitOk;
}

}  // namespace

void AddSignCommands(CLI::App& app, Runner* chosen) {
    auto v = std::make_shared<VerifyOptions>();
    CLI::App* verify =
        app.add_subcommand("verify", "Verify every signature of documents (exit 1 if one fails)");
    verify->add_option("FILE", v->files, "Documents to verify")->required();
    verify->add_option("--trust", v->trust, "PEM file or folder of trust anchors for certificate chains");
    verify->callback([v, chosen] { *chosen = [v](Host& host) { return RunVerify(host, *v); }; });

    auto s = std::make_shared<SignOptions>();
    CLI::App* sign = app.add_subcommand("sign",
                                        "Apply a seal or an SM2 signature, or remove a signature "
                                        "(key password: --password-file, ZODEDADO_KEY_PASSWORD, or asked)");
    sign->add_option("FILE", s->file, "Document to sign")->required();
    sign->add_option("--seal", s->seal, "Seal file (omit, or --digital, for a signature without a seal)");
    sign->add_option("--key", s->key, "Signer's private key (PEM)");
    sign->add_option("--cert", s->cert, "Signer's certificate (PEM or DER)");
    sign->add_option("--p12", s->p12, "Signer's key and certificate as PKCS#12");
    sign->add_option("--page", s->page, "Page of the stamp, from 1");
    sign->add_option("--at", s->at, "Stamp position X,Y in millimetres");
    sign->add_option("--timestamp", s->timeStamp, "Store this RFC 3161 token (DER) with the signature --id");
    sign->add_option("--id", s->signatureId, "Signature the time stamp belongs to");
    sign->add_flag("--digital", s->digital, "A plain SM2 digital signature");
    sign->add_option("--remove", s->remove, "Remove the signature with this ID instead");
    sign->add_option("--password-file", s->passwordFile, "Read the key password from the first line of FILE");
    sign->add_option("-o,--output", s->out, "Where to write (default: over FILE)");
    sign->callback([s, chosen] { *chosen = [s](Host& host) { return RunSign(host, *s); }; });

    auto n = std::make_shared<SealOptions>();
    CLI::App* seal = app.add_subcommand("seal", "Make seals");
    CLI::App* make = seal->add_subcommand("new", "Make a seal file from a picture and the seal maker's key");
    make->add_option("--picture", n->picture, "Seal picture (png, jpg, gif, bmp, ofd)")->required();
    make->add_option("--key", n->key, "Seal maker's private key (PEM)");
    make->add_option("--cert", n->cert, "Seal maker's certificate");
    make->add_option("--p12", n->p12, "Seal maker's key and certificate as PKCS#12");
    make->add_option("--password-file", n->passwordFile, "Read the key password from the first line of FILE");
    make->add_option("--signer", n->signers, "Certificates allowed to use the seal");
    make->add_option("--name", n->name, "Seal name")->required();
    make->add_option("--id", n->id, "Seal code");
    make->add_option("--width", n->width, "Width in millimetres");
    make->add_option("--height", n->height, "Height in millimetres");
    make->add_option("-o,--output", n->out, "Seal file to write")->required();
    make->callback([n, chosen] { *chosen = [n](Host& host) { return RunSealNew(host, *n); }; });
    auto files = std::make_shared<std::vector<std::string>>();
    CLI::App* info =
        seal->add_subcommand("info", "Describe seal files: name, code, validity, picture, signers");
    info->add_option("SEAL", *files, "Seal files")->required();
    info->callback([files, chosen] { *chosen = [files](Host& host) { return RunSealInfo(host, *files); }; });
    seal->require_subcommand(1);
}

}  // namespace zcli
