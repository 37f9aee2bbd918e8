// verify FILE... : checks every signature of each file; sign FILE ...: applies a seal or an SM2 signature,
// or removes one; seal new: makes a seal file from a picture and keys.
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <zodedado/ig_package.h>
#include <zodedado/nq_sign.h>

#include "commands.h"
#include "errors.h"
#include "host.h"
#include "json_out.h"
#include "safe_name.h"
#include "seal/crypto.h"
#include "seal/seal_maker.h"

namespace zcli {
namespace {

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
    std::string file, seal, key, cert, p12, out, remove, at = "20,20", timeStamp, signatureId;
    int page = 1;
    bool digital = false;
};

int RunSign(Host& host, const SignOptions& opt) {
    Context ctx(host);
    ctx.Open(opt.file);
    INQApiSign* sign = host.Api()->GetSign();
    if (!sign) ctx.Fail("no signature plugin");
    if (!opt.timeStamp.empty()) {
        std::ifstream f(opt.timeStamp, std::ios::binary);
        zod::seal::Bytes ts(std::istreambuf_iterator<char>(f), {});
        if (ts.empty()) throw Failure("cannot read the time-stamp token " + opt.timeStamp, 1);
        std::string b64(4 * ((ts.size() + 2) / 3) + 1, '\0');
        b64.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                                                       ts.data(), static_cast<int>(ts.size()))));
        NQSharedPtr<NQJson> p = NQJsonFactory::CreateObject();
        p->SetString("SignatureID", opt.signatureId.c_str());
        p->SetString("TimeStamp", b64.c_str());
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
        // The key password travels by the name of its environment variable, never on the command line.
        p->SetString("PasswordEnv", "ZODEDADO_KEY_PASSWORD");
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
    std::string picture, key, cert, out, name, id = "0001";
    std::vector<std::string> signers;
    double width = 40, height = 40;
};

zod::seal::Bytes ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw Failure("cannot read " + path, 1);
    return zod::seal::Bytes(std::istreambuf_iterator<char>(f), {});
}

int RunSealNew(Host&, const SealOptions& opt) {
    zod::seal::SealRequest req;
    req.esId = opt.id;
    req.name = opt.name;
    req.picture = ReadBytes(opt.picture);
    std::string ext = opt.picture.substr(opt.picture.find_last_of('.') + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    req.pictureType = ext == "jpeg" ? "jpg" : ext;
    req.widthMm = opt.width;
    req.heightMm = opt.height;
    for (const std::string& s : opt.signers) {
        zod::seal::CertPtr c = zod::seal::ParseCertAny(ReadBytes(s));
        if (!c) throw Failure("not a certificate: " + s, 1);
        req.signerCerts.push_back(zod::seal::CertDer(c.get()));
    }
    const char* pw = std::getenv("ZODEDADO_KEY_PASSWORD");
    std::string error;
    zod::seal::KeyPtr key = zod::seal::ParsePrivateKey(ReadBytes(opt.key), pw ? pw : "", &error);
    zod::seal::CertPtr cert = zod::seal::ParseCertAny(ReadBytes(opt.cert));
    if (!key || !cert) throw Failure("seal maker key or certificate cannot be read", 1);
    zod::seal::Bytes seal;
    if (!zod::seal::MakeSeal(req, key.get(), cert.get(), seal, &error)) throw Failure(error, 1);
    std::ofstream f(opt.out, std::ios::binary);
    f.write(reinterpret_cast<const char*>(seal.data()), static_cast<std::streamsize>(seal.size()));
    if (!f) throw Failure("cannot write " + opt.out, 1);
    return kExitOk;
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
                                        "(key password from ZODEDADO_KEY_PASSWORD)");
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
    sign->add_option("-o,--output", s->out, "Where to write (default: over FILE)");
    sign->callback([s, chosen] { *chosen = [s](Host& host) { return RunSign(host, *s); }; });

    auto n = std::make_shared<SealOptions>();
    CLI::App* seal = app.add_subcommand("seal", "Make seals");
    CLI::App* make = seal->add_subcommand("new", "Make a seal file from a picture and the seal maker's key");
    make->add_option("--picture", n->picture, "Seal picture (png, jpg, gif, bmp, ofd)")->required();
    make->add_option("--key", n->key, "Seal maker's private key (PEM)")->required();
    make->add_option("--cert", n->cert, "Seal maker's certificate")->required();
    make->add_option("--signer", n->signers, "Certificates allowed to use the seal");
    make->add_option("--name", n->name, "Seal name")->required();
    make->add_option("--id", n->id, "Seal code");
    make->add_option("--width", n->width, "Width in millimetres");
    make->add_option("--height", n->height, "Height in millimetres");
    make->add_option("-o,--output", n->out, "Seal file to write")->required();
    make->callback([n, chosen] { *chosen = [n](Host& host) { return RunSealNew(host, *n); }; });
    seal->require_subcommand(1);
}

}  // namespace zcli
