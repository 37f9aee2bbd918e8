// Seeds of the platform targets; the kind (json, xml or zip) is fixed when the writer is built.
#include <memory>

#include <zaz20/ca_stream.h>
#include <zaz20/ca_zip.h>

#include "../seeds.h"

namespace {

// Builds a ZIP archive in memory from (name, content) pairs and returns its bytes. Entries
// alternate between stored and compressed, starting with stored, so the two-entry seed has one of
// each: a.txt stored and dir/b.xml compressed.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::unique_ptr<ICA_StreamWriter> out(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
    std::unique_ptr<ICA_ZipWriter> zip(CCA_ZipFactory::CreateZipWriter(out.get()));
    bool compress = false;
    for (const auto& [name, data] : entries) {
        zip->AddEntry(name.c_str(), data.data(), data.size(), compress);
        compress = !compress;
    }
    // The buffer is read only after Close, so that whatever the writer emits at the end of the
    // archive is in the returned bytes.
    zip->Close();
    return std::string(reinterpret_cast<const char*>(out->GetBuffer()),
                       static_cast<size_t>(out->GetLength()));
}

}  // namespace

int main(int argc, char** argv) {
    // SEED_KIND is fixed at build time. An unknown kind leaves seeds empty, so WriteSeeds writes
    // nothing and returns 0.
    const std::string kind = SEED_KIND;
    std::vector<std::pair<std::string, std::string>> seeds;
    if (kind == "json") {
        // These cover escapes, a negative number with an exponent, a surrogate-pair escape, empty
        // containers, nested objects and a bare top-level scalar.
        seeds = {{"object", R"({"a":[1,-2.5e3,"x\u00e9\n",true,false,null],"b":{"c":{}}})"},
                 {"array", R"([0,1.25,"\ud83d\ude00",[],{"k":"v"}])"},
                 {"scalar", "\"text\""}};
    } else if (kind == "xml") {
        // These exercise a declaration, a prefixed namespace, an attribute, an entity, an empty
        // element, CDATA and a comment.
        seeds = {{"doc",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fp:a xmlns:fp=\"urn:x\" k=\"1\">"
                  "<fp:b>t&amp;x</fp:b><c/><![CDATA[raw]]><!-- note --></fp:a>"},
                 {"plain", "<r><i n=\"1\">one</i><i n=\"2\">two</i></r>"}};
    } else if (kind == "zip") {
        // "empty" is an archive with no entries at all.
        seeds = {{"two_entries", Zip({{"a.txt", "hello hello hello"}, {"dir/b.xml", "<r/>"}})},
                 {"empty", Zip({})}};
    }
    return zod_fuzz::WriteSeeds(argc, argv, seeds);
}
