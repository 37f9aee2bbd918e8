// zod_pixel_similarity A.png B.png: prints how alike two renderings of a page are (see
// cairodev/pixel_similarity.h), from 0 to 1; exit status 2 when a picture cannot be read.
#include <cstdio>

#include "cairodev/pixel_similarity.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zod_pixel_similarity A.png B.png\n");
        return 2;
    }
    double s = zod::cairodev::PixelSimilarity(argv[1], argv[2]);
    if (s < 0) return 2;
    std::printf("%.3f\n", s);
    return 0;
}
