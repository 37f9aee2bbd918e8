// Seed writers of the fuzz targets: small valid inputs, written by a program the build makes, so that
// every target starts from inputs that reach past its first checks.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace zod_fuzz {

// Writes each (name, bytes) into the folder given as the first argument; 0 on success.
inline int WriteSeeds(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& seeds) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    for (const auto& [name, bytes] : seeds) {
        std::string path = std::string(argv[1]) + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            if (f) std::fclose(f);
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}

}  // namespace zod_fuzz
