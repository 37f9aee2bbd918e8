// zodedado-demo OUTDIR: creates the API with the console logger, initialises it from the library's own
// folder (ofdcore.so beside libzodedado.so, plugins in its plugins/ folder), prints the Init result and
// the conversion table, and writes both as JSON files into OUTDIR.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <zodedado/nq_api.h>
#include <zodedado/nq_logger.h>

namespace {

CCA_String Pretty(const NQSharedPtr<NQJson>& value) {
    NQJsonConfig config;
    config.pretty = true;
    return NQJsonFactory::BuildJsonString(value.get(), &config);
}

bool WriteFile(const std::filesystem::path& path, const CCA_String& text) {
    std::ofstream out(path);
    out << text.c_str() << "\n";
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: zodedado-demo OUTDIR\n");
        return 2;
    }
    std::filesystem::path outDir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) {
        fprintf(stderr, "cannot create %s: %s\n", outDir.string().c_str(), ec.message().c_str());
        return 1;
    }

    NQConsoleLogger logger(NQLOG_WARN);
    INQApi* api = NQApi_Create(&logger);
    if (api == nullptr) {
        fprintf(stderr, "NQApi_Create failed\n");
        return 1;
    }
    printf("zodedado %s\n", api->GetVersion(nullptr, nullptr));
    NQSharedPtr<NQJson> result = api->Init(NQJsonFactory::CreateObject());
    printf("API directory: %s\nPlugin directory: %s\n", api->GetAPIDirPath(), api->GetPluginDir());
    CCA_String resultText = Pretty(result);
    printf("Init result:\n%s\n", resultText.c_str());
    CCA_String table = Pretty(api->GetConvertTable());
    printf("Conversion table:\n%s\n", table.c_str());

    bool written =
        WriteFile(outDir / "init-result.json", resultText) && WriteFile(outDir / "convert-table.json", table);
    NQApi_Destroy(api);
    if (!written) {
        fprintf(stderr, "cannot write into %s\n", outDir.string().c_str());
        return 1;
    }
    // A failed core component is part of what the demo shows (in the printed result), not a demo failure.
    return 0;
}
